#include "framework/scope/glob.h"

#include <utility>

namespace fw::scope {

Result<Glob> Glob::compile(std::string_view pattern, GlobOptions options) {
  std::vector<Token> tokens;
  const std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n;) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 == n) return make_error("The pattern " + std::string(pattern) + " ends with an escape");
      tokens.push_back(Token{Kind::literal, pattern[i + 1]});
      i += 2;
    } else if (c == '*') {
      const bool doubled = i + 1 < n && pattern[i + 1] == '*';
      if (doubled && options.path) {
        const bool starts_component = i == 0 || pattern[i - 1] == '/';
        const bool ends_pattern = i + 2 == n;
        if (!starts_component || !(ends_pattern || pattern[i + 2] == '/'))
          return make_error("In the pattern " + std::string(pattern) +
                            " `**` must be a whole path component");
        Token token{Kind::any_depth};
        token.ends_component = !ends_pattern;
        tokens.push_back(std::move(token));
        i += ends_pattern ? 2 : 3;
        continue;
      }
      // Outside path mode a run of stars is one star.
      if (tokens.empty() || tokens.back().kind != Kind::star) tokens.push_back(Token{Kind::star});
      i += doubled ? 2 : 1;
    } else if (c == '?') {
      tokens.push_back(Token{Kind::any_char});
      ++i;
    } else if (c == '[') {
      Token token{Kind::char_class};
      std::size_t j = i + 1;
      if (j < n && (pattern[j] == '!' || pattern[j] == '^')) {
        token.negated = true;
        ++j;
      }
      bool closed = false;
      for (bool first = true; j < n; first = false) {
        if (pattern[j] == ']' && !first) {
          closed = true;
          ++j;
          break;
        }
        if (pattern[j] == '\\' && j + 1 < n) ++j;
        const auto low = static_cast<unsigned char>(pattern[j]);
        if (j + 2 < n && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          token.ranges.emplace_back(low, static_cast<unsigned char>(pattern[j + 2]));
          j += 3;
        } else {
          token.ranges.emplace_back(low, low);
          ++j;
        }
      }
      if (!closed) return make_error("The pattern " + std::string(pattern) + " has an unclosed `[`");
      tokens.push_back(std::move(token));
      i = j;
    } else {
      tokens.push_back(Token{Kind::literal, c});
      ++i;
    }
  }
  return Glob(std::string(pattern), options, std::move(tokens));
}

Glob::Glob(std::string pattern, GlobOptions options, std::vector<Token> tokens)
    : pattern_(std::move(pattern)), options_(options), tokens_(std::move(tokens)) {}

bool Glob::matches(std::string_view text) const { return match_from(0, text, 0); }

bool Glob::wildcard_may_take(std::string_view text, std::size_t at) const {
  if (at >= text.size()) return false;
  if (!options_.path) return true;
  if (text[at] == '/') return false;
  const bool component_start = at == 0 || text[at - 1] == '/';
  return !(options_.literal_leading_dot && component_start && text[at] == '.');
}

bool Glob::class_admits(const Token& token, char c) const {
  const auto byte = static_cast<unsigned char>(c);
  bool inside = false;
  for (const auto& [low, high] : token.ranges) inside = inside || (low <= byte && byte <= high);
  return inside != token.negated;
}

bool Glob::match_from(std::size_t t, std::string_view text, std::size_t at) const {
  if (t == tokens_.size()) return at == text.size();
  const Token& token = tokens_[t];
  switch (token.kind) {
    case Kind::literal:
      return at < text.size() && text[at] == token.ch && match_from(t + 1, text, at + 1);
    case Kind::any_char:
      return wildcard_may_take(text, at) && match_from(t + 1, text, at + 1);
    case Kind::char_class:
      return wildcard_may_take(text, at) && class_admits(token, text[at]) && match_from(t + 1, text, at + 1);
    case Kind::star:
      for (std::size_t k = at;; ++k) {
        if (match_from(t + 1, text, k)) return true;
        if (!wildcard_may_take(text, k)) return false;
      }
    case Kind::any_depth:
      if (!token.ends_component) {
        // The last component: everything that is left, at any depth.
        if (!options_.literal_leading_dot) return true;
        for (std::size_t k = at; k < text.size(); ++k) {
          if (text[k] == '.' && (k == at || text[k - 1] == '/')) return false;
        }
        return true;
      }
      // "**/": none or more whole components, each with its "/".
      for (std::size_t k = at;;) {
        if (match_from(t + 1, text, k)) return true;
        if (k >= text.size() || (options_.literal_leading_dot && text[k] == '.')) return false;
        const auto slash = text.find('/', k);
        if (slash == std::string_view::npos || slash == k) return false;
        k = slash + 1;
      }
  }
  return false;
}

std::string escape_glob(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace fw::scope
