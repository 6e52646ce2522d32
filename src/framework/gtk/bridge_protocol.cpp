#include "framework/gtk/bridge_protocol.h"

#include "framework/gtk/base64.h"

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
  // Bytes travel as base64 text (the host's kBodyMember and kBytesMember), in the engine's own coders.
  const toBase64 = Uint8Array.prototype.toBase64;
  const fromBase64 = Uint8Array.fromBase64;
  const isView = ArrayBuffer.isView;
  const typeTag = (value) => Object.prototype.toString.call(value);

  // The body's bytes as base64 text; undefined for anything but an ArrayBuffer, a typed array or a DataView.
  const bodyText = (body) => {
    if (typeTag(body) === '[object ArrayBuffer]') return toBase64.call(new Uint8Array(body));
    if (isView(body)) return toBase64.call(new Uint8Array(body.buffer, body.byteOffset, body.byteLength));
    return undefined;
  };

  const textOf = (reason) => {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  };

  // An answer without bytes is JSON text, parsed here, so that a record keeps the order of keys the host gave
  // it (the web view's own conversion of script values does not).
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
      if (typeof reply.bytesBase64 === 'string') return fromBase64.call(Uint8Array, reply.bytesBase64).buffer;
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
    try {
      const message = { cmd, args, pageKey };
      const body = options === undefined || options === null ? undefined : options.body;
      if (body !== undefined && body !== null) {
        const text = bodyText(body);
        // A body of another kind goes as it is, under a member that the host refuses as malformed.
        if (text === undefined) message.body = null;
        else message.bodyBase64 = text;
      }
      sent = send(message);
    } catch (reason) {
      return Promise.reject(textOf(reason));
    }
    return Promise.resolve(sent).then(unwrap, (reason) => Promise.reject(textOf(reason)));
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

std::optional<CallMessage> parse_call_message(std::string_view json_text,
                                              std::optional<std::string_view> body_base64) {
  Json message = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto cmd = message.find("cmd");
  auto args = message.find("args");
  if (cmd == message.end() || !cmd->is_string() || args == message.end() || !args->is_object()) {
    return std::nullopt;
  }
  if (message.contains("body") || message.contains(std::string(kBodyMember))) return std::nullopt;
  CallMessage call{cmd->get<std::string>(), std::move(*args), nullptr};
  if (body_base64) {
    auto bytes = base64_decode(*body_base64);
    if (!bytes) return std::nullopt;
    call.body = std::make_shared<const std::string>(std::move(*bytes));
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
