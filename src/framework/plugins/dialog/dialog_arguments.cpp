#include "framework/plugins/dialog/dialog_arguments.h"

#include <optional>
#include <string>
#include <vector>

#include "framework/json.h"

namespace fw::plugins::dialogs {
namespace {

// Reads the arguments of one call; absent and null optional arguments are alike.
class Arguments {
 public:
  explicit Arguments(const CommandCall& call) : call_(call) {}

  Result<std::string> string(std::string_view key) const {
    const Json* value = find(key);
    if (!value) return make_error(errors::missing_argument(call_.name, key));
    if (!value->is_string()) return wrong_type(key, "a string", *value);
    return value->get<std::string>();
  }

  Result<std::optional<std::string>> optional_string(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return wrong_type(key, "a string", *value);
    return std::optional(value->get<std::string>());
  }

  Result<bool> flag(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return false;
    if (!value->is_boolean()) return wrong_type(key, "a boolean", *value);
    return value->get<bool>();
  }

  Result<std::optional<MessageLevel>> level() const {
    auto kind = optional_string("kind");
    if (!kind) return make_error(kind.error());
    if (!*kind) return std::optional<MessageLevel>();
    if (**kind == "info") return std::optional(MessageLevel::info);
    if (**kind == "warning") return std::optional(MessageLevel::warning);
    if (**kind == "error") return std::optional(MessageLevel::error);
    return invalid("kind", "expected \"info\", \"warning\" or \"error\", got \"" + **kind + "\"");
  }

  Result<std::optional<std::filesystem::path>> default_path() const {
    auto text = optional_string("defaultPath");
    if (!text) return make_error(text.error());
    if (!*text) return std::optional<std::filesystem::path>();
    // The toolkit would stop reading at a NUL and start somewhere else than asked.
    if ((*text)->find('\0') != std::string::npos)
      return invalid("defaultPath", "the path holds a NUL character");
    if ((*text)->empty()) return std::optional<std::filesystem::path>();
    return std::optional(std::filesystem::path(**text));
  }

  Result<std::vector<FileFilter>> filters() const {
    constexpr std::string_view expected = "a sequence of filters {name, extensions}";
    const Json* value = find("filters");
    std::vector<FileFilter> filters;
    if (!value || value->is_null()) return filters;
    if (!value->is_array()) return wrong_type("filters", expected, *value);
    for (const auto& entry : *value) {
      if (!entry.is_object()) return wrong_type("filters", expected, entry);
      auto name = entry.find("name");
      auto extensions = entry.find("extensions");
      if (name == entry.end() || !name->is_string()) {
        return invalid("filters", "every filter needs a name that is a string");
      }
      if (extensions == entry.end() || !extensions->is_array()) {
        return invalid("filters", "every filter needs extensions, a sequence of strings");
      }
      FileFilter filter{name->get<std::string>(), {}};
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) return invalid("filters", "every extension must be a string");
        filter.extensions.push_back(extension.get<std::string>());
      }
      filters.push_back(std::move(filter));
    }
    return filters;
  }

 private:
  const Json* find(std::string_view key) const {
    if (!call_.args.is_object()) return nullptr;
    auto it = call_.args.find(key);
    return it == call_.args.end() ? nullptr : &*it;
  }

  Error wrong_type(std::string_view key, std::string_view expected, const Json& got) const {
    return make_error(errors::wrong_argument_type(call_.name, key, expected, json_type_name(got)));
  }

  Error invalid(std::string_view key, const std::string& reason) const {
    return make_error(errors::invalid_argument(call_.name, key, reason));
  }

  const CommandCall& call_;
};

}  // namespace

Result<MessageDialog> message_dialog(const CommandCall& call, MessageButtons buttons) {
  const Arguments args(call);
  auto message = args.string("message");
  if (!message) return make_error(message.error());
  auto title = args.optional_string("title");
  if (!title) return make_error(title.error());
  auto level = args.level();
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
  return MessageDialog{title->value_or(""),  std::move(*message),    *level, buttons,
                       std::move(*ok_label), std::move(cancel_label)};
}

Result<OpenDialog> open_dialog(const CommandCall& call) {
  const Arguments args(call);
  auto title = args.optional_string("title");
  if (!title) return make_error(title.error());
  auto default_path = args.default_path();
  if (!default_path) return make_error(default_path.error());
  auto filters = args.filters();
  if (!filters) return make_error(filters.error());
  auto multiple = args.flag("multiple");
  if (!multiple) return make_error(multiple.error());
  auto directory = args.flag("directory");
  if (!directory) return make_error(directory.error());
  return OpenDialog{title->value_or(""), std::move(*default_path), std::move(*filters), *multiple,
                    *directory};
}

Result<SaveDialog> save_dialog(const CommandCall& call) {
  const Arguments args(call);
  auto title = args.optional_string("title");
  if (!title) return make_error(title.error());
  auto default_path = args.default_path();
  if (!default_path) return make_error(default_path.error());
  auto filters = args.filters();
  if (!filters) return make_error(filters.error());
  return SaveDialog{title->value_or(""), std::move(*default_path), std::move(*filters)};
}

}  // namespace fw::plugins::dialogs
