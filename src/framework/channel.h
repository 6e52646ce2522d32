#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/json.h"

namespace fw {

// A page's callback for the messages of one long command (an update's download progress). The page names it
// in the call's arguments as a text "__channel__:<id>" and listens to the event of that name; every message
// goes to the calling window alone, as an event with that name, in the order sent. Safe from any thread.
class Channel {
 public:
  static constexpr std::string_view kPrefix = "__channel__:";

  // The channel named by argument `key`, or nullopt when the argument is absent or not a channel name.
  static std::optional<Channel> from_arg(const Invoke& invoke, std::string_view key);

  void send(const Json& message) const;
  const std::string& event() const { return event_; }

 private:
  Channel(AppHandle app, std::string window_label, std::string event);

  AppHandle app_;
  std::string window_label_;
  std::string event_;
};

}  // namespace fw
