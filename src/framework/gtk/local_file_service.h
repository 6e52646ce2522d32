#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/gtk/local_file_server.h"
#include "framework/manifest.h"

namespace fw::gtk {

// What lets the program's pages load the user's local files within the manifest's asset-protocol scope: the
// asset scheme on `context`, and, while the protocol is on, the loopback endpoint that media elements play
// from. GUI thread.
class LocalFileService {
 public:
  LocalFileService(WebKitWebContext* context, const AppManifest& manifest,
                   const std::filesystem::path& resource_dir);

  // Where a page's media element finds a local file (the base, then the percent-encoded absolute path);
  // empty while there is no endpoint.
  std::string media_base() const;

 private:
  std::unique_ptr<LocalFileServer> server_;
};

}  // namespace fw::gtk
