#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace fw::scope {

struct GlobOptions {
  // Path mode: `*`, `?` and classes stay within one component, and `**` as a whole component matches any
  // number of components. Otherwise every wildcard matches any character, "/" included.
  bool path = false;
  // A component that begins with "." is matched only by a literal "." in the pattern, never by a wildcard,
  // so hidden files and folders are out of reach of patterns such as "$HOME/**". Path mode only.
  bool literal_leading_dot = false;
};

// A shell-style pattern: `*`, `?`, `[abc]`, `[a-z]`, `[!a]` (or `[^a]`), and `\` to take the next character
// literally. Matching is case-sensitive and byte-wise, and takes time proportional to the pattern's length
// times the text's, whatever the pattern: patterns and texts may come from outside.
class Glob {
 public:
  // Fails on an unclosed class, a trailing `\`, or (path mode) a `**` that is not a whole component.
  static Result<Glob> compile(std::string_view pattern, GlobOptions options = {});

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

  // A match under way: where the pattern may stand after the text fed so far. A text fed in pieces is
  // matched as it is whole, so texts that share a beginning (the paths below one folder) are matched from
  // that beginning's progress, each paying only for what follows it.
  class Progress {
   private:
    friend class Glob;
    std::vector<char> states_;
    bool component_start_ = true;  // nothing fed yet, or the last character was "/"
  };
  Progress start() const;
  void feed(Progress& progress, std::string_view more) const;
  bool accepts(const Progress& progress) const;

 private:
  enum class Kind { literal, any_char, star, any_depth, char_class };
  struct Token {
    explicit Token(Kind k, char c = 0) : kind(k), ch(c) {}
    Kind kind = Kind::literal;
    char ch = 0;
    bool negated = false;
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
    bool ends_component = false;  // any_depth followed by "/": it matches whole components with their "/"
  };

  Glob(std::string pattern, GlobOptions options, std::vector<Token> tokens);
  void close_over(std::vector<char>& states) const;
  bool wildcard_may_take(char c, bool component_start) const;
  bool class_admits(const Token& token, char c) const;

  std::string pattern_;
  GlobOptions options_;
  std::vector<Token> tokens_;
};

// The text with every glob character escaped, so that it matches itself literally.
std::string escape_glob(std::string_view text);

}  // namespace fw::scope
