#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fw::gtk {

// `bytes` random bytes from the kernel, as lowercase hexadecimal; nullopt when it gives none.
std::optional<std::string> random_token(std::size_t bytes = 16);

// Compares without stopping at the first difference, so that the time taken tells nothing of the token.
bool same_text(std::string_view a, std::string_view b);

}  // namespace fw::gtk
