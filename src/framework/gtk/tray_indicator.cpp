/*
 * Keeps tray icons in two stages, first as a waiting icon name and then as a live indicator.
 * create writes the image and files the name under the id; show takes that entry out and builds
 * the indicator from it. set_image works at either stage, and both it and create go through
 * image_file, which names files by their content.
 */
#include "framework/gtk/tray_indicator.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "framework/gtk/gobject_ptr.h"

namespace fw::gtk {
namespace {

// FNV-1a over the size and the pixels: equal images share one file.
std::string content_key(const RgbaImage& image) {
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  // The size is part of the key because the pixels alone do not tell the shape: a 2x8 and a 4x4
  // image can hold the same 64 bytes.
  for (int shift = 0; shift < 32; shift += 8) {
    mix(static_cast<std::uint8_t>(image.width >> shift));
    mix(static_cast<std::uint8_t>(image.height >> shift));
  }
  for (auto byte : image.pixels) mix(byte);
  // Sixteen zero-padded digits and the terminator.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

TrayIndicators::TrayIndicators(std::string app_id, std::filesystem::path image_dir)
    : app_id_(std::move(app_id)), image_dir_(std::move(image_dir)) {}

TrayIndicators::~TrayIndicators() {
  // Entries still in waiting_ are plain names, so only shown icons hold a reference to give back.
  for (auto& [id, indicator] : indicators_) g_object_unref(indicator);
}

Result<std::string> TrayIndicators::image_file(const RgbaImage& image) {
  // The pixbuf below is given no buffer length and trusts the size, so this check must come first.
  // A 16x16 image needs exactly 1024 bytes.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return make_error("The tray image's pixels do not match its size");
  }
  const std::string key = content_key(image);
  if (auto it = written_.find(key); it != written_.end()) return it->second;

  const std::string name = "tray-" + key;
  const auto path = image_dir_ / (name + ".png");
  // Written under another name and then renamed within the same directory, so the .png name never
  // stands for a half-written file.
  const auto partial = image_dir_ / (name + ".png.part");
  // The pixbuf borrows the pixels without copying or freeing them; `image` outlives it here.
  auto pixbuf = adopt(gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(image.width), static_cast<int>(image.height),
                                               static_cast<int>(image.width * 4), nullptr, nullptr));
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), partial.c_str(), "png", &error, nullptr)) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return make_error("Cannot write the tray image: " + why);
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) return make_error("Cannot write the tray image: " + ec.message());
  written_.emplace(key, name);
  return name;
}

Status TrayIndicators::create(const TrayIconConfig& config) {
  // An id moves from waiting_ to indicators_ when shown, so both maps are checked.
  if (indicators_.contains(config.id) || waiting_.contains(config.id)) {
    return make_error("A tray icon " + config.id + " already exists");
  }
  auto name = image_file(config.icon);
  if (!name) return make_error(name.error());
  waiting_.emplace(config.id, std::move(*name));
  return {};
}

void TrayIndicators::show(const std::string& id) {
  // Taking the entry out makes a second show of the id do nothing. The node keeps `name` valid
  // until the function returns.
  auto waiting = waiting_.extract(id);
  if (waiting.empty()) return;
  const std::string& name = waiting.mapped();
  const std::string indicator_id = app_id_ + "-" + id;
  AppIndicator* indicator =
      app_indicator_new(indicator_id.c_str(), name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) {
    std::fprintf(stderr, "[gtk] the tray icon %s could not be made\n", id.c_str());
    return;
  }
  // The icon name has no directory, so the indicator must be told where to look for it.
  app_indicator_set_icon_theme_path(indicator, image_dir_.c_str());
  app_indicator_set_icon_full(indicator, name.c_str(), "");
  // A new indicator is passive, and so hidden, until this.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  indicators_.emplace(id, indicator);
}

void TrayIndicators::set_image(const std::string& id, const RgbaImage& image) {
  // Not shown yet: show will pick up the replaced name. If the new image cannot be written, the
  // earlier name stays.
  if (auto waiting = waiting_.find(id); waiting != waiting_.end()) {
    if (auto name = image_file(image)) waiting->second = std::move(*name);
    return;
  }
  auto it = indicators_.find(id);
  if (it == indicators_.end()) return;
  if (auto name = image_file(image)) app_indicator_set_icon_full(it->second, name->c_str(), "");
}

}  // namespace fw::gtk
