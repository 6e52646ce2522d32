#pragma once

// The message and file dialogs that a backend shows for the program, and how their answers come back. Free of
// toolkit types: every backend reads the same requests and answers the same way.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/result.h"

namespace fw {

enum class MessageLevel { info, warning, error };

// One button that acknowledges, or a question with its two answers.
enum class MessageButtons { ok, yes_no, ok_cancel };

struct MessageDialog {
  std::string title;
  std::string message;
  // Absent: neutral, that is information, or a question when the dialog asks one.
  std::optional<MessageLevel> level;
  MessageButtons buttons = MessageButtons::ok;
  // The accepting and the refusing button's texts; absent: the toolkit's own for those buttons.
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

// A named choice of file types in a file dialog: extensions without their dot, matched regardless of case;
// "*" admits every file.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialog {
  std::string title;  // empty: the toolkit's own
  // A folder to start in, or a file to start at.
  std::optional<std::filesystem::path> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;  // folders are chosen instead of files
};

struct SaveDialog {
  std::string title;  // empty: the toolkit's own
  // A bare file name to propose, a folder to start in, or a path giving both.
  std::optional<std::filesystem::path> default_path;
  std::vector<FileFilter> filters;
};

using DialogRequest = std::variant<MessageDialog, OpenDialog, SaveDialog>;

// How the user closed a dialog.
struct DialogAnswer {
  // The accepting button (OK, Yes), or a file dialog's choice made.
  bool accepted = false;
  // What a file dialog's user chose: absolute paths, folders when folders were asked for.
  std::vector<std::filesystem::path> paths;

  static DialogAnswer cancelled() { return {}; }
  static DialogAnswer accept() { return {true, {}}; }
  static DialogAnswer chose(std::vector<std::filesystem::path> paths) { return {true, std::move(paths)}; }
};

// Answers one dialog exactly once, from whichever thread its toolkit answers on. Copies share the answer:
// the first one wins and later ones are ignored. A dialog whose last copy is dropped without an answer (its
// backend went away first) is answered with an error, so that its caller never waits forever.
class DialogReply {
 public:
  using Sink = std::function<void(Result<DialogAnswer>)>;
  // Given a way to settle the dialog as a press on its accepting (true) or refusing (false) button would;
  // call that on the GUI thread only. It outlives the dialog harmlessly: once answered, it does nothing.
  using ShownObserver = std::function<void(std::function<void(bool accept)> press)>;

  explicit DialogReply(Sink sink, ShownObserver on_shown = nullptr);

  void answer(DialogAnswer answer) const;
  void fail(std::string message) const;
  bool answered() const;

  // The backend reports that the dialog is on screen (builds with the test hooks only).
  void shown(std::function<void(bool accept)> press) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace fw
