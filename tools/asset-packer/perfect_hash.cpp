#include "perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace quellary::asset_packer {

namespace {

// SplitMix64: the sequence of hash keys to try.
std::uint64_t next_seed(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<PerfectHash> try_hash_key(std::span<const std::string_view> keys, std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;

  std::vector<std::uint64_t> hashes(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = fw::asset_key_hash(keys[i], hash_key);
    // The bucket as fw::perfect_hash_slot picks its displacement pair: the upper 32 bits modulo the count.
    buckets[static_cast<std::uint32_t>(hashes[i] >> 32) % bucket_count].push_back(i);
  }
  // The fullest buckets first, while most entries are still free.
  std::vector<std::size_t> bucket_order(bucket_count);
  std::iota(bucket_order.begin(), bucket_order.end(), std::size_t{0});
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash table;
  table.hash_key = hash_key;
  table.displacements.assign(bucket_count, {});
  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  table.order.assign(n, kFree);

  // try_mark[slot] == generation marks a slot taken by the pair being tried, without clearing between tries.
  std::vector<std::uint64_t> try_mark(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> slots;
  for (const std::size_t b : bucket_order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++generation;
        slots.clear();
        table.displacements[b] = {d1, d2};
        bool fits = true;
        for (const std::size_t key : members) {
          const std::size_t slot = fw::perfect_hash_slot(hashes[key], table.displacements, n);
          if (table.order[slot] != kFree || try_mark[slot] == generation) {
            fits = false;
            break;
          }
          try_mark[slot] = generation;
          slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t k = 0; k < members.size(); ++k) table.order[slots[k]] = members[k];
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return table;
}

}  // namespace

PerfectHash build_perfect_hash(std::span<const std::string_view> keys, std::uint64_t seed) {
  {
    std::unordered_set<std::string_view> seen;
    for (const auto key : keys) {
      if (!seen.insert(key).second)
        throw std::invalid_argument("duplicate key in perfect hash: " + std::string(key));
    }
  }
  std::uint64_t state = seed;
  // Each hash key succeeds with high probability; a few hundred tries is far beyond what is ever needed.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (auto table = try_hash_key(keys, next_seed(state))) return std::move(*table);
  }
  throw std::runtime_error("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace quellary::asset_packer
