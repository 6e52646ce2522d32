#include "framework/gtk/command_bridge.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "framework/gtk/base64.h"
#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/page_origin.h"
#include "framework/gtk/secret_token.h"
#include "framework/permissions/gate.h"

namespace fw::gtk {

// An answer made ready for the page on the thread that gave it, so that the GUI thread only hands it over:
// the JSON envelope, or for bytes their base64 text (which, for a large file, takes a while to write).
struct CommandBridge::PageAnswer {
  std::string envelope;
  std::optional<std::string> bytes_base64;
};

namespace {

std::string too_large(std::size_t size) {
  return "The answer is too large to hand to the page: " + std::to_string(size) + " bytes";
}

// A command name from a page as a log line may show it: at most 80 characters, control characters as '?'.
std::string printable(std::string_view name) {
  std::string shown(name.substr(0, 80));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

}  // namespace

CommandBridge::CommandBridge(BackendHost& host, std::shared_ptr<GuiQueue> queue)
    : host_(host), queue_(std::move(queue)) {}

CommandBridge::~CommandBridge() = default;

void CommandBridge::receive(const std::string& label, WebKitWebView* view, std::string_view page_key,
                            JSCValue* message, WebKitScriptMessageReply* reply) {
  Pending call{label, ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
               take_ref(jsc_value_get_context(message))};

  // The body's text is taken out before the rest becomes JSON: a large file's text would otherwise be
  // escaped, copied and parsed once more. One that is not text stays in and makes the call malformed. The
  // page key is taken out too: it is no part of the call.
  GBytesPtr body_text;
  std::optional<std::string> sent_key;
  if (jsc_value_is_object(message)) {
    const std::string member(kBodyMember);
    auto body = adopt(jsc_value_object_get_property(message, member.c_str()));
    if (body && jsc_value_is_string(body.get())) {
      body_text.reset(jsc_value_to_string_as_bytes(body.get()));
      jsc_value_object_delete_property(message, member.c_str());
    }
    const std::string key_member(kKeyMember);
    auto key = adopt(jsc_value_object_get_property(message, key_member.c_str()));
    if (key && jsc_value_is_string(key.get())) {
      GCharPtr text(jsc_value_to_string(key.get()));
      if (text) sent_key = text.get();
    }
    jsc_value_object_delete_property(message, key_member.c_str());
  }
  std::optional<std::string_view> body_base64;
  if (body_text) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body_text.get(), &size));
    body_base64 = std::string_view(data ? data : "", size);
  }

  GCharPtr text(jsc_value_to_json(message, 0));
  if (!text) jsc_context_clear_exception(call.context.get());  // e.g. a cyclic value: not a call either
  auto parsed = text ? parse_call_message(text.get(), body_base64) : std::nullopt;
  body_text.reset();
  if (!parsed) {
    answer(call, prepare(CommandReply{false, Json(errors::malformed_call())}));
    return;
  }
  // Only the top frame's page script holds the key. Any other frame (a sandboxed one, one of another origin)
  // gets the gate's refusal, and its command never reaches the host.
  if (!sent_key || !same_text(*sent_key, page_key)) {
    std::fprintf(stderr, "[gtk] refused %s from a frame that is not the page of window %s\n",
                 printable(parsed->cmd).c_str(), label.c_str());
    webkit_script_message_reply_return_error_message(call.reply.get(),
                                                     permissions::command_not_allowed(parsed->cmd).c_str());
    return;
  }

  // The origin is the one the view shows, never one the page claims.
  const char* uri = webkit_web_view_get_uri(view);
  CommandCall command{std::move(parsed->cmd), std::move(parsed->args), label, origin_of(uri ? uri : ""),
                      std::move(parsed->body)};

  const std::uint64_t id = calls_->next_id++;
  calls_->pending.emplace(id, std::move(call));

  std::string name = command.name;
  Responder responder(std::move(name),
                      [queue = queue_, calls = std::weak_ptr<Calls>(calls_), id](CommandReply r) {
                        auto ready = std::make_shared<const PageAnswer>(prepare(r));
                        queue->post([calls, id, ready] {
                          auto live = calls.lock();
                          if (!live) return;
                          auto it = live->pending.find(id);
                          if (it == live->pending.end()) return;  // the window went away first
                          Pending call = std::move(it->second);
                          live->pending.erase(it);
                          answer(call, *ready);
                        });
                      });
  host_.on_command(std::move(command), std::move(responder));
}

void CommandBridge::forget_window(const std::string& label) {
  std::erase_if(calls_->pending, [&](const auto& entry) { return entry.second.label == label; });
}

CommandBridge::PageAnswer CommandBridge::prepare(const CommandReply& reply) {
  if (!reply.ok || !reply.bytes) return PageAnswer{reply_envelope(reply), std::nullopt};
  const std::size_t size = reply.bytes->size();
  if (size / 3 >= kMaxReplyText / 4) {
    return PageAnswer{reply_envelope(CommandReply{false, Json(too_large(size))}), std::nullopt};
  }
  return PageAnswer{{}, base64_encode(*reply.bytes)};
}

void CommandBridge::answer(Pending& call, const PageAnswer& ready) {
  JSCContext* context = call.context.get();
  GObjectPtr<JSCValue> value;
  if (ready.bytes_base64) {
    value = adopt(jsc_value_new_object(context, nullptr, nullptr));
    auto ok = adopt(jsc_value_new_boolean(context, TRUE));
    // The script engine takes its own copy of the text; it only borrows this one.
    GBytesPtr text(g_bytes_new_static(ready.bytes_base64->data(), ready.bytes_base64->size()));
    auto bytes = adopt(jsc_value_new_string_from_bytes(context, text.get()));
    jsc_value_object_set_property(value.get(), "ok", ok.get());
    jsc_value_object_set_property(value.get(), std::string(kBytesMember).c_str(), bytes.get());
  } else {
    // As text: the page parses it, so that the keys keep their order (see reply_envelope).
    GBytesPtr text(g_bytes_new_static(ready.envelope.data(), ready.envelope.size()));
    value = adopt(jsc_value_new_string_from_bytes(context, text.get()));
  }
  if (value) {
    webkit_script_message_reply_return_value(call.reply.get(), value.get());
  } else {
    webkit_script_message_reply_return_error_message(call.reply.get(), "The host's answer could not be read");
  }
}

}  // namespace fw::gtk
