/*
 * Turns a call's JSON arguments into checked C++ values, or into a rejection that names the
 * command and the key. The typed getters look the key up with find and test the JSON type before
 * converting. For string, strings and number an absent key is missing and a null is a wrong type,
 * while optional_string and flag accept both. The object holds a reference to the call, which must
 * outlive it.
 */
#include "framework/call_args.h"

#include <cmath>

namespace fw {

// The pointer leads into the call's own arguments, so it must not be kept beyond the call or
// across a change to them.
const Json* CallArgs::find(std::string_view key) const {
  if (!call_.args.is_object()) return nullptr;
  auto it = call_.args.find(key);
  return it == call_.args.end() ? nullptr : &*it;
}

Error CallArgs::wrong_type(std::string_view key, std::string_view expected, const Json& got) const {
  return make_error(errors::wrong_argument_type(call_.name, key, expected, json_type_name(got)));
}

std::string CallArgs::invalid(std::string_view key, std::string_view reason) const {
  return errors::invalid_argument(call_.name, key, reason);
}

Result<std::string> CallArgs::string(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return make_error(errors::missing_argument(call_.name, key));
  if (!value->is_string()) return wrong_type(key, "a string", *value);
  return value->get<std::string>();
}

Result<std::optional<std::string>> CallArgs::optional_string(std::string_view key) const {
  const Json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return wrong_type(key, "a string", *value);
  return std::optional(value->get<std::string>());
}

Result<bool> CallArgs::flag(std::string_view key) const {
  const Json* value = find(key);
  if (!value || value->is_null()) return false;
  if (!value->is_boolean()) return wrong_type(key, "a boolean", *value);
  return value->get<bool>();
}

Result<std::vector<std::string>> CallArgs::strings(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return make_error(errors::missing_argument(call_.name, key));
  if (!value->is_array()) return wrong_type(key, "a sequence of strings", *value);
  std::vector<std::string> texts;
  for (const auto& item : *value) {
    // The item is reported, not the array: for ["a", 3] the text says "invalid type: number,
    // expected a sequence of strings". An empty array passes and gives an empty vector.
    if (!item.is_string()) return wrong_type(key, "a sequence of strings", item);
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<double> CallArgs::number(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return make_error(errors::missing_argument(call_.name, key));
  if (!value->is_number()) return wrong_type(key, "a number", *value);
  const double number = value->get<double>();
  if (!std::isfinite(number)) return make_error(invalid(key, "the number must be finite"));
  return number;
}

Result<Json> CallArgs::value(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return make_error(errors::missing_argument(call_.name, key));
  return *value;
}

Result<std::string> CallArgs::target_window() const {
  auto label = optional_string("label");
  if (!label) return make_error(label.error());
  // Only an absent or null label falls back to the calling window; an empty text is kept as a
  // label.
  return label->value_or(call_.window_label);
}

Result<WindowHandle> target_window_handle(const Invoke& invoke, std::string_view not_found) {
  auto label = CallArgs(invoke.call).target_window();
  // A label of the wrong type keeps its own argument error; not_found is for a label that names no
  // window.
  if (!label) return Error{label.error()};
  auto window = invoke.app.get_window(*label);
  if (!window) return make_error(std::string(not_found));
  return *window;
}

}  // namespace fw
