#include "platform/os/os_error.h"

#include <locale.h>
#include <string.h>

#include <cerrno>

namespace quellary::platform {
namespace {

// The "C" locale, made once. newlocale can only fail for want of memory; the fallback below covers that.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

std::string system_message(int errnum) {
  if (locale_t locale = c_locale(); locale != static_cast<locale_t>(0)) {
    // glibc keeps the text of an unknown number in a thread-local buffer, so this is safe on any thread.
    if (const char* text = strerror_l(errnum, locale)) return text;
  }
  return std::generic_category().message(errnum);
}

}  // namespace

std::string os_error_text(int errnum) {
  return system_message(errnum) + " (os error " + std::to_string(errnum) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  const auto& category = ec.category();
  if (category == std::system_category() || category == std::generic_category()) {
    return os_error_text(ec.value());
  }
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace quellary::platform
