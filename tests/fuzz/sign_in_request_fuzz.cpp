// The sign-in callback server's reading of a request: any bytes a local program sends to its port.
#include "fuzz_input.h"
#include "platform/text/utf8.h"
#include "shell/auth_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = quellary::platform::utf8_lossy(quellary::fuzz::as_text(data, size));
  if (auto query = quellary::shell::session_callback_query(text)) {
    // The query is a piece of the first line and carries the session.
    quellary::fuzz::require(query->find('\n') == std::string::npos);
    quellary::fuzz::require(query->find("session_token=") != std::string::npos);
    quellary::fuzz::require(text.find(*query) != std::string::npos);
  }
  return 0;
}
