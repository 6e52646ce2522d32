#include "framework/gtk/command_bridge.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <optional>
#include <utility>

#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/page_bytes.h"
#include "framework/gtk/page_origin.h"
#include "framework/gtk/secret_token.h"
#include "framework/permissions/gate.h"
#include "platform/os/os_error.h"

namespace fw::gtk {

using quellary::platform::os_error_text;
using quellary::platform::UniqueFd;

struct CommandBridge::Calls {
  struct Pending {
    std::string label;
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };
  std::map<std::uint64_t, Pending> pending;
  // The views of the windows that have called, by label, until their windows go.
  std::map<std::string, WebKitWebView*, std::less<>> views;
  std::uint64_t next_id = 1;
  const std::thread::id gui_thread = std::this_thread::get_id();

  WebKitWebView* view(const std::string& label) const {
    auto it = views.find(label);
    return it == views.end() ? nullptr : it->second;
  }
};

// An answer made ready for the page on the thread that gave it, so that the GUI thread only hands it over:
// the JSON envelope, or the file whose bytes the page's side is to read.
struct CommandBridge::PageAnswer {
  std::string envelope;
  std::shared_ptr<const FileBytes> file;
};

namespace {

using Calls = CommandBridge::Calls;
using PageAnswer = CommandBridge::PageAnswer;
using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;

// A command name from a page as a log line may show it: at most 80 characters, control characters as '?'.
std::string printable(std::string_view name) {
  std::string shown(name.substr(0, 80));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

std::string rejection(std::string text) { return reply_envelope(CommandReply{false, Json(std::move(text))}); }

// Bytes held here, put where the page's side can read them like a file's: in a file in memory.
std::optional<FileBytes> bytes_in_memory_file(const std::string& bytes, std::string& failure) {
  UniqueFd file(::memfd_create("quellary-answer", MFD_CLOEXEC));
  if (!file.valid()) {
    failure = "Cannot hand the answer's bytes to the page: " + os_error_text(errno);
    return std::nullopt;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = "Cannot hand the answer's bytes to the page: " + os_error_text(errno);
      return std::nullopt;
    }
    written += static_cast<std::size_t>(n);
  }
  return FileBytes{std::move(file), bytes.size(), "Failed to read the answer's bytes"};
}

PageAnswer prepare(const CommandReply& reply) {
  if (reply.ok && reply.file) return PageAnswer{{}, reply.file};
  if (reply.ok && reply.bytes) {
    std::string failure;
    auto file = bytes_in_memory_file(*reply.bytes, failure);
    if (!file) return PageAnswer{rejection(failure), nullptr};
    return PageAnswer{{}, std::make_shared<const FileBytes>(std::move(*file))};
  }
  return PageAnswer{reply_envelope(reply), nullptr};
}

// The answer text reaches the page as a string, which the page parses (see reply_envelope).
void answer_text(Calls::Pending& call, const std::string& text) {
  GBytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
  auto value = adopt(jsc_value_new_string_from_bytes(call.context.get(), bytes.get()));
  if (value) {
    webkit_script_message_reply_return_value(call.reply.get(), value.get());
  } else {
    webkit_script_message_reply_return_error_message(call.reply.get(), "The host's answer could not be read");
  }
}

// Answers pending call `id` with `text` and forgets it; nothing when it is gone already.
void settle(Calls& calls, std::uint64_t id, const std::string& text) {
  auto it = calls.pending.find(id);
  if (it == calls.pending.end()) return;
  Calls::Pending call = std::move(it->second);
  calls.pending.erase(it);
  answer_text(call, text);
}

// A message for the page extension with a copy of one descriptor; nullptr when it cannot be copied.
WebKitUserMessage* message_with_file(std::string_view name, GVariant* parameters, int fd) {
  auto list = adopt(g_unix_fd_list_new());
  if (g_unix_fd_list_append(list.get(), fd, nullptr) < 0) {
    g_variant_unref(g_variant_ref_sink(parameters));
    return nullptr;
  }
  return webkit_user_message_new_with_fd_list(std::string(name).c_str(), parameters, list.get());
}

// The page extension's reason in a kFailed answer.
std::string failure_reason(WebKitUserMessage* answer) {
  GVariant* parameters = webkit_user_message_get_parameters(answer);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
    const char* reason = nullptr;
    g_variant_get(parameters, "(&s)", &reason);
    return reason ? reason : "";
  }
  return "the page's side gave no reason";
}

// Hands the answer's file to the page of the calling window, then answers the call with the ticket it waits
// under. The answer comes only once the page extension holds the file, so the page never asks for it too
// early.
void send_bytes(const std::shared_ptr<Calls>& calls, std::uint64_t id,
                const std::shared_ptr<const FileBytes>& file) {
  auto it = calls->pending.find(id);
  if (it == calls->pending.end()) return;
  WebKitWebView* view = calls->view(it->second.label);
  if (!view) return;
  auto ticket = random_token();
  auto* message =
      ticket ? message_with_file(page_bytes::kBytesMessage,
                                 g_variant_new("(sts)", ticket->c_str(), static_cast<guint64>(file->length),
                                               file->failure_prefix.c_str()),
                                 file->file.get())
             : nullptr;
  if (!message) {
    settle(*calls, id, rejection("Cannot hand the answer's bytes to the page: " + os_error_text(errno)));
    return;
  }
  struct Held {
    std::weak_ptr<Calls> calls;
    std::uint64_t id;
    std::string ticket;
    std::uint64_t length;
  };
  auto* held = new Held{calls, id, *ticket, file->length};
  webkit_web_view_send_message_to_page(
      view, message, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Held> held(static_cast<Held*>(data));
        GError* raw_error = nullptr;
        auto answer =
            adopt(webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
        GErrorPtr error(raw_error);
        auto calls = held->calls.lock();
        if (!calls) return;
        if (!answer) {
          settle(*calls, held->id,
                 rejection(std::string("The page could not take the answer's bytes: ") +
                           (error ? error->message : "no answer")));
        } else if (std::string_view(webkit_user_message_get_name(answer.get())) == page_bytes::kHeld) {
          settle(*calls, held->id, bytes_envelope(held->ticket, held->length));
        } else {
          settle(*calls, held->id,
                 rejection("The page could not take the answer's bytes: " + failure_reason(answer.get())));
        }
      },
      held);
}

// Waits for the page's side to write a body; a wait whose work was dropped (the window went, the loop ended)
// ends with that reason rather than never.
struct BodyCopy {
  std::promise<Status> done;
  bool settled = false;

  void settle(Status outcome) {
    if (settled) return;
    settled = true;
    done.set_value(std::move(outcome));
  }
  ~BodyCopy() { settle(make_error("The window that sent these bytes is gone")); }
};

// A call's body that stays with the page until a command copies it into its file.
class PageBody final : public CallBody {
 public:
  PageBody(std::weak_ptr<Calls> calls, std::shared_ptr<GuiQueue> queue, std::thread::id gui_thread,
           std::string label, std::string ticket)
      : calls_(std::move(calls)),
        queue_(std::move(queue)),
        gui_thread_(gui_thread),
        label_(std::move(label)),
        ticket_(std::move(ticket)) {}

  Status copy_to(int fd) const override {
    // The copy is the GUI thread's to start: waiting for it there would wait forever.
    if (std::this_thread::get_id() == gui_thread_) {
      return make_error("The page's bytes cannot be copied on the GUI thread");
    }
    auto target = std::make_shared<UniqueFd>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!target->valid()) return make_error(os_error_text(errno));
    auto copy = std::make_shared<BodyCopy>();
    auto outcome = copy->done.get_future();
    queue_->post([calls = calls_, label = label_, ticket = ticket_, target, copy] {
      auto live = calls.lock();
      WebKitWebView* view = live ? live->view(label) : nullptr;
      if (!view) return;
      auto* message =
          message_with_file(page_bytes::kBodyMessage, g_variant_new("(s)", ticket.c_str()), target->get());
      if (!message) {
        copy->settle(make_error(os_error_text(errno)));
        return;
      }
      webkit_web_view_send_message_to_page(
          view, message, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<BodyCopy>> copy(static_cast<std::shared_ptr<BodyCopy>*>(data));
            GError* raw_error = nullptr;
            auto answer = adopt(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
            GErrorPtr error(raw_error);
            if (!answer) {
              (*copy)->settle(make_error(std::string("the page did not hand over the bytes: ") +
                                         (error ? error->message : "no answer")));
            } else if (std::string_view(webkit_user_message_get_name(answer.get())) == page_bytes::kWritten) {
              (*copy)->settle({});
            } else {
              (*copy)->settle(make_error(failure_reason(answer.get())));
            }
          },
          new std::shared_ptr<BodyCopy>(copy));
    });
    return outcome.get();
  }

 private:
  std::weak_ptr<Calls> calls_;
  std::shared_ptr<GuiQueue> queue_;
  std::thread::id gui_thread_;
  std::string label_;
  std::string ticket_;
};

}  // namespace

CommandBridge::CommandBridge(BackendHost& host, std::shared_ptr<GuiQueue> queue)
    : host_(host), queue_(std::move(queue)), calls_(std::make_shared<Calls>()) {}

CommandBridge::~CommandBridge() = default;

void CommandBridge::receive(const std::string& label, WebKitWebView* view, std::string_view page_key,
                            JSCValue* message, WebKitScriptMessageReply* reply) {
  Calls::Pending call{label, ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
                      take_ref(jsc_value_get_context(message))};
  calls_->views[label] = view;

  // The page key is taken out before the rest becomes JSON: it is no part of the call.
  std::optional<std::string> sent_key;
  if (jsc_value_is_object(message)) {
    const std::string key_member(kKeyMember);
    auto key = adopt(jsc_value_object_get_property(message, key_member.c_str()));
    if (key && jsc_value_is_string(key.get())) {
      GCharPtr text(jsc_value_to_string(key.get()));
      if (text) sent_key = text.get();
    }
    jsc_value_object_delete_property(message, key_member.c_str());
  }

  GCharPtr text(jsc_value_to_json(message, 0));
  if (!text) jsc_context_clear_exception(call.context.get());  // e.g. a cyclic value: not a call either
  auto parsed = text ? parse_call_message(text.get()) : std::nullopt;
  if (!parsed) {
    answer_text(call, rejection(errors::malformed_call()));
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

  std::shared_ptr<const CallBody> body;
  if (parsed->body_ticket) {
    body = std::make_shared<const PageBody>(calls_, queue_, calls_->gui_thread, label, *parsed->body_ticket);
  }
  // The origin is the one the view shows, never one the page claims.
  const char* uri = webkit_web_view_get_uri(view);
  CommandCall command{std::move(parsed->cmd), std::move(parsed->args), label, origin_of(uri ? uri : ""),
                      std::move(body)};

  const std::uint64_t id = calls_->next_id++;
  calls_->pending.emplace(id, std::move(call));

  std::string name = command.name;
  Responder responder(std::move(name),
                      [queue = queue_, calls = std::weak_ptr<Calls>(calls_), id](CommandReply r) {
                        auto ready = std::make_shared<const PageAnswer>(prepare(r));
                        queue->post([calls, id, ready] {
                          auto live = calls.lock();
                          if (!live) return;
                          if (ready->file) {
                            send_bytes(live, id, ready->file);
                          } else {
                            settle(*live, id, ready->envelope);
                          }
                        });
                      });
  host_.on_command(std::move(command), std::move(responder));
}

void CommandBridge::forget_window(const std::string& label) {
  std::erase_if(calls_->pending, [&](const auto& entry) { return entry.second.label == label; });
  calls_->views.erase(label);
}

}  // namespace fw::gtk
