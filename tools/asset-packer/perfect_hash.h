#pragma once

// Build-time construction of the perfect-hash tables that fw::AssetTable looks up (src/framework/assets.h).
// CHD style ("hash, displace and compress"): keys are grouped into buckets of about kKeysPerBucket by their
// hash, and each bucket gets the displacement pair that puts all its keys on free entries. The hash and the
// slot function are the run-time ones, fw::asset_key_hash and fw::perfect_hash_slot, so that what is built
// here is exactly what is looked up.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "framework/assets.h"

namespace quellary::asset_packer {

inline constexpr std::size_t kKeysPerBucket = 5;

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<fw::Displacement> displacements;  // one per bucket: ceil(keys / kKeysPerBucket)
  std::vector<std::size_t> order;  // order[slot] = index in the input of the key that lands on that slot
};

// Builds the table over `keys` (which must be distinct: std::invalid_argument otherwise). The hash keys tried
// are a fixed sequence drawn from `seed`, so the same keys always give the same table. An empty key list
// gives an empty table with its own hash key.
PerfectHash build_perfect_hash(std::span<const std::string_view> keys,
                               std::uint64_t seed = 0x5175656c6c617279ULL);

}  // namespace quellary::asset_packer
