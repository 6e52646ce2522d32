/*
 * Turns the named arguments of a dialog call into the request for a message, open or save dialog.
 * The three public functions wrap the call in a CallArgs, read the keys in a fixed order and
 * return the first error they meet, so a call with two bad keys is told about one. The helpers
 * above them convert the keys that need more than a plain string or flag.
 */
#include "framework/plugins/dialog/dialog_arguments.h"

#include <optional>
#include <string>
#include <vector>

#include "framework/call_args.h"
#include "framework/json.h"

namespace fw::plugins::dialogs {
namespace {

// The result has two layers: the outer one fails on a bad value, the inner one is empty when no
// kind was given, which leaves the default to whoever takes the request. The match is exact, so
// "Info" is refused.
Result<std::optional<MessageLevel>> level_of(const CallArgs& args) {
  auto kind = args.optional_string("kind");
  if (!kind) return make_error(kind.error());
  if (!*kind) return std::optional<MessageLevel>();
  if (**kind == "info") return std::optional(MessageLevel::info);
  if (**kind == "warning") return std::optional(MessageLevel::warning);
  if (**kind == "error") return std::optional(MessageLevel::error);
  return make_error(
      args.invalid("kind", "expected \"info\", \"warning\" or \"error\", got \"" + **kind + "\""));
}

Result<std::optional<std::filesystem::path>> default_path_of(const CallArgs& args) {
  auto text = args.optional_string("defaultPath");
  if (!text) return make_error(text.error());
  if (!*text) return std::optional<std::filesystem::path>();
  // The toolkit would stop reading at a NUL and start somewhere else than asked.
  if ((*text)->find('\0') != std::string::npos)
    return make_error(args.invalid("defaultPath", "the path holds a NUL character"));
  // An empty text counts as no starting place, just like a missing key.
  if ((*text)->empty()) return std::optional<std::filesystem::path>();
  return std::optional(std::filesystem::path(**text));
}

Result<std::vector<FileFilter>> filters_of(const CallArgs& args) {
  constexpr std::string_view expected = "a sequence of filters {name, extensions}";
  const Json* value = args.find("filters");
  std::vector<FileFilter> filters;
  // A missing key and an explicit null both mean no filters, which is not an error.
  if (!value || value->is_null()) return filters;
  if (!value->is_array()) return args.wrong_type("filters", expected, *value);
  // One bad entry refuses the whole list, so no filter is dropped silently. For example, [{"name":
  // "Images", "extensions": ["png", "jpg"]}] gives one filter with two extensions. An empty
  // extensions list is accepted.
  for (const auto& entry : *value) {
    if (!entry.is_object()) return args.wrong_type("filters", expected, entry);
    auto name = entry.find("name");
    auto extensions = entry.find("extensions");
    if (name == entry.end() || !name->is_string()) {
      return make_error(args.invalid("filters", "every filter needs a name that is a string"));
    }
    if (extensions == entry.end() || !extensions->is_array()) {
      return make_error(args.invalid("filters", "every filter needs extensions, a sequence of strings"));
    }
    FileFilter filter{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      if (!extension.is_string())
        return make_error(args.invalid("filters", "every extension must be a string"));
      // Extensions are kept as written: ".png" keeps its dot.
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

// The message is the one key that must be present. The buttons come from the caller, not from the
// page.
Result<MessageDialog> message_dialog(const CommandCall& call, MessageButtons buttons) {
  const CallArgs args(call);
  auto message = args.string("message");
  if (!message) return make_error(message.error());
  auto title = args.optional_string("title");
  if (!title) return make_error(title.error());
  auto level = level_of(args);
  if (!level) return make_error(level.error());
  auto ok_label = args.optional_string("okLabel");
  if (!ok_label) return make_error(ok_label.error());
  std::optional<std::string> cancel_label;
  // A lone OK button has nothing to cancel; its key is not read.
  if (buttons != MessageButtons::ok) {
    auto label = args.optional_string("cancelLabel");
    if (!label) return make_error(label.error());
    cancel_label = std::move(*label);
  }
  // An absent title becomes an empty string, which DialogPlugin::titled takes as the sign to fill
  // in the product name.
  return MessageDialog{title->value_or(""),  std::move(*message),    *level, buttons,
                       std::move(*ok_label), std::move(cancel_label)};
}

// Open and save dialogs share their title, starting place and filters.
Result<SaveDialog> save_dialog(const CommandCall& call) {
  const CallArgs args(call);
  auto title = args.optional_string("title");
  if (!title) return make_error(title.error());
  auto default_path = default_path_of(args);
  if (!default_path) return make_error(default_path.error());
  auto filters = filters_of(args);
  if (!filters) return make_error(filters.error());
  return SaveDialog{title->value_or(""), std::move(*default_path), std::move(*filters)};
}

// Reads the shared keys through save_dialog, so a bad title, defaultPath or filters is reported
// before a bad flag.
Result<OpenDialog> open_dialog(const CommandCall& call) {
  auto common = save_dialog(call);
  if (!common) return make_error(common.error());
  const CallArgs args(call);
  auto multiple = args.flag("multiple");
  if (!multiple) return make_error(multiple.error());
  auto directory = args.flag("directory");
  if (!directory) return make_error(directory.error());
  return OpenDialog{std::move(common->title), std::move(common->default_path), std::move(common->filters),
                    *multiple, *directory};
}

}  // namespace fw::plugins::dialogs
