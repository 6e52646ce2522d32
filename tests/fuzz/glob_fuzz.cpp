// Glob patterns and the texts matched against them: a pattern, a NUL, the text; the first byte picks the
// options. Matching must finish in time proportional to pattern times text whatever the two hold, and give
// the same answer however the text is fed.
#include "framework/scope/glob.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fw::scope::GlobOptions options{.path = (data[0] & 1) != 0, .literal_leading_dot = (data[0] & 2) != 0};
  const auto input = quellary::fuzz::parts(quellary::fuzz::as_text(data + 1, size - 1), 2);
  if (auto glob = fw::scope::Glob::compile(input[0], options)) {
    const bool whole = glob->matches(input[1]);
    // Fed in two pieces, split anywhere, the text matches as it does whole.
    const std::string_view text = input[1];
    const std::size_t split = input[0].size() % (text.size() + 1);
    auto progress = glob->start();
    glob->feed(progress, text.substr(0, split));
    glob->feed(progress, text.substr(split));
    quellary::fuzz::require(glob->accepts(progress) == whole);
  }

  // Any text, escaped, is a pattern that matches that text and nothing longer. In path mode a hidden
  // component stays out of reach of wildcards only, so an escaped one still matches itself.
  auto literal = fw::scope::Glob::compile(fw::scope::escape_glob(input[1]), {});
  quellary::fuzz::require(literal.ok());
  quellary::fuzz::require(literal->matches(input[1]));
  quellary::fuzz::require(!literal->matches(std::string(input[1]) + "x"));
  return 0;
}
