#include "framework/plugins/dialog/dialog_plugin.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/guarded.h"
#include "framework/plugins/dialog/dialog_arguments.h"
#include "framework/plugins/dialog/dialog_page_script.h"
#include "framework/plugins/dialog/dialog_script.h"
#include "framework/plugins/standard_plugins.h"

namespace fw::plugins {
namespace {

// The dialogs on screen that can be settled from outside their toolkit, by the order they were asked for.
class ShownDialogs {
 public:
  using Press = std::function<void(bool accept)>;

  std::uint64_t next_id() { return ++*last_id_.lock(); }
  void add(std::uint64_t id, Press press) { (*presses_.lock())[id] = std::move(press); }
  void remove(std::uint64_t id) { presses_.lock()->erase(id); }

  // The newest one's press, taken out so that a second press goes to the one shown before it.
  std::optional<Press> take_newest() {
    auto presses = presses_.lock();
    if (presses->empty()) return std::nullopt;
    auto newest = std::prev(presses->end());
    Press press = std::move(newest->second);
    presses->erase(newest);
    return press;
  }

 private:
  Guarded<std::uint64_t> last_id_;
  Guarded<std::map<std::uint64_t, Press>> presses_;
};

// What a command's answer is made of, once the user closed its dialog.
enum class Answer { nothing, accepted, one_path, paths };

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  std::vector<std::string> page_scripts() const override {
    return {std::string(dialogs::dialog_page_script())};
  }

  bool handle(std::string_view command, Invoke& invoke) override {
    if (command == "message") {
      show(command, invoke, titled(invoke, dialogs::message_dialog(invoke.call, MessageButtons::ok)),
           Answer::nothing);
    } else if (command == "ask") {
      show(command, invoke, titled(invoke, dialogs::message_dialog(invoke.call, MessageButtons::yes_no)),
           Answer::accepted);
    } else if (command == "confirm") {
      show(command, invoke, titled(invoke, dialogs::message_dialog(invoke.call, MessageButtons::ok_cancel)),
           Answer::accepted);
    } else if (command == "open") {
      auto request = dialogs::open_dialog(invoke.call);
      const bool multiple = request && request->multiple;
      show(command, invoke, std::move(request), multiple ? Answer::paths : Answer::one_path);
    } else if (command == "save") {
      show(command, invoke, dialogs::save_dialog(invoke.call), Answer::one_path);
    } else {
      return false;
    }
    return true;
  }

  Status press_newest(const AppHandle& app, bool accept) {
    auto press = shown_->take_newest();
    if (!press) return make_error("No dialog is open");
    app.run_on_gui([press = std::move(*press), accept] { press(accept); });
    return {};
  }

  dialogs::DialogScript& script() { return *script_; }

 private:
  // A message dialog without a title of its own carries the program's name, as the desktop's would.
  static Result<MessageDialog> titled(const Invoke& invoke, Result<MessageDialog> request) {
    if (request && request->title.empty()) request->title = invoke.app.manifest().identity.product_name;
    return request;
  }

  template <class Request>
  void show(std::string_view command, Invoke& invoke, Result<Request> request, Answer shape) {
    if (!request) {
      invoke.responder.reject(request.error());
      return;
    }
    bool folders = false;
    if constexpr (std::is_same_v<Request, OpenDialog>) folders = request->directory;
    const auto id = shown_->next_id();
    DialogReply reply(
        [responder = invoke.responder, app = invoke.app, shown = shown_, id, shape,
         folders](Result<DialogAnswer> answer) {
          shown->remove(id);
          if (!answer) {
            responder.reject(answer.error());
            return;
          }
          responder.resolve(answer_value(app, *answer, shape, folders));
        },
        [shown = shown_, id](std::function<void(bool)> press) { shown->add(id, std::move(press)); });
    // A test's script stands in for the toolkit's dialog; the answer then goes the same way.
    if (auto scripted = script_->take(command, invoke.call)) {
      if (*scripted) {
        reply.answer(std::move(**scripted));
      } else {
        reply.fail(scripted->error());
      }
      return;
    }
    invoke.app.show_dialog(invoke.call.window_label, std::move(*request), std::move(reply));
  }

  // What the page receives. The user's choice is the permission to use a chosen path, so every one is
  // recorded before the page can act on it.
  static Json answer_value(const AppHandle& app, const DialogAnswer& answer, Answer shape, bool folders) {
    switch (shape) {
      case Answer::nothing:
        return Json();
      case Answer::accepted:
        return answer.accepted;
      case Answer::one_path:
      case Answer::paths:
        break;
    }
    if (!answer.accepted || answer.paths.empty()) return Json();
    for (const auto& path : answer.paths) {
      if (folders) {
        app.picked_paths().add_folder(path);
      } else {
        app.picked_paths().add_file(path);
      }
    }
    if (shape == Answer::one_path) return answer.paths.front().string();
    Json paths = Json::array();
    for (const auto& path : answer.paths) paths.push_back(path.string());
    return paths;
  }

  std::shared_ptr<ShownDialogs> shown_ = std::make_shared<ShownDialogs>();
  std::shared_ptr<dialogs::DialogScript> script_ = std::make_shared<dialogs::DialogScript>();
};

}  // namespace

std::unique_ptr<Plugin> dialog() { return std::make_unique<DialogPlugin>(); }

Status press_shown_dialog(const AppHandle& app, bool accept) {
  auto* plugin = dynamic_cast<DialogPlugin*>(app.plugin("dialog"));
  if (!plugin) return make_error("The dialog plugin is not registered");
  return plugin->press_newest(app, accept);
}

Result<dialogs::DialogScript*> dialog_script(const AppHandle& app) {
  auto* plugin = dynamic_cast<DialogPlugin*>(app.plugin("dialog"));
  if (!plugin) return make_error("The dialog plugin is not registered");
  return &plugin->script();
}

}  // namespace fw::plugins
