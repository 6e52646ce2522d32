// The embedded web interface: the generated table against the web build it was made from, and
// the perfect-hash construction on synthetic key sets.

#include "framework/assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "asset-packer/perfect_hash.h"
#include "manifest/embedded_assets.h"

namespace {

namespace fs = std::filesystem;
using quellary::asset_packer::build_perfect_hash;
using quellary::asset_packer::PerfectHash;

std::string read_file(const fs::path& path) {
  // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
  // string here, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the web build, by key ("/" + path below dist).
std::map<std::string, fs::path> dist_files() {
  std::map<std::string, fs::path> files;
  const fs::path dist = QUELLARY_DIST_DIR;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    // The generic form joins the parts with "/" on whatever platform, as the keys need. u8string
    // yields char8_t, so the next line copies the UTF-8 units one by one into a plain string.
    const std::u8string rel = item.path().lexically_relative(dist).generic_u8string();
    files.emplace("/" + std::string(rel.begin(), rel.end()), item.path());
  }
  return files;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A digest is 32 bytes, which base64 turns into 44 characters; the 8 of 'sha256- in front and the
// closing quote make 53. EVP_EncodeBlock also writes a terminating NUL, which its return value
// leaves out.
std::string sha256_text(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char base64[64];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(length)) + "'";
}

TEST(EmbeddedAssets, HoldsExactlyTheFilesOfTheWebBuild) {
  const auto table = embedded_asset_table();
  const auto files = dist_files();
  // Two pages that must be there, so that an empty build folder stops the test before two empty
  // sets could compare equal.
  ASSERT_TRUE(files.contains("/index.html"));
  ASSERT_TRUE(files.contains("/splashscreen.html"));

  // A set drops repeats, so comparing its size with the entry count shows a duplicate key that the
  // comparison of the two sets below would hide.
  std::set<std::string> keys;
  for (const auto& entry : table.entries()) keys.emplace(entry.key);
  EXPECT_EQ(keys.size(), table.entries().size()) << "a key occurs twice";
  std::set<std::string> expected;
  for (const auto& [key, path] : files) expected.insert(key);
  EXPECT_EQ(keys, expected);
}

TEST(EmbeddedAssets, EachEntryDecompressesToItsFile) {
  const auto table = embedded_asset_table();
  for (const auto& [key, path] : dist_files()) {
    const auto bytes = table.read(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(*bytes, read_file(path)) << key;
  }
}

TEST(EmbeddedAssets, FindGivesTheStoredBytesInPlace) {
  const auto table = embedded_asset_table();
  for (const auto& entry : table.entries()) {
    const auto stored = table.find(entry.key);
    ASSERT_TRUE(stored.has_value()) << entry.key;
    EXPECT_EQ(stored->data(), entry.data) << entry.key;  // a view into read-only data, not a copy
    EXPECT_EQ(stored->size(), entry.size) << entry.key;
    EXPECT_GT(entry.size, 0u) << entry.key;
  }
}

TEST(EmbeddedAssets, ScriptHashesAreThoseOfTheDecompressedScriptsInCaseInsensitivePathOrder) {
  std::vector<std::pair<std::string, fs::path>> scripts;
  for (const auto& [key, path] : dist_files()) {
    if (key.size() > 3 && key.ends_with(".js")) scripts.emplace_back(key, path);
  }
  ASSERT_FALSE(scripts.empty()) << "the web build has no script";
  // The map hands out keys in byte order, where "/B.js" comes before "/a.js"; comparing lowered
  // copies puts "/a.js" first. Keys that differ only in case, such as "/A.js" and "/a.js", fall
  // back to byte order, so their order is fixed too.
  std::sort(scripts.begin(), scripts.end(), [](const auto& a, const auto& b) {
    const auto la = lower(a.first), lb = lower(b.first);
    return la != lb ? la < lb : a.first < b.first;
  });

  const auto table = embedded_asset_table();
  const auto hashes = table.global_script_hashes();
  ASSERT_EQ(hashes.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const auto& [key, path] = scripts[i];
    EXPECT_EQ(hashes[i].kind, fw::CspHashKind::script) << key;
    EXPECT_EQ(hashes[i].text.size(), 53u) << key;
    EXPECT_EQ(hashes[i].text, sha256_text(read_file(path))) << key;
    // Of the decompressed file, not of the stored stream.
    const auto stored = table.find(key);
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(hashes[i].text, sha256_text(std::string(stored->begin(), stored->end()))) << key;
  }
}

TEST(EmbeddedAssets, LookupIsExactAndCaseSensitive) {
  const auto table = embedded_asset_table();
  EXPECT_TRUE(table.find("/index.html").has_value());
  EXPECT_TRUE(table.find("/splashscreen.html").has_value());
  EXPECT_FALSE(table.find("index.html").has_value());
  EXPECT_FALSE(table.find("/Index.html").has_value());
  EXPECT_FALSE(table.find("/INDEX.HTML").has_value());
  EXPECT_FALSE(table.find("/index.html/").has_value());
  EXPECT_FALSE(table.find("/index.htm").has_value());
  EXPECT_FALSE(table.find("/").has_value());
  EXPECT_FALSE(table.find("").has_value());
  // The length is given by hand so that the view keeps the NUL as its twelfth character. Without
  // it the view would end after the 11 characters of "/index.html" and the lookup would succeed.
  EXPECT_FALSE(table.find(std::string_view("/index.html\0", 12)).has_value());
  EXPECT_FALSE(table.read("index.html").has_value());

  const auto page = table.read("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<title>"), std::string::npos);
}

TEST(EmbeddedAssets, PerPageHashMapIsEmpty) {
  const auto table = embedded_asset_table();
  EXPECT_TRUE(table.page_hashes("/index.html").empty());
  EXPECT_TRUE(table.page_hashes("/splashscreen.html").empty());
  EXPECT_TRUE(table.page_hashes("").empty());
}

TEST(EmbeddedAssets, EmptyTableFindsNothing) {
  const fw::AssetTable empty;
  EXPECT_FALSE(empty.find("/index.html").has_value());
  EXPECT_FALSE(empty.read("/index.html").has_value());
  EXPECT_TRUE(empty.entries().empty());
  EXPECT_TRUE(empty.global_script_hashes().empty());
  EXPECT_TRUE(empty.page_hashes("/index.html").empty());
}

// A table over hand-made streams, for what the build never produces.
TEST(AssetTableRead, CorruptOrTruncatedStreamGivesNothing) {
  const auto table = embedded_asset_table();
  const auto good = table.find("/index.html");
  ASSERT_TRUE(good.has_value());
  const std::vector<std::uint8_t> whole(good->begin(), good->end());
  const std::vector<std::uint8_t> truncated(whole.begin(),
                                            whole.begin() + static_cast<long>(whole.size() / 2));
  // A complete stream with one byte after it: read has to notice that input is left over, not just
  // that decoding reached its end.
  std::vector<std::uint8_t> trailing = whole;
  trailing.push_back(0x42);
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13, 0x37};
  // The smallest valid stream: the empty file.
  const std::vector<std::uint8_t> empty_file = {0x06};

  const std::vector<std::string_view> keys = {"/whole", "/truncated", "/trailing", "/garbage", "/empty"};
  const std::vector<const std::vector<std::uint8_t>*> streams = {&whole, &truncated, &trailing, &garbage,
                                                                 &empty_file};
  // A lookup turns a key into a position in the entry list, so the entries have to be laid out in
  // hash.order and not in the order of keys. Each entry points into one of the vectors above,
  // which must outlive the table.
  const PerfectHash hash = build_perfect_hash(keys);
  std::vector<fw::AssetEntry> entries;
  for (const std::size_t index : hash.order)
    entries.push_back({keys[index], streams[index]->data(), streams[index]->size()});
  const fw::AssetTable custom({entries, hash.displacements, hash.hash_key}, {}, {});

  EXPECT_EQ(custom.read("/whole"), table.read("/index.html"));
  // A success with no bytes: the optional holds an empty string, which is different from the empty
  // optional of the failures below.
  EXPECT_EQ(custom.read("/empty"), std::optional<std::string>(""));
  EXPECT_FALSE(custom.read("/truncated").has_value());
  EXPECT_FALSE(custom.read("/trailing").has_value());
  EXPECT_FALSE(custom.read("/garbage").has_value());
}

// Keys shaped like those of a web build.
std::vector<std::string> synthetic_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    // Cycles through four shapes. The number i goes into each name, so no two keys are equal, as
    // build_perfect_hash requires. With i = 4 the first shape gives
    // "/assets/KaTeX_Main-4-Bx928.woff2".
    switch (i % 4) {
      case 0:
        keys.push_back("/assets/KaTeX_Main-" + std::to_string(i) + "-Bx9" + std::to_string(i * 7) + ".woff2");
        break;
      case 1:
        keys.push_back("/fonts/NotoSans" + std::to_string(i) + "-Regular.ttf");
        break;
      case 2:
        keys.push_back("/assets/index-" + std::to_string(i * 2654435761u) + ".js");
        break;
      default:
        keys.push_back("/" + std::to_string(i) + ".svg");
        break;
    }
  }
  return keys;
}

void expect_perfect(const std::vector<std::string>& owned) {
  const std::vector<std::string_view> keys(owned.begin(), owned.end());
  const PerfectHash hash = build_perfect_hash(keys);
  const std::size_t n = keys.size();
  ASSERT_EQ(hash.order.size(), n);
  // The division rounds up: 5 keys give one pair, 6 give two and 93 give 19.
  EXPECT_EQ(hash.displacements.size(), (n + 4) / 5);  // one pair per five keys

  // Every key lands on its own slot, and on the slot that the table lists it at.
  std::vector<bool> taken(n, false);
  for (std::size_t slot = 0; slot < n; ++slot) {
    // order maps a slot to the index of the key stored there. A key hashes to a single slot, so an
    // index listed twice would fail the check below at one of its places.
    const std::size_t index = hash.order[slot];
    ASSERT_LT(index, n);
    EXPECT_EQ(fw::perfect_hash_slot(fw::asset_key_hash(keys[index], hash.hash_key), hash.displacements, n),
              slot)
        << keys[index];
    EXPECT_FALSE(taken[slot]);
    taken[slot] = true;
  }

  // Looked up through the run-time table.
  static const std::uint8_t byte = 0;
  std::vector<fw::AssetEntry> entries;
  for (const std::size_t index : hash.order) entries.push_back({keys[index], &byte, index});
  const fw::AssetTable table({entries, hash.displacements, hash.hash_key}, {}, {});
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = table.find(keys[i]);
    ASSERT_TRUE(found.has_value()) << keys[i];
    EXPECT_EQ(found->size(), i) << keys[i];
  }
  const std::set<std::string> known(owned.begin(), owned.end());
  std::size_t unknown = 0;
  for (const auto& key : owned) {
    // Near misses of each key: a character added, the first or last one cut, the case lowered or a
    // slash added, and a prefix. An unknown key still hashes to some slot, so find has to compare
    // the key stored there.
    for (const std::string& other : {key + "x", key.substr(1), lower(key) == key ? key + "/" : lower(key),
                                     "/missing" + key, key.substr(0, key.size() - 1)}) {
      if (known.contains(other)) continue;
      ++unknown;
      EXPECT_FALSE(table.find(other).has_value()) << other;
    }
  }
  // With no keys there are no variations, and 0 > 0 would fail. Otherwise 5n are tried, and more
  // than n must be left after the filter above.
  if (n > 0) {
    EXPECT_GT(unknown, n);
  }

  // The same keys give the same table.
  const PerfectHash again = build_perfect_hash(keys);
  EXPECT_EQ(again.hash_key, hash.hash_key);
  EXPECT_EQ(again.order, hash.order);
}

TEST(AssetPerfectHash, EveryKeyOnItsOwnSlot) {
  // 5 and 6 lie on either side of the step from one displacement pair to two.
  for (const std::size_t n : {1u, 2u, 5u, 6u, 93u, 1000u}) {
    SCOPED_TRACE(n);
    expect_perfect(synthetic_keys(n));
  }
}

TEST(AssetPerfectHash, EmptyKeySetGivesAnEmptyMapWithItsOwnHashKey) {
  const PerfectHash hash = build_perfect_hash({});
  EXPECT_TRUE(hash.order.empty());
  EXPECT_TRUE(hash.displacements.empty());
  EXPECT_NE(hash.hash_key, build_perfect_hash({}, 12345).hash_key);
  const fw::AssetTable table({{}, hash.displacements, hash.hash_key}, {}, {});
  EXPECT_FALSE(table.find("/index.html").has_value());
}

TEST(AssetPerfectHash, DuplicateKeysAreRejected) {
  // Equal keys have equal hashes under whatever hash key is tried, so no search could give them
  // separate slots; the builder has to refuse them.
  const std::vector<std::string_view> keys = {"/a", "/b", "/a"};
  EXPECT_THROW(build_perfect_hash(keys), std::invalid_argument);
}

TEST(AssetPerfectHash, HashDependsOnEveryByteAndOnTheHashKey) {
  const std::uint64_t key = 0x0123456789abcdefULL;
  const std::string base = "/assets/index-CZ6MlV2Z.js";
  std::set<std::uint64_t> seen = {fw::asset_key_hash(base, key)};
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    // Flipping one bit gives a different string for each position. All 26 hashes, the base and its
    // 25 variants, must differ from one another, so a byte that the hash skipped would show up as
    // a repeat.
    changed[i] ^= 0x20;
    EXPECT_TRUE(seen.insert(fw::asset_key_hash(changed, key)).second) << changed;
  }
  EXPECT_NE(fw::asset_key_hash(base, key), fw::asset_key_hash(base, key + 1));
  // A hash that ignored both zero bytes and the length would give these two the same value.
  EXPECT_NE(fw::asset_key_hash("", key), fw::asset_key_hash(std::string_view("\0", 1), key));
}

}  // namespace
