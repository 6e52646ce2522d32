/*
 * Makes a channel out of a call's argument and sends its messages as events to the window that
 * made the call. The constructor is private, so outside code gets a new channel through from_arg,
 * which has checked the name first.
 */
#include "framework/channel.h"

#include <algorithm>

namespace fw {

Channel::Channel(AppHandle app, std::string window_label, std::string event)
    : app_(std::move(app)), window_label_(std::move(window_label)), event_(std::move(event)) {}

std::optional<Channel> Channel::from_arg(const Invoke& invoke, std::string_view key) {
  const auto& args = invoke.call.args;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  const auto& name = it->get_ref<const std::string&>();
  // A bare prefix is refused here, because the character test below would accept an empty id.
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  // The id becomes an event name: letters, digits and dashes only.
  const bool plain = std::all_of(name.begin() + static_cast<long>(kPrefix.size()), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
  if (!plain) return std::nullopt;
  return Channel(invoke.app, invoke.call.window_label, name);
}

void Channel::send(const Json& message) const { app_.emit_to(window_label_, event_, message); }

}  // namespace fw
