#include "manifest/app_manifest.h"

namespace quellary::manifest {

fw::WindowConfig main_window_definition() {
  fw::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Quellary client";
  w.create = true;
  w.width = 1280;
  w.height = 800;
  w.min_width = 1040;
  w.min_height = 784;
  w.center = true;
  w.visible = false;
  w.maximized = true;
  w.focus = true;
  w.decorations = false;
  w.shadow = true;
  w.transparent = false;
  w.resizable = true;
  w.background_color = fw::Rgba{3, 7, 17, 255};
  return w;
}

fw::AppManifest build_app_manifest(fw::AssetTable assets) {
  fw::AppManifest manifest;
  manifest.identity = {"Quellary client", "1.4.1", "com.quellary.desktop"};
  manifest.windows = {main_window_definition()};
  manifest.assets = assets;
  return manifest;
}

}  // namespace quellary::manifest
