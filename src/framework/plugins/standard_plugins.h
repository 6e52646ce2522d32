#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin.h"

namespace fw::plugins {

struct OpenerOptions {
  // Links that the user clicks in a page and that lead elsewhere open in the system's browser.
  bool open_clicked_links = false;
};

// Called on the GUI thread when the program is started again while it runs: the second start's arguments and
// working folder.
using SecondInstanceHandler =
    std::function<void(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd)>;

// The framework's plugins, by the name their commands are reached under ("plugin:<name>|<command>").
std::unique_ptr<Plugin> fs();
std::unique_ptr<Plugin> opener(OpenerOptions options);
// A second start hands over to the running instance within `hand_over_deadline` or ends with an error.
std::unique_ptr<Plugin> single_instance(
    SecondInstanceHandler on_second_instance,
    std::chrono::milliseconds hand_over_deadline = std::chrono::seconds(10));
std::unique_ptr<Plugin> deep_link();
std::unique_ptr<Plugin> dialog();
std::unique_ptr<Plugin> updater();
std::unique_ptr<Plugin> process();

}  // namespace fw::plugins
