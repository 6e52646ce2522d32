#include "framework/plugins/fs/fs_arguments.h"

#include <cstdint>

namespace fw::plugins::file_system {

const Json* FsArguments::find(const Json& object, std::string_view key) const {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Error FsArguments::missing(std::string_view key) const {
  return make_error(errors::missing_argument(call_.name, key));
}

Error FsArguments::wrong_type(std::string_view key, std::string_view expected, const Json& got) const {
  return make_error(errors::wrong_argument_type(call_.name, key, expected, json_type_name(got)));
}

Error FsArguments::invalid(std::string_view key, std::string_view reason) const {
  return make_error(errors::invalid_argument(call_.name, key, reason));
}

Result<std::filesystem::path> FsArguments::path(std::string_view key) const {
  const Json* value = find(call_.args, key);
  if (!value) return missing(key);
  if (!value->is_string()) return wrong_type(key, "a string", *value);
  const auto& text = value->get_ref<const std::string&>();
  // The system would stop reading the name at a NUL and reach another file than the one asked for.
  if (text.find('\0') != std::string::npos) return invalid(key, "the path contains a NUL character");
  std::filesystem::path path(text);
  if (!path.is_absolute()) return invalid(key, "the path must be absolute, got \"" + text + "\"");
  return path;
}

Result<bool> FsArguments::option(std::string_view key, bool fallback) const {
  const Json* options = find(call_.args, "options");
  if (!options || options->is_null()) return fallback;
  if (!options->is_object()) return wrong_type("options", "an object", *options);
  const Json* value = find(*options, key);
  if (!value || value->is_null()) return fallback;
  const std::string qualified = "options." + std::string(key);
  if (!value->is_boolean()) return wrong_type(qualified, "a boolean", *value);
  return value->get<bool>();
}

Result<std::shared_ptr<const std::string>> FsArguments::bytes_to_write() const {
  if (call_.body) return call_.body;
  const Json* data = find(call_.args, "data");
  if (!data) return missing("data");
  if (!data->is_array()) return wrong_type("data", "an array of bytes", *data);
  std::string bytes;
  bytes.reserve(data->size());
  for (std::size_t i = 0; i < data->size(); ++i) {
    const Json& element = (*data)[i];
    const bool is_byte = (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
                         (element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
                          element.get<std::int64_t>() <= 255);
    if (!is_byte) {
      return invalid("data", "element " + std::to_string(i) + " is " + element.dump() +
                                 ", expected a byte from 0 to 255");
    }
    bytes.push_back(static_cast<char>(element.get<std::uint8_t>()));
  }
  return std::make_shared<const std::string>(std::move(bytes));
}

Result<std::shared_ptr<const std::string>> FsArguments::text_to_write() const {
  if (call_.body) return call_.body;
  const Json* data = find(call_.args, "data");
  if (!data) return missing("data");
  if (!data->is_string()) return wrong_type("data", "a string", *data);
  return std::make_shared<const std::string>(data->get<std::string>());
}

}  // namespace fw::plugins::file_system
