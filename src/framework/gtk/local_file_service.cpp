#include "framework/gtk/local_file_service.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/gtk/local_file_scheme.h"
#include "framework/scope/base_dirs.h"

namespace fw::gtk {
namespace {

// "$RESOURCE" in a pattern is the folder of the program's executable.
std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

scope::PathScope asset_scope(const AppManifest& manifest) {
  const auto& security = manifest.security;
  if (!security.asset_protocol) return {};
  return scope::PathScope(
      security.asset_protocol_scope.allowed, security.asset_protocol_scope.denied,
      scope::BaseDirectories::from_environment(manifest.identity.identifier, executable_dir()));
}

}  // namespace

LocalFileService::LocalFileService(WebKitWebContext* context, const AppManifest& manifest) {
  auto files = std::make_shared<const LocalFiles>(asset_scope(manifest));
  // Registered also while the protocol is off: its addresses are then refused plainly, not left unknown.
  register_local_file_scheme(context, files);
  if (!manifest.security.asset_protocol) return;
  auto server = LocalFileServer::start(std::move(files));
  if (!server) {
    // The pages still have the asset scheme; only media elements go without local files.
    std::fprintf(stderr, "[gtk] %s\n", server.error().c_str());
    return;
  }
  server_ = std::move(server).value();
}

std::string LocalFileService::media_base() const { return server_ ? server_->base() : std::string(); }

}  // namespace fw::gtk
