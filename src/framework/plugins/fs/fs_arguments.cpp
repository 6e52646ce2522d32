#include "framework/plugins/fs/fs_arguments.h"

#include <climits>
#include <cstdint>

namespace fw::plugins::file_system {

Result<std::filesystem::path> FsArguments::path(std::string_view key) const {
  auto text = args_.string(key);
  if (!text) return Error{text.error()};
  // The system would stop reading the name at a NUL and reach another file than the one asked for.
  if (text->find('\0') != std::string::npos)
    return make_error(args_.invalid(key, "the path contains a NUL character"));
  // Nor does it take a longer path; judging one costs far more with every name it holds.
  if (text->size() >= PATH_MAX) {
    return make_error(args_.invalid(
        key, "the path is longer than the " + std::to_string(PATH_MAX - 1) + " bytes that the system takes"));
  }
  std::filesystem::path path(*text);
  if (!path.is_absolute())
    return make_error(args_.invalid(key, "the path must be absolute, got \"" + *text + "\""));
  return path;
}

Result<bool> FsArguments::option(std::string_view key, bool fallback) const {
  const Json* options = args_.find("options");
  if (!options || options->is_null()) return fallback;
  if (!options->is_object()) return args_.wrong_type("options", "an object", *options);
  auto value = options->find(key);
  if (value == options->end() || value->is_null()) return fallback;
  const std::string qualified = "options." + std::string(key);
  if (!value->is_boolean()) return args_.wrong_type(qualified, "a boolean", *value);
  return value->get<bool>();
}

Result<std::shared_ptr<const CallBody>> FsArguments::bytes_to_write() const {
  if (call_.body) return call_.body;
  const Json* data = args_.find("data");
  if (!data) return Error{errors::missing_argument(call_.name, "data")};
  if (!data->is_array()) return args_.wrong_type("data", "an array of bytes", *data);
  std::string bytes;
  bytes.reserve(data->size());
  for (std::size_t i = 0; i < data->size(); ++i) {
    const Json& element = (*data)[i];
    const bool is_byte = (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
                         (element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
                          element.get<std::int64_t>() <= 255);
    if (!is_byte) {
      return make_error(args_.invalid("data", "element " + std::to_string(i) + " is " + element.dump() +
                                                  ", expected a byte from 0 to 255"));
    }
    bytes.push_back(static_cast<char>(element.get<std::uint8_t>()));
  }
  return body_of(std::move(bytes));
}

Result<std::shared_ptr<const CallBody>> FsArguments::text_to_write() const {
  if (call_.body) return call_.body;
  auto data = args_.string("data");
  if (!data) return Error{data.error()};
  return body_of(std::move(*data));
}

}  // namespace fw::plugins::file_system
