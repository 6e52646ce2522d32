#include "framework/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace fw {

namespace {

// The finaliser of SplitMix64: a bijection on 64 bits that spreads every input bit over the whole word.
constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Little-endian load of up to 8 bytes, so that the hash is the same on every host that builds or runs.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

template <class Entry, class KeyOf>
const Entry* perfect_hash_find(const PerfectHashMap<Entry>& map, std::string_view key, KeyOf key_of) {
  if (map.entries.empty() || map.displacements.empty()) return nullptr;
  const std::size_t slot =
      perfect_hash_slot(asset_key_hash(key, map.hash_key), map.displacements, map.entries.size());
  const Entry& entry = map.entries[slot];
  return key_of(entry) == key ? &entry : nullptr;  // byte-for-byte, letter case included
}

struct BrotliDecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::uint64_t asset_key_hash(std::string_view key, std::uint64_t hash_key) {
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t n = key.size();
  std::uint64_t h = mix64(hash_key ^ (0x9e3779b97f4a7c15ULL * (std::uint64_t{n} + 1)));
  for (; n >= 8; p += 8, n -= 8) h = mix64(h ^ load_le(p, 8)) + 0x9e3779b97f4a7c15ULL;
  return mix64(h ^ load_le(p, n) ^ (std::uint64_t{n} << 59));
}

std::size_t perfect_hash_slot(std::uint64_t hash, std::span<const Displacement> displacements,
                              std::size_t entry_count) {
  if (displacements.empty() || entry_count == 0) return 0;
  const auto g = static_cast<std::uint32_t>(hash >> 32);
  const auto f1 = static_cast<std::uint32_t>(hash);
  const auto f2 = static_cast<std::uint32_t>(mix64(hash ^ 0x6a09e667f3bcc909ULL) >> 32);
  const Displacement& d = displacements[g % displacements.size()];
  const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;  // wraps modulo 2^32, as the build tool assumes
  return mixed % entry_count;
}

std::optional<std::span<const std::uint8_t>> AssetTable::find(std::string_view key) const {
  const AssetEntry* entry = perfect_hash_find(assets_, key, [](const AssetEntry& e) { return e.key; });
  if (!entry) return std::nullopt;
  return std::span<const std::uint8_t>(entry->data, entry->size);
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
  const auto stored = find(key);
  if (!stored) return std::nullopt;

  std::unique_ptr<BrotliDecoderState, BrotliDecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::size_t available_in = stored->size();
  const std::uint8_t* next_in = stored->data();
  std::string out;
  // Text compresses to a fraction; start near the likely size and grow geometrically.
  out.resize(std::max<std::size_t>(4096, stored->size() * 4));
  std::size_t total_out = 0;
  for (;;) {
    std::size_t available_out = out.size() - total_out;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + total_out;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, &total_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
        out.resize(total_out);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream stops before its end
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::span<const CspHash> AssetTable::page_hashes(std::string_view page) const {
  const PageHashes* entry = perfect_hash_find(page_hashes_, page, [](const PageHashes& e) { return e.page; });
  if (!entry) return {};
  return entry->hashes;
}

}  // namespace fw
