/*
 * Turns a dialog request into a modal GTK message box or native file chooser, and its response
 * into the reply. show_dialog picks the builder by the request's type; the builder sets up the
 * widget and hands a heap-allocated Pending to the "response" signal as its closure data. The
 * response handler answers through that Pending and then lets go of the dialog, which drops the
 * connection and frees the Pending. A dialog that goes away without a response takes the same
 * release path, where the Pending's destructor gives the answer.
 */
#include "framework/gtk/dialogs.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace fw::gtk {
namespace {

namespace fs = std::filesystem;

// One dialog on screen: how it is answered, and how it is settled as the toolkit's response would settle it.
struct Pending {
  // Answered by the response handler and then once more by the destructor, so this code counts on
  // DialogReply keeping the first answer.
  DialogReply reply;
  // Message boxes overwrite this with the id from message_responses; file choosers keep the
  // default, which is also what on_file_response compares with.
  int accept_id = GTK_RESPONSE_ACCEPT;
  // Lives as long as the dialog; the test hooks' press holds it weakly.
  std::shared_ptr<std::function<void(int response)>> respond;

  explicit Pending(DialogReply r) : reply(std::move(r)) {}
  // The destructor answers, so a copy going out of scope would cancel a dialog that is still on
  // screen.
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  // Destroyed without a response: the window under it went away, which counts as a cancel.
  ~Pending() { reply.answer(DialogAnswer::cancelled()); }
};

// GLib calls this when the signal connection is dropped. It takes back the ownership that the
// builders gave up with release(), so the Pending is deleted here and nowhere else.
void release_pending(gpointer data, GClosure*) {
  std::unique_ptr<Pending>(static_cast<Pending*>(data)).reset();
}

// A text from the page shown on a button: its underscores are letters, not mnemonics.
std::string button_text(const std::optional<std::string>& label, const char* fallback) {
  // The fallback is returned as it stands, so the underscore in "_OK" still marks a mnemonic. An
  // empty label counts as a missing one.
  if (!label || label->empty()) return fallback;
  std::string text;
  for (char c : *label) {
    // GTK shows a doubled underscore as a single one: "save_all" becomes "save__all" and reads
    // "save_all" on the button.
    if (c == '_') text += '_';
    text += c;
  }
  return text;
}

// The ids of the accepting and the refusing button.
std::pair<int, int> message_responses(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::yes_no:
      return {GTK_RESPONSE_YES, GTK_RESPONSE_NO};
    case MessageButtons::ok_cancel:
      return {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL};
    case MessageButtons::ok:
      break;
  }
  // A box with only an OK button has no button for the refusing id. CLOSE differs from the
  // accepting id, so a response carrying it is answered as cancelled.
  return {GTK_RESPONSE_OK, GTK_RESPONSE_CLOSE};
}

// A given level wins over the buttons: yes_no with a warning level is a warning. Without a level,
// a box that offers a choice is a question and a plain OK box is information.
GtkMessageType message_type(const MessageDialog& request) {
  if (!request.level) return request.buttons == MessageButtons::ok ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION;
  switch (*request.level) {
    case MessageLevel::warning:
      return GTK_MESSAGE_WARNING;
    case MessageLevel::error:
      return GTK_MESSAGE_ERROR;
    case MessageLevel::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// The test hooks settle a shown dialog from outside: the press goes the way a click on its button would.
void report_shown(Pending& pending, int refuse_id) {
#ifdef QUELLARY_TEST_HOOKS
  // Held weakly, so a press after the dialog is gone does nothing. The lock also keeps the
  // function alive while it runs, because answering can free the Pending that owns it.
  std::weak_ptr<std::function<void(int)>> respond = pending.respond;
  pending.reply.shown([respond, accept_id = pending.accept_id, refuse_id](bool accept) {
    if (auto live = respond.lock()) (*live)(accept ? accept_id : refuse_id);
  });
#else
  (void)pending;
  (void)refuse_id;
#endif
}

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Only the stored id accepts. With yes_no, YES accepts, while NO and the delete event from
  // closing the window both cancel.
  pending->reply.answer(response == pending->accept_id ? DialogAnswer::accept() : DialogAnswer::cancelled());
  // Destroying the dialog lets go of `pending`.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(GtkWindow* parent, const MessageDialog& request, DialogReply reply) {
  // The message goes through "%s", so a percent sign in it is not read as a format directive.
  // DESTROY_WITH_PARENT ends the dialog along with its parent, which is the case ~Pending answers.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(request), GTK_BUTTONS_NONE, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  const auto [accept_id, refuse_id] = message_responses(request.buttons);
  // Where there are two buttons the refusing one is added first, as GTK packs them in the order
  // they are added. The ok case leaves cancel_label unused.
  switch (request.buttons) {
    case MessageButtons::ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), button_text(request.ok_label, "_OK").c_str(), accept_id);
      break;
    case MessageButtons::yes_no:
      gtk_dialog_add_button(GTK_DIALOG(dialog), button_text(request.cancel_label, "_No").c_str(), refuse_id);
      gtk_dialog_add_button(GTK_DIALOG(dialog), button_text(request.ok_label, "_Yes").c_str(), accept_id);
      break;
    case MessageButtons::ok_cancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), button_text(request.cancel_label, "_Cancel").c_str(),
                            refuse_id);
      gtk_dialog_add_button(GTK_DIALOG(dialog), button_text(request.ok_label, "_OK").c_str(), accept_id);
      break;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), accept_id);

  // The order matters: report_shown copies accept_id and respond, so both are set before it, and
  // it needs the Pending before release() empties the pointer.
  auto pending = std::make_unique<Pending>(std::move(reply));
  pending->accept_id = accept_id;
  // gtk_dialog_response emits the "response" signal, so a press ends in on_message_response like a
  // real click. The function holds a bare dialog pointer and is owned by the Pending, which goes
  // with the dialog.
  pending->respond = std::make_shared<std::function<void(int)>>(
      [dialog](int response) { gtk_dialog_response(GTK_DIALOG(dialog), response); });
  report_shown(*pending, refuse_id);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_message_response), pending.release(),
                        release_pending, GConnectFlags{});
  gtk_window_present(GTK_WINDOW(dialog));
}

// A new filter has a floating reference that the chooser takes over, so nothing is released here.
// Within one entry a file needs to match just one of the extensions.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& entry : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const auto& extension : entry.extensions) {
      gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The error_code form does not throw: a path that is missing or cannot be examined counts as no
// folder.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// An absolute path starts in its folder, at the file when one is named; a relative one names nothing to
// start at.
void start_open_at(GtkFileChooser* chooser, const std::optional<fs::path>& path) {
  if (!path || !path->is_absolute()) return;
  if (is_folder(*path)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  std::error_code error;
  // A file that no longer exists still gives a place to start: for a missing /data/old.wav the
  // chooser opens in /data. If that is no folder either, the chooser keeps its own starting place.
  if (fs::exists(*path, error)) {
    gtk_file_chooser_set_filename(chooser, path->c_str());
  } else if (is_folder(path->parent_path())) {
    gtk_file_chooser_set_current_folder(chooser, path->parent_path().c_str());
  }
}

// A bare name is proposed in the folder the chooser picks; a path also gives the folder.
void start_save_at(GtkFileChooser* chooser, const std::optional<fs::path>& path) {
  if (!path) return;
  // An existing folder gives the place but no name. Without this return, /data/takes would open
  // /data and propose "takes" as the file name.
  if (path->is_absolute() && is_folder(*path)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  if (path->is_absolute() && is_folder(path->parent_path())) {
    gtk_file_chooser_set_current_folder(chooser, path->parent_path().c_str());
  }
  // Only the last part is proposed, so "takes/a.wav" gives "a.wav". A path ending in a separator
  // has an empty last part and proposes nothing.
  const auto name = path->filename().string();
  if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
}

std::vector<fs::path> chosen_paths(GtkFileChooser* chooser) {
  std::vector<fs::path> paths;
  // The list and its strings belong to the caller. Each string is copied into a path before
  // g_slist_free_full frees both.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item; item = item->next)
    paths.emplace_back(static_cast<const char*>(item->data));
  g_slist_free_full(names, g_free);
  return paths;
}

void on_file_response(GtkNativeDialog* native, int response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  auto paths =
      response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(native)) : std::vector<fs::path>{};
  // Accepting without a usable path counts as a cancel, so chose() is not given an empty list
  // here.
  pending->reply.answer(paths.empty() ? DialogAnswer::cancelled() : DialogAnswer::chose(std::move(paths)));
  // The chooser was kept alive for its response only; letting go of it lets go of `pending`.
  g_object_unref(native);
}

void show_file_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                       const char* accept_label, DialogReply reply,
                       const std::function<void(GtkFileChooser*)>& configure) {
  // Owned by itself until its response.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent, action, accept_label, "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // Runs before this function returns, which is why the callers' lambdas may capture the request
  // by reference.
  configure(GTK_FILE_CHOOSER(native));

  auto pending = std::make_unique<Pending>(std::move(reply));
  // A native chooser has no call that makes it respond: it is hidden and its response handled as the
  // toolkit would.
  pending->respond = std::make_shared<std::function<void(int)>>([native, held = pending.get()](int response) {
    // Hiding comes before the handler, because the handler gives up the reference that keeps the
    // chooser alive. `held` must not be touched after that call, as the Pending may be gone with
    // it.
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
    on_file_response(GTK_NATIVE_DIALOG(native), response, held);
  });
  report_shown(*pending, GTK_RESPONSE_CANCEL);
  g_signal_connect_data(native, "response", G_CALLBACK(on_file_response), pending.release(), release_pending,
                        GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void show_open(GtkWindow* parent, const OpenDialog& request, DialogReply reply) {
  const auto action =
      request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = request.title;
  // The folder choice wins over `multiple` for the title, although several folders can still be
  // selected when both are set.
  if (title.empty())
    title = request.directory ? "Select Folder" : request.multiple ? "Open Files" : "Open File";
  show_file_chooser(parent, action, title, request.directory ? "_Select" : "_Open", std::move(reply),
                    [&request](GtkFileChooser* chooser) {
                      gtk_file_chooser_set_select_multiple(chooser, request.multiple);
                      // The answer is made of file system paths, which a remote location may not
                      // have.
                      gtk_file_chooser_set_local_only(chooser, TRUE);
                      add_filters(chooser, request.filters);
                      start_open_at(chooser, request.default_path);
                    });
}

void show_save(GtkWindow* parent, const SaveDialog& request, DialogReply reply) {
  const std::string title = request.title.empty() ? "Save File" : request.title;
  show_file_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, title, "_Save", std::move(reply),
                    [&request](GtkFileChooser* chooser) {
                      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                      gtk_file_chooser_set_local_only(chooser, TRUE);
                      add_filters(chooser, request.filters);
                      start_save_at(chooser, request.default_path);
                    });
}

}  // namespace

std::string extension_pattern(std::string_view extension) {
  // Caught ahead of the loop, which would turn it into "*.[*]", a pattern for names ending in a
  // literal asterisk.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    // isalpha needs a non-negative value, and plain char may be signed. The 0x80 limit keeps the
    // bytes of a multi-byte UTF-8 character out of the brackets, so they are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte) && byte < 0x80) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[') {
      // Taken as the character itself, not as a wildcard.
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else if (c == '\\') {
      // A backslash is the escape character in a glob, so it is doubled to stand for itself.
      pattern += "\\\\";
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void show_dialog(GtkWindow* parent, const DialogRequest& request, DialogReply reply) {
  std::visit(
      [&](const auto& dialog) {
        using Kind = std::decay_t<decltype(dialog)>;
        // Just one branch is compiled for each request type, so `reply` is moved once. A type
        // added to the variant would fall into the last branch, which treats it as a save dialog.
        if constexpr (std::is_same_v<Kind, MessageDialog>) {
          show_message(parent, dialog, std::move(reply));
        } else if constexpr (std::is_same_v<Kind, OpenDialog>) {
          show_open(parent, dialog, std::move(reply));
        } else {
          show_save(parent, dialog, std::move(reply));
        }
      },
      request);
}

}  // namespace fw::gtk
