#include "framework/gtk/command_bridge.h"

#include <utility>

#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/page_origin.h"

namespace fw::gtk {

CommandBridge::CommandBridge(BackendHost& host, std::shared_ptr<GuiQueue> queue)
    : host_(host), queue_(std::move(queue)) {}

CommandBridge::~CommandBridge() = default;

void CommandBridge::receive(const std::string& label, WebKitWebView* view, JSCValue* message,
                            WebKitScriptMessageReply* reply) {
  Pending call{label, ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
               take_ref(jsc_value_get_context(message))};

  GCharPtr text(jsc_value_to_json(message, 0));
  if (!text) jsc_context_clear_exception(call.context.get());  // e.g. a cyclic value: not a call either
  auto parsed = text ? parse_call_message(text.get()) : std::nullopt;
  if (!parsed) {
    answer(call, CommandReply{false, Json(errors::malformed_call())});
    return;
  }

  // The origin is the one the view shows, never one the page claims.
  const char* uri = webkit_web_view_get_uri(view);
  CommandCall command{std::move(parsed->cmd), std::move(parsed->args), label, origin_of(uri ? uri : "")};

  const std::uint64_t id = calls_->next_id++;
  calls_->pending.emplace(id, std::move(call));

  std::string name = command.name;
  Responder responder(std::move(name),
                      [queue = queue_, calls = std::weak_ptr<Calls>(calls_), id](CommandReply r) {
                        queue->post([calls, id, r = std::move(r)] {
                          auto live = calls.lock();
                          if (!live) return;
                          auto it = live->pending.find(id);
                          if (it == live->pending.end()) return;  // the window went away first
                          Pending call = std::move(it->second);
                          live->pending.erase(it);
                          answer(call, r);
                        });
                      });
  host_.on_command(std::move(command), std::move(responder));
}

void CommandBridge::forget_window(const std::string& label) {
  std::erase_if(calls_->pending, [&](const auto& entry) { return entry.second.label == label; });
}

void CommandBridge::answer(Pending& call, const CommandReply& reply) {
  const std::string envelope = reply_envelope(reply);
  auto value = adopt(jsc_value_new_from_json(call.context.get(), envelope.c_str()));
  if (value) {
    webkit_script_message_reply_return_value(call.reply.get(), value.get());
  } else {
    webkit_script_message_reply_return_error_message(call.reply.get(), "The host's answer could not be read");
  }
}

}  // namespace fw::gtk
