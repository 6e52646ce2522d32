/*
 * Assembles the program's manifest from constants and a few helpers. build_app_manifest fills the
 * parts in turn: the window definition, the security scope and the plugin settings come from
 * functions here, while the permissions and the icon come from other manifest sources. The
 * development URL and the version are the two texts that are parsed, and both pass through
 * checked, which turns a failed parse into an exception. The caller supplies only the asset table.
 */
#include "manifest/app_manifest.h"

#include <stdexcept>
#include <string>

#include "manifest/main_capability.h"
#include "manifest/updater_settings.h"
#include "manifest/window_icon.h"

namespace quellary::manifest {
namespace {

constexpr const char* kProductName = "Quellary client";
// Used twice, as plain text in the identity and parsed as a semantic version in the package info,
// so it must stay valid for parse_semver.
constexpr const char* kVersion = "1.4.1";
constexpr const char* kDevUrl = "http://localhost:1420/";

// The parses cannot fail for the constants above; if one did, the manifest thread ends and start-up stops.
template <class T>
T checked(fw::Result<T> parsed) {
  if (!parsed) throw std::runtime_error(parsed.error());
  return std::move(parsed).value();
}

fw::SecurityConfig security() {
  fw::SecurityConfig config;
  config.asset_protocol = true;
  // Files outside these patterns are not in the asset protocol's scope. The Windows and macOS
  // folders are listed on every platform, and the Linux one is added only in a Linux build.
  config.asset_protocol_scope.allowed = {"$APPLOCALDATA/**", "$HOME/AppData/Local/Quellary/**",
                                         "$HOME/Library/Application Support/Quellary/**"};
#ifdef __linux__
  config.asset_protocol_scope.allowed.emplace_back(kLinuxProgramDataPattern);
#endif
  return config;
}

fw::Json plugin_settings() {
  fw::Json plugins = fw::Json::object();
  // Only the desktop side claims a scheme, so links that begin with quellary: are the ones
  // concerned; the mobile list is empty.
  plugins["deep-link"] = {{"desktop", {{"schemes", fw::Json::array({"quellary"})}}},
                          {"mobile", fw::Json::array()}};
  plugins["updater"] = {{"endpoints", fw::Json::array({kUpdaterEndpoint})}, {"pubkey", kUpdaterPublicKey}};
  return plugins;
}

}  // namespace

fw::WindowConfig main_window_definition() {
  fw::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.create = true;
  w.width = 1280;
  w.height = 800;
  w.min_width = 1040;
  w.min_height = 784;
  w.center = true;
  // The window is created hidden, so it stays unseen until something shows it in a separate step.
  w.visible = false;
  w.maximized = true;
  w.fullscreen = false;
  w.focus = true;
  w.focusable = true;
  w.decorations = false;  // the page draws its own title bar
  w.shadow = true;
  w.transparent = false;
  w.background_color = fw::Rgba{3, 7, 17, 255};  // the start page's background, so no flash on showing
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.always_on_top = false;
  w.always_on_bottom = false;
  w.visible_on_all_workspaces = false;
  w.content_protected = false;
  w.skip_taskbar = false;
  w.drag_drop_enabled = true;  // the upload area takes dropped files
  w.zoom_hotkeys_enabled = false;
  w.use_https_scheme = false;
  w.incognito = false;
  w.javascript_disabled = false;
  w.browser_extensions_enabled = false;
  w.allow_link_preview = true;
  w.general_autofill_enabled = true;
  w.disable_input_accessory_view = false;
  w.scroll_bar_style = fw::ScrollBarStyle::system_default;
  w.title_bar_style = fw::TitleBarStyle::visible;
  w.hidden_title = false;
  w.accept_first_mouse = false;
  return w;
}

fw::AppManifest build_app_manifest(fw::AssetTable assets) {
  fw::AppManifest manifest;
  manifest.identity = {kProductName, kVersion, "com.quellary.desktop"};
  manifest.windows = {main_window_definition()};
  manifest.security = security();
  // A parse failure here throws out of the function, so no half-filled manifest reaches the
  // caller.
  manifest.build = {checked(fw::parse_url(kDevUrl)), "../dist"};
  manifest.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
  manifest.plugins = plugin_settings();
  manifest.package = {kProductName, checked(fw::parse_semver(kVersion)), "quellary-client",
                      "Quellary developers", "Records, converts and uploads audio for transcription"};
  manifest.permissions = build_permission_manifest();
  manifest.assets = assets;
  manifest.default_window_icon = default_window_icon();
  return manifest;
}

}  // namespace quellary::manifest
