#include "framework/gtk/local_file_service.h"

#include <cstdio>
#include <filesystem>

#include "framework/gtk/local_file_scheme.h"
#include "framework/scope/app_scopes.h"

namespace fw::gtk {

LocalFileService::LocalFileService(WebKitWebContext* context, const AppManifest& manifest,
                                   const std::filesystem::path& resource_dir) {
  auto files = std::make_shared<const LocalFiles>(scope::asset_protocol_scope(manifest, resource_dir));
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
