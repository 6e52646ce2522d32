#pragma once

#include <string>
#include <system_error>

namespace quellary::platform {

// The text of an operating-system failure, as every error message of the native host renders it: the system's
// message, " (os error ", the error number and ")", for example "No such file or directory (os error 2)".
//
// The message is the C library's English text (the "C" locale), whatever locale the process runs in: the
// error texts are plain English, and GTK switches the process to the user's locale.
std::string os_error_text(int errnum);

// The same for an error code. Codes of the system or the generic category carry an errno value and render as
// above; a code of any other category renders its own message with its value in the same form.
std::string os_error_text(const std::error_code& ec);

// The text for the calling thread's current errno. Read errno before anything else can change it.
std::string last_os_error_text();

}  // namespace quellary::platform
