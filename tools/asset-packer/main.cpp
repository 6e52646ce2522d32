// quellary-asset-packer: embeds the web build (dist/) into the executable.
//
//   quellary-asset-packer --dist <dir> --out-dir <dir> [--stamp <file>]
//
// Walks <dist>, compresses every file into one Brotli stream, builds the perfect-hash table over the keys
// ("/" + path below <dist>) and writes into <out-dir>:
//   embedded_assets.bin      all compressed streams, one after the other, in table order;
//   embedded_assets_blob.S   pulls the blob into .rodata with .incbin, symbol quellary_embedded_asset_blob;
//   embedded_assets.cpp      the entries (key, offset, size), displacement pairs, hash keys, script
//                            hashes and embedded_asset_table() (manifest/embedded_assets.h).
// A file is written only when its content changes, so that repacking an unchanged dist rebuilds nothing;
// the stamp is touched on every successful run.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/assets.h"
#include "perfect_hash.h"

namespace fs = std::filesystem;
using quellary::asset_packer::build_perfect_hash;
using quellary::asset_packer::PerfectHash;

namespace {

constexpr std::string_view kBlobSymbol = "quellary_embedded_asset_blob";
// Distinct seeds, so that the two maps get their own hash keys.
constexpr std::uint64_t kAssetSeed = 0x5175656c6c617279ULL;
constexpr std::uint64_t kPageSeed = 0x7061676568617368ULL;

struct Asset {
  std::string key;  // "/" + path below dist, UTF-8, "/" between folders
  fs::path file;
  std::string raw;
  std::string compressed;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string extension_of(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return lower_ascii(key.substr(dot));
}

// Brotli settings per kind of file (measured on this build machine, one core): quality 11 gives the smallest
// streams but runs at 0.3-0.5 MB/s; quality 9 at 3-7 MB/s, about 8 % larger on TrueType fonts. Pages, scripts
// and stylesheets (a few MB in all, read on every start) get 11. The multi-MiB TrueType fonts of the full
// interface (about 14 MB) get 9 in font mode, which keeps a full pack to seconds instead of close to a
// minute. Files that are compressed already (WOFF/WOFF2, images) cannot shrink and get a fast quality 5. The
// files are compressed in parallel, one per core.
struct Encoding {
  int quality;
  BrotliEncoderMode mode;
};

Encoding encoding_for(std::string_view key) {
  static constexpr std::array<std::string_view, 12> kText = {
      ".html", ".htm", ".js", ".mjs", ".css", ".svg", ".json", ".map", ".txt", ".xml", ".webmanifest", ".md"};
  static constexpr std::array<std::string_view, 4> kRawFonts = {".ttf", ".otf", ".ttc", ".eot"};
  static constexpr std::array<std::string_view, 14> kCompressed = {
      ".woff2", ".woff", ".png", ".jpg",  ".jpeg", ".gif", ".webp",
      ".avif",  ".mp3",  ".mp4", ".webm", ".ogg",  ".gz",  ".br"};
  const std::string ext = extension_of(key);
  const auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), ext) != list.end(); };
  if (in(kText)) return {11, BROTLI_MODE_TEXT};
  if (in(kRawFonts)) return {9, BROTLI_MODE_FONT};
  if (in(kCompressed)) return {5, BROTLI_MODE_GENERIC};
  return {9, BROTLI_MODE_GENERIC};
}

std::string brotli_compress(const std::string& raw, Encoding encoding) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(encoding.quality, BROTLI_DEFAULT_WINDOW, encoding.mode, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// 'sha256-<base64>' of the bytes, as a content-security policy names a script.
std::string script_hash(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(length)) +
         "'";
}

std::vector<Asset> collect(const fs::path& dist) {
  std::vector<Asset> assets;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    const std::u8string rel = item.path().lexically_relative(dist).generic_u8string();
    Asset asset;
    asset.key = "/" + std::string(rel.begin(), rel.end());
    asset.file = item.path();
    assets.push_back(std::move(asset));
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });
  return assets;
}

void compress_all(std::vector<Asset>& assets) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < assets.size();) {
      try {
        Asset& asset = assets[i];
        asset.raw = read_file(asset.file);
        asset.compressed = brotli_compress(asset.raw, encoding_for(asset.key));
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                      std::max<std::size_t>(assets.size(), 1));
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

// A C++ string literal of the bytes: printable ASCII as is, everything else as three-digit octal escapes.
std::string cpp_string(std::string_view bytes) {
  std::string out = "std::string_view(\"";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += c;
    } else if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", u);
      out += escaped;
    }
  }
  return out + "\", " + std::to_string(bytes.size()) + ")";
}

std::string hex64(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llxULL", static_cast<unsigned long long>(value));
  return text;
}

std::string assembler_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string displacements_cpp(std::string_view name, const std::vector<fw::Displacement>& displacements) {
  std::ostringstream out;
  out << "constinit const fw::Displacement " << name << "[] = {\n";
  for (const auto& d : displacements) out << "    {" << d.d1 << "U, " << d.d2 << "U},\n";
  out << "};\n";
  return out.str();
}

struct Packed {
  std::string blob, assembler, source;
};

Packed pack(const std::vector<Asset>& assets, const PerfectHash& table, const PerfectHash& page_table,
            const fs::path& blob_path) {
  Packed out;
  std::vector<std::size_t> offsets(assets.size());
  for (std::size_t slot = 0; slot < table.order.size(); ++slot) {
    offsets[slot] = out.blob.size();
    out.blob += assets[table.order[slot]].compressed;
  }

  // Script hashes: every JavaScript file, ordered by path compared without regard to case.
  std::vector<const Asset*> scripts;
  for (const auto& asset : assets) {
    if (extension_of(asset.key) == ".js") scripts.push_back(&asset);
  }
  std::sort(scripts.begin(), scripts.end(), [](const Asset* a, const Asset* b) {
    const std::string la = lower_ascii(a->key), lb = lower_ascii(b->key);
    return la != lb ? la < lb : a->key < b->key;
  });

  std::ostringstream s;
  s << "/* Generated by quellary-asset-packer; do not edit. " << assets.size() << " files, "
    << out.blob.size() << " compressed bytes. */\n"
    << "#if defined(__ELF__)\n"
    << "  .section .rodata,\"a\",@progbits\n"
    << "#elif defined(_WIN32)\n"
    << "  .section .rdata,\"dr\"\n"
    << "#else\n"
    << "#error \"embedded_assets_blob.S: an ELF or PE target is needed\"\n"
    << "#endif\n"
    << "  .balign 16\n"
    << "  .globl " << kBlobSymbol << "\n"
    << "#if defined(__ELF__)\n"
    << "  .hidden " << kBlobSymbol << "\n"
    << "  .type " << kBlobSymbol << ", @object\n"
    << "  .size " << kBlobSymbol << ", " << out.blob.size() << "\n"
    << "#endif\n"
    << kBlobSymbol << ":\n"
    << "  .incbin " << assembler_string(blob_path.string()) << "\n"
    << "#if defined(__ELF__)\n"
    << "  .section .note.GNU-stack,\"\",@progbits\n"
    << "#endif\n";
  out.assembler = s.str();

  std::ostringstream c;
  c << "// Generated by quellary-asset-packer from the web build; do not edit.\n"
    << "// " << assets.size() << " files, " << out.blob.size() << " compressed bytes in " << kBlobSymbol
    << " (embedded_assets_blob.S).\n"
    << "#include \"manifest/embedded_assets.h\"\n\n"
    << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
    << "extern \"C\" const std::uint8_t " << kBlobSymbol << "[" << out.blob.size() << "];\n\n"
    << "namespace {\n\n"
    << "// In table order: entry i is the key whose perfect-hash slot is i.\n"
    << "constinit const fw::AssetEntry kAssets[] = {\n";
  for (std::size_t slot = 0; slot < table.order.size(); ++slot) {
    const Asset& asset = assets[table.order[slot]];
    c << "    {" << cpp_string(asset.key) << ", " << kBlobSymbol << " + " << offsets[slot] << ", "
      << asset.compressed.size() << "},\n";
  }
  c << "};\n\n"
    << displacements_cpp("kAssetDisplacements", table.displacements) << "\n"
    << "constexpr std::uint64_t kAssetHashKey = " << hex64(table.hash_key) << ";\n"
    << "constexpr std::uint64_t kPageHashKey = " << hex64(page_table.hash_key) << ";\n\n";
  if (!scripts.empty()) {
    c << "constinit const fw::CspHash kGlobalScriptHashes[] = {\n";
    for (const Asset* script : scripts) {
      c << "    {fw::CspHashKind::script, " << cpp_string(script_hash(script->raw)) << "},  // "
        << script->key << "\n";
    }
    c << "};\n\n";
  }
  c << "}  // namespace\n\n"
    << "fw::AssetTable embedded_asset_table() {\n"
    << "  return fw::AssetTable(fw::PerfectHashMap<fw::AssetEntry>{kAssets, kAssetDisplacements, "
       "kAssetHashKey},\n"
    << "                        "
    << (scripts.empty() ? "std::span<const fw::CspHash>{}" : "kGlobalScriptHashes") << ",\n"
    << "                        fw::PerfectHashMap<fw::PageHashes>{{}, {}, kPageHashKey});\n"
    << "}\n";
  out.source = c.str();
  return out;
}

// Checks the table as the program will see it: every key is found and reads back as its file.
void verify(const std::vector<Asset>& assets, const PerfectHash& table, const PerfectHash& page_table,
            const std::string& blob) {
  std::vector<fw::AssetEntry> entries;
  std::size_t offset = 0;
  for (const std::size_t index : table.order) {
    const Asset& asset = assets[index];
    entries.push_back(
        {asset.key, reinterpret_cast<const std::uint8_t*>(blob.data()) + offset, asset.compressed.size()});
    offset += asset.compressed.size();
  }
  const fw::AssetTable check({entries, table.displacements, table.hash_key}, {},
                             {{}, page_table.displacements, page_table.hash_key});
  for (const auto& asset : assets) {
    const auto bytes = check.read(asset.key);
    if (!bytes || *bytes != asset.raw) throw std::runtime_error("self-check failed for " + asset.key);
  }
}

// Writes the file only when its content differs; returns whether it wrote.
bool write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ec;
  if (fs::exists(path, ec) && fs::file_size(path, ec) == content.size() && read_file(path) == content)
    return false;
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: quellary-asset-packer --dist <dir> --out-dir <dir> [--stamp <file>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dist, out_dir, stamp;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--dist") {
      dist = argv[++i];
    } else if (arg == "--out-dir") {
      out_dir = argv[++i];
    } else if (arg == "--stamp") {
      stamp = argv[++i];
    } else {
      return usage();
    }
  }
  if (dist.empty() || out_dir.empty()) return usage();

  try {
    if (!fs::is_regular_file(dist / "index.html")) {
      throw std::runtime_error(dist.string() + " has no index.html: run the web build first: make web");
    }
    std::vector<Asset> assets = collect(dist);
    compress_all(assets);

    std::vector<std::string_view> keys;
    for (const auto& asset : assets) keys.push_back(asset.key);
    const PerfectHash table = build_perfect_hash(keys, kAssetSeed);
    const PerfectHash page_table = build_perfect_hash({}, kPageSeed);

    fs::create_directories(out_dir);
    const fs::path blob_path = fs::absolute(out_dir / "embedded_assets.bin");
    const Packed packed = pack(assets, table, page_table, blob_path);
    verify(assets, table, page_table, packed.blob);

    int written = 0;
    written += write_if_changed(blob_path, packed.blob);
    written += write_if_changed(out_dir / "embedded_assets_blob.S", packed.assembler);
    written += write_if_changed(out_dir / "embedded_assets.cpp", packed.source);
    if (!stamp.empty()) std::ofstream(stamp, std::ios::trunc) << "packed\n";

    std::size_t raw_total = 0;
    for (const auto& asset : assets) raw_total += asset.raw.size();
    std::printf("asset-packer: %zu files, %zu -> %zu bytes, %zu displacement pairs; %s\n", assets.size(),
                raw_total, packed.blob.size(), table.displacements.size(),
                written ? "outputs updated" : "outputs unchanged");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset-packer: %s\n", e.what());
    return 1;
  }
}
