#pragma once

// What travels over the one command channel between a page and the host, and the script that gives pages
// their end of it. Kept free of toolkit types: the same texts and rules hold for every window.

#include <cstddef>
#include <cstdint>
#include <memory>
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
// What the frame script sends over kFrameChannelName: {request: one of these, pageKey} (see kKeyMember).
inline constexpr std::string_view kFrameRequestMember = "request";
inline constexpr std::string_view kFrameMove = "move";
inline constexpr std::string_view kFrameToggleMaximize = "toggle-maximize";

// Raw bytes never travel in the channel's messages, which carry no ArrayBuffer or typed array (one arrives as
// an empty object or as an object of numbered members): they take the byte path of page_bytes.h. A call with
// a body names, in this member of its message, the ticket under which the page extension holds the bytes; a
// reply with bytes is {"ok":true,"bytes":{"ticket":"<text>","length":<n>}}, and the page script fills an
// ArrayBuffer of that length from the file waiting under the ticket.
inline constexpr std::string_view kBodyTicketMember = "bodyTicket";

// The member of every message that carries the page key: a random text that only the page script of the
// window's top frame holds. The web view offers the message handler to every frame of the page, whatever its
// origin, and does not say which frame sent a message; a message without the key comes from some other frame
// (a sandboxed or foreign one) and is refused before anything reads its command.
inline constexpr std::string_view kKeyMember = "pageKey";

// Defines window.__QUELLARY_IPC__ (invoke, listen, and localFileBase when `local_file_base` is not empty)
// before any script of the page runs. localFileBase is where a media element of the program's pages loads a
// local file: that text, then the percent-encoded absolute path. `page_key` goes with every message.
std::string bridge_page_script(std::string_view local_file_base, std::string_view page_key);

// Watches primary-button presses and, for one in a drag area, asks the host to move the window (a second
// press of a double click: to toggle maximised), with `page_key`. Runs after bridge_page_script().
std::string frame_page_script(std::string_view page_key);

// Function body run in the page for an event; its arguments are `event` (the name) and `payload` (JSON text),
// handed over as data, never spliced into the script.
std::string_view event_delivery_body();

struct CallMessage {
  std::string cmd;
  Json args;                               // always an object
  std::optional<std::string> body_ticket;  // where the page holds the bytes sent beside the arguments
};

// Reads a call as the page sent it: {cmd: string, args: object, bodyTicket?: string}. Anything else is
// malformed (nullopt): a message that is no such object, a ticket that is no text, and a member "body" (raw
// bytes, which never arrive as such).
std::optional<CallMessage> parse_call_message(std::string_view json_text);

// The JSON text that answers a call without bytes: {"ok":true,"value":...} or {"ok":false,"error":"<text>"}.
// It reaches the page as that text, which the page script parses and unwraps, so that a record keeps its keys
// in the order the host built them and a rejection reaches the caller as the error text itself.
std::string reply_envelope(const CommandReply& reply);

// The answer to a call whose bytes wait for the page under `ticket` (see kBodyTicketMember).
std::string bytes_envelope(std::string_view ticket, std::uint64_t length);

}  // namespace fw::gtk
