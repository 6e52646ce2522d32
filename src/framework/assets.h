#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fw {

// One embedded file: its key ("/" + path below the web build folder) and its bytes as one Brotli stream, both
// in the executable's read-only data.
struct AssetEntry {
  std::string_view key;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

enum class CspHashKind { script, style };

struct CspHash {
  CspHashKind kind = CspHashKind::script;
  std::string_view text;  // 'sha256-<base64>'
};

struct Displacement {
  std::uint32_t d1 = 0, d2 = 0;
};

// A perfect-hash map over constant entries, built at build time: lookups take constant time and allocate
// nothing.
template <class Entry>
struct PerfectHashMap {
  std::span<const Entry> entries;
  std::span<const Displacement> displacements;
  std::uint64_t hash_key = 0;
};

struct PageHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// The embedded web interface: a view over constant data, cheap to copy.
class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(PerfectHashMap<AssetEntry> assets, std::span<const CspHash> global_hashes,
             PerfectHashMap<PageHashes> page_hashes)
      : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // The stored (compressed) bytes of the asset with exactly this key.
  std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;
  // The asset's file bytes, decompressed on each call.
  std::optional<std::string> read(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return assets_.entries; }
  std::span<const CspHash> global_script_hashes() const { return global_hashes_; }
  std::span<const CspHash> page_hashes(std::string_view page) const;

 private:
  PerfectHashMap<AssetEntry> assets_;
  std::span<const CspHash> global_hashes_;
  PerfectHashMap<PageHashes> page_hashes_;
};

// The 64-bit hash that both the build tool (tools/asset-packer) and the lookup use, over the key's bytes and
// seeded with the table's hash key. Changing it changes every generated table: the tool links this file.
std::uint64_t asset_key_hash(std::string_view key, std::uint64_t hash_key);
// The entry index of a hash, CHD style: the hash picks a displacement pair (d1, d2), and the index is
// (d2 + f1 * d1 + f2) mod entry_count, with f1 and f2 two further values drawn from the hash. Always below
// entry_count; 0 when the map is empty (the caller must not look at an entry then).
std::size_t perfect_hash_slot(std::uint64_t hash, std::span<const Displacement> displacements,
                              std::size_t entry_count);

}  // namespace fw
