/*
 * Converts the members of a JSON argument object into C++ values, or into an error that names the
 * command and the key. The readers share one lookup, and check the JSON type before they convert.
 * The reader holds a view and a reference, so the command name and the JSON must outlive it.
 */
#include "shell/command_args.h"

#include "framework/command.h"

namespace quellary::shell {

const fw::Json* ArgReader::find(std::string_view key) const {
  // Arguments that are not an object count as having no keys, so a required read reports its key
  // as missing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

fw::Error ArgReader::missing(std::string_view key) const {
  return fw::make_error(fw::errors::missing_argument(command_, key));
}

fw::Error ArgReader::wrong_type(std::string_view key, std::string_view expected, const fw::Json& got) const {
  return fw::make_error(fw::errors::wrong_argument_type(command_, key, expected, fw::json_type_name(got)));
}

fw::Result<std::string> ArgReader::text(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return missing(key);
  // A key present with JSON null ends here as a wrong type, not as missing.
  if (!value->is_string()) return wrong_type(key, "a string", *value);
  return value->get<std::string>();
}

fw::Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  const auto* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return wrong_type(key, "a string or null", *value);
  return std::optional<std::string>(value->get<std::string>());
}

fw::Result<bool> ArgReader::boolean(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return missing(key);
  if (!value->is_boolean()) return wrong_type(key, "a boolean", *value);
  return value->get<bool>();
}

fw::Result<std::vector<std::uint8_t>> ArgReader::byte_array(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return missing(key);
  if (!value->is_array()) return wrong_type(key, "an array of bytes", *value);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  for (const auto& element : *value) {
    if (element.is_number_unsigned() || element.is_number_integer()) {
      auto n = element.get<std::int64_t>();
      // A value beyond int64_t has no faithful n, so anything above 255 becomes 256 and fails the
      // range check below. The error quotes the element itself: 300 is reported as 300, not 256.
      if (element.is_number_unsigned() && element.get<std::uint64_t>() > 255) n = 256;
      if (n < 0 || n > 255) {
        return fw::make_error(fw::errors::invalid_argument(
            command_, key, "invalid value: integer `" + element.dump() + "`, expected a byte from 0 to 255"));
      }
      bytes.push_back(static_cast<std::uint8_t>(n));
    } else {
      return wrong_type(key, "a byte from 0 to 255", element);
    }
  }
  return bytes;
}

}  // namespace quellary::shell
