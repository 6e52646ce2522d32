#pragma once

// What travels over the one command channel between a page and the host, and the script that gives pages
// their end of it. Kept free of toolkit types: the same texts and rules hold for every window.

#include <optional>
#include <string>
#include <string_view>

#include "framework/command.h"
#include "framework/json.h"

namespace fw::gtk {

// The script message handler that carries calls (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kChannelName = "quellary";

// A second handler, for the framework's own page script only: a page's drag area asks the host to move or
// maximise its window. It carries no command, so the window grant never has to name it.
inline constexpr std::string_view kFrameChannelName = "quellaryFrame";
// What the frame script sends over kFrameChannelName, as a plain string.
inline constexpr std::string_view kFrameMove = "move";
inline constexpr std::string_view kFrameToggleMaximize = "toggle-maximize";

// Defines window.__QUELLARY_IPC__ (invoke, listen) before any script of the page runs.
std::string_view bridge_page_script();

// Watches primary-button presses and, for one in a drag area, asks the host to move the window (a second
// press of a double click: to toggle maximised). Runs after bridge_page_script().
std::string_view frame_page_script();

// Function body run in the page for an event; its arguments are `event` (the name) and `payload` (JSON text),
// handed over as data, never spliced into the script.
std::string_view event_delivery_body();

struct CallMessage {
  std::string cmd;
  Json args;  // always an object
};

// Reads a call as the page sent it: {cmd: string, args: object}. Anything else is malformed (nullopt).
std::optional<CallMessage> parse_call_message(std::string_view json_text);

// The JSON text that answers a call: {"ok":true,"value":...} or {"ok":false,"error":"<text>"}. The page
// script unwraps it, so that a rejection reaches the caller as the error text itself.
std::string reply_envelope(const CommandReply& reply);

}  // namespace fw::gtk
