#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/plugin.h"
#include "framework/plugins/updater/release_feed.h"

namespace fw::plugins {

// The updater reads its endpoints and public key from the manifest (`plugins["updater"]`: {"endpoints":
// [url, ...], "pubkey": text}); these are what a test may change besides.
struct UpdaterOptions {
  // The file that an installed update replaces. Empty: installing fails, as there is nothing to replace.
  std::filesystem::path executable;
  // The entry of the release description that this build takes.
  std::string platform = updater::current_platform_key();
  // The largest package that is downloaded (it is held in memory to be verified): far above the program's
  // own size, and a server that sends more is refused before the memory runs out.
  std::size_t max_package_bytes = 512 * 1024 * 1024;
};

// The running program's options: its executable as it is now, taken before any update is renamed over it.
UpdaterOptions own_updater_options();

std::unique_ptr<Plugin> updater(UpdaterOptions options);

}  // namespace fw::plugins
