#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/command.h"
#include "framework/json.h"
#include "framework/result.h"

namespace fw {

// The named arguments of one call. Every failure is the framework's argument error for that call, ready to
// be the call's rejection.
class CallArgs {
 public:
  explicit CallArgs(const CommandCall& call) : call_(call) {}

  Result<std::string> string(std::string_view key) const;
  // Absent or null: nullopt.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // JSON true or false; absent or null: false.
  Result<bool> flag(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  // The argument itself, which must be present (null counts as present).
  Result<Json> value(std::string_view key) const;

  // The window a window command acts on: the one named by `label`, else the calling window.
  Result<std::string> target_window() const;

  // The argument as the page sent it, or nullptr when absent.
  const Json* find(std::string_view key) const;

  // A rejection text for an argument that has the right type but not an acceptable value.
  std::string invalid(std::string_view key, std::string_view reason) const;
  // The rejection for an argument (or an item of one) of the wrong JSON type.
  Error wrong_type(std::string_view key, std::string_view expected, const Json& got) const;

 private:
  const CommandCall& call_;
};

// The window that a window or web-view command acts on (see CallArgs::target_window); a window that is not
// there is refused with `not_found`.
Result<WindowHandle> target_window_handle(const Invoke& invoke, std::string_view not_found);

}  // namespace fw
