#pragma once

// How raw bytes pass between the host and the program's pages, beside the command channel. Script messages
// and their replies carry no binary data (an ArrayBuffer arrives as an empty object), so bytes never travel
// in them. They stay where they are and only a descriptor moves: for a reply, the host hands the page's
// process an open file, which the page extension (a module the web process loads, see page_extension/) reads
// straight into the ArrayBuffer that the page then receives; for a call's body, the page extension keeps the
// page's bytes until the host hands it the file they belong in and writes them there. The names below are the
// two sides' shared vocabulary; only the local origin's top frame gets the page's end of it.

#include <string_view>

namespace fw::gtk::page_bytes {

// Host to page: bytes wait in a file. Parameters (s ticket, t length, s failure prefix), one descriptor.
// Answered with kHeld once the page extension holds it.
inline constexpr std::string_view kBytesMessage = "quellary-bytes";
// Host to page: the body held under a ticket goes into a file. Parameters (s ticket), one descriptor.
// Answered with kWritten (t bytes written) once it is there.
inline constexpr std::string_view kBodyMessage = "quellary-body";
inline constexpr std::string_view kHeld = "quellary-held";
inline constexpr std::string_view kWritten = "quellary-written";
// Either message's answer when it could not be done: parameters (s reason).
inline constexpr std::string_view kFailed = "quellary-failed";

// The object that the page extension puts on the window of a local page's top frame before any of its scripts
// run, and that the channel's script takes away at once:
//   hold(Uint8Array) -> ticket        keeps the bytes of a call's body until the host asks for them
//   fill(ticket, ArrayBuffer, done)   reads the bytes waiting under the ticket into the buffer, in the
//                                     background, then calls done(error text or null, bytes read)
//   release(ticket)                   lets go of whatever waits under the ticket
inline constexpr std::string_view kPageObject = "__QUELLARY_BYTES__";

// Where the page extension looks for the pages it serves: only these get kPageObject.
inline constexpr std::string_view kServedOrigin = "app://localhost";

// The folder beside the program's executable that holds the page extension.
inline constexpr std::string_view kExtensionFolder = "web-extensions";

}  // namespace fw::gtk::page_bytes
