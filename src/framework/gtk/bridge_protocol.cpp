#include "framework/gtk/bridge_protocol.h"

namespace fw::gtk {
namespace {

// The page's end of the channel. It captures what it needs at document start, so that later page code can
// neither replace the functions nor read the listeners. Rejections are always plain strings. It is a function
// of the local file base and the page key, which bridge_page_script() calls it with; the key stays in this
// closure, where no other frame can read it.
constexpr std::string_view kBridgeScript = R"JS(((localFileBase, pageKey) => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__QUELLARY_IPC__')) return;
  // The handler's name is kChannelName on the native side.
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers.quellary : undefined;
  // Every message carries the page key (the host's kKeyMember): the host answers no message without it.
  const send = channel ? channel.postMessage.bind(channel) : undefined;
  const parseJson = JSON.parse;
  const listeners = new Map();
  const Bytes = Uint8Array;
  const Buffer = ArrayBuffer;
  const sliceBuffer = ArrayBuffer.prototype.slice;
  const isView = ArrayBuffer.isView;
  const typeTag = (value) => Object.prototype.toString.call(value);

  // The page extension's byte functions (page_bytes::kPageObject on the native side), taken off the window
  // before any other script can reach them. Without them the page exchanges no bytes with the host.
  const bytePath = window.__QUELLARY_BYTES__;
  try {
    delete window.__QUELLARY_BYTES__;
  } catch (reason) {
    // not there to take
  }
  const holdBytes = bytePath && typeof bytePath.hold === 'function' ? bytePath.hold : undefined;
  const fillBytes = bytePath && typeof bytePath.fill === 'function' ? bytePath.fill : undefined;
  const releaseBytes = bytePath && typeof bytePath.release === 'function' ? bytePath.release : () => {};
  const noBytePath = 'This page cannot exchange bytes with the host';

  // The body's bytes as a view over them, not a copy; undefined for anything but an ArrayBuffer, a typed array
  // or a DataView.
  const bodyBytes = (body) => {
    if (typeTag(body) === '[object ArrayBuffer]') return new Bytes(body);
    if (isView(body)) return new Bytes(body.buffer, body.byteOffset, body.byteLength);
    return undefined;
  };

  // An answer's bytes, read from the file that waits for them under the ticket into a buffer of their length.
  const takeBytes = (waiting) => {
    const ticket = waiting.ticket;
    const length = waiting.length;
    if (!fillBytes) {
      releaseBytes(ticket);
      return Promise.reject(noBytePath);
    }
    let buffer;
    try {
      buffer = new Buffer(length);
    } catch (reason) {
      releaseBytes(ticket);
      return Promise.reject('The answer is too large for the page to hold: ' + length + ' bytes');
    }
    return new Promise((resolve, reject) => {
      fillBytes(ticket, buffer, (error, count) => {
        if (typeof error === 'string') reject(error);
        // A file cut short meanwhile gives what it still had.
        else resolve(count === length ? buffer : sliceBuffer.call(buffer, 0, count));
      });
    });
  };

  const textOf = (reason) => {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  };

  // An answer is JSON text, parsed here, so that a record keeps the order of keys the host gave it (the web
  // view's own conversion of script values does not).
  const readReply = (raw) => {
    if (typeof raw !== 'string') return raw;
    try {
      return parseJson(raw);
    } catch (reason) {
      return undefined;
    }
  };

  const unwrap = (raw) => {
    const reply = readReply(raw);
    if (reply && reply.ok === true) {
      const waiting = reply.bytes;
      if (waiting && typeof waiting.ticket === 'string' && typeof waiting.length === 'number') {
        return takeBytes(waiting);
      }
      return reply.value;
    }
    if (reply && reply.ok === false) {
      return Promise.reject(typeof reply.error === 'string' ? reply.error : JSON.stringify(reply.error));
    }
    return Promise.reject('The host gave no answer');
  };

  const invoke = (cmd, args = {}, options = undefined) => {
    if (!send) return Promise.reject('This page has no command channel to the host');
    let sent;
    let ticket;
    try {
      const message = { cmd, args, pageKey };
      const body = options === undefined || options === null ? undefined : options.body;
      if (body !== undefined && body !== null) {
        const bytes = bodyBytes(body);
        if (bytes === undefined) {
          // A body of another kind goes as it is, under a member that the host refuses as malformed.
          message.body = null;
        } else if (!holdBytes) {
          return Promise.reject(noBytePath);
        } else {
          // The page extension keeps the bytes (not a copy) until the host asks for them.
          ticket = holdBytes(bytes);
          message.bodyTicket = ticket;
        }
      }
      sent = send(message);
    } catch (reason) {
      if (ticket !== undefined) releaseBytes(ticket);
      return Promise.reject(textOf(reason));
    }
    const settled = Promise.resolve(sent).then(unwrap, (reason) => Promise.reject(textOf(reason)));
    if (ticket === undefined) return settled;
    // Taken by the host or never to be: either way the body is let go once the call has settled.
    return settled.finally(() => releaseBytes(ticket));
  };

  const listen = (event, handler) => {
    if (typeof handler !== 'function') throw new TypeError('listen needs a handler function');
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
      // The host learns that this page now hears the event, so that it can send what was waiting for a
      // listener (the link the program was started with). The answer does not matter.
      if (send) {
        try {
          Promise.resolve(send({ cmd: 'plugin:event|listen', args: { event: name }, pageKey })).catch(() => {});
        } catch (reason) {
          // a page without the host's channel hears only its own events
        }
      }
    }
    const entry = { handler };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  };

  const deliver = (event, payloadJson) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload;
    try {
      payload = JSON.parse(payloadJson);
    } catch (reason) {
      console.error('[ipc] unreadable payload for event ' + event + ': ' + textOf(reason));
      return;
    }
    for (const entry of Array.from(set)) {
      try {
        entry.handler(payload);
      } catch (reason) {
        console.error('[ipc] a listener of ' + event + ' failed: ' + textOf(reason));
      }
    }
  };

  // Only the program's own pages learn where their media elements find local files.
  const ownPage = location.origin === 'app://localhost';
  const ipc = Object.freeze(
    ownPage && typeof localFileBase === 'string' && localFileBase !== ''
      ? { invoke, listen, localFileBase }
      : { invoke, listen });
  Object.defineProperty(window, '__QUELLARY_IPC__', {
    value: ipc,
    writable: false,
    configurable: false,
    enumerable: false,
  });
  // The host's way in for events. Not part of the page API; frozen like the rest.
  Object.defineProperty(window, '__QUELLARY_IPC_DELIVER__', {
    value: Object.freeze(deliver),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}))JS";

// How a page marks the area that moves its window. WebKitGTK drops `-webkit-app-region` while parsing
// (CSS.supports says false, and neither getComputedStyle nor the style declaration keeps it), so the marking
// that works here is the attribute: data-drag-region="drag" on the title bar, data-drag-region="no-drag" on
// the buttons inside it. The nearest marked ancestor of the pressed element decides. The CSS property is read
// as well, for an engine that keeps it. Only the press is the page's to judge: the host takes the pointer's
// position and time from its own record of the press, and ignores a request without a held button. Like the
// channel's script, it is a function of the page key, which its requests carry.
constexpr std::string_view kFrameScript = R"JS(((pageKey) => {
  'use strict';
  // The handler's name is kFrameChannelName on the native side.
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers.quellaryFrame : undefined;
  if (!channel) return;
  const send = channel.postMessage.bind(channel);
  const getAttribute = Element.prototype.getAttribute;
  const computed = window.getComputedStyle.bind(window);

  const regionOf = (start) => {
    for (let node = start; node; node = node.parentNode) {
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      const mark = getAttribute.call(node, 'data-drag-region');
      if (mark === 'drag' || mark === 'no-drag') return mark;
      const css = computed(node).getPropertyValue('-webkit-app-region').trim();
      if (css === 'drag' || css === 'no-drag') return css;
    }
    return null;
  };

  window.addEventListener('mousedown', (event) => {
    if (!event.isTrusted || event.button !== 0) return;
    let region = null;
    try {
      region = regionOf(event.target);
    } catch (reason) {
      return;
    }
    if (region !== 'drag') return;
    // No text selection or focus change starts where the window is being dragged.
    event.preventDefault();
    try {
      send({ request: event.detail === 2 ? 'toggle-maximize' : 'move', pageKey });
    } catch (reason) {
      // the host went away; nothing to move
    }
  }, true);
}))JS";

constexpr std::string_view kEventBody = R"JS(const deliver = window.__QUELLARY_IPC_DELIVER__;
if (typeof deliver === 'function') deliver(event, payload);
)JS";

}  // namespace

std::string bridge_page_script(std::string_view local_file_base, std::string_view page_key) {
  // As JSON text, the base and the key are string literals of the script: data, never script text of their
  // own.
  return std::string(kBridgeScript) + "(" + Json(std::string(local_file_base)).dump() + ", " +
         Json(std::string(page_key)).dump() + ");\n";
}

std::string frame_page_script(std::string_view page_key) {
  return std::string(kFrameScript) + "(" + Json(std::string(page_key)).dump() + ");\n";
}

std::string_view event_delivery_body() { return kEventBody; }

std::optional<CallMessage> parse_call_message(std::string_view json_text) {
  Json message = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto cmd = message.find("cmd");
  auto args = message.find("args");
  if (cmd == message.end() || !cmd->is_string() || args == message.end() || !args->is_object()) {
    return std::nullopt;
  }
  if (message.contains("body")) return std::nullopt;
  CallMessage call{cmd->get<std::string>(), std::move(*args), std::nullopt};
  if (auto ticket = message.find(std::string(kBodyTicketMember)); ticket != message.end()) {
    if (!ticket->is_string()) return std::nullopt;
    call.body_ticket = ticket->get<std::string>();
  }
  return call;
}

std::string reply_envelope(const CommandReply& reply) {
  Json envelope = Json::object();
  envelope["ok"] = reply.ok;
  if (reply.ok) {
    envelope["value"] = reply.value;
  } else {
    envelope["error"] = reply.value.is_string()
                            ? reply.value
                            : Json(reply.value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  // A string that is not valid UTF-8 must not stop the answer: it is repaired, not thrown.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace fw::gtk

namespace fw::gtk {

std::string bytes_envelope(std::string_view ticket, std::uint64_t length) {
  Json envelope = Json::object();
  envelope["ok"] = true;
  envelope["bytes"] = Json{{"ticket", std::string(ticket)}, {"length", length}};
  return envelope.dump();
}

}  // namespace fw::gtk
