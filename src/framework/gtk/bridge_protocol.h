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

// Defines window.__QUELLARY_IPC__ (invoke, listen) before any script of the page runs.
std::string_view bridge_page_script();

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
