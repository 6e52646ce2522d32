#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "framework/result.h"
#include "framework/tray.h"

typedef struct _AppIndicator AppIndicator;

namespace fw::gtk {

// Tray icons as Ayatana AppIndicators. An indicator takes its image by file name, so each distinct image is
// written once as a PNG file into `image_dir` and then named. Without a tray host (no session bus, no
// notification area) the indicator simply stays unseen. GUI thread only.
class TrayIndicators {
 public:
  // `app_id` keeps the indicators apart from those of other programs.
  TrayIndicators(std::string app_id, std::filesystem::path image_dir);
  ~TrayIndicators();
  TrayIndicators(const TrayIndicators&) = delete;
  TrayIndicators& operator=(const TrayIndicators&) = delete;

  // The icon exists under its id from here on and its image is written; the indicator itself, whose making
  // holds the GUI thread for a while (the session bus, the notification area), is made by `show`.
  Status create(const TrayIconConfig& config);
  void show(const std::string& id);
  void set_image(const std::string& id, const RgbaImage& image);

 private:
  // The icon name (file name without ".png") of the image's file, written if it is not there yet.
  Result<std::string> image_file(const RgbaImage& image);

  std::string app_id_;
  std::filesystem::path image_dir_;
  std::map<std::string, AppIndicator*> indicators_;
  std::map<std::string, std::string> waiting_;  // id -> icon name, until shown
  std::map<std::string, std::string> written_;  // content key -> icon name
};

}  // namespace fw::gtk
