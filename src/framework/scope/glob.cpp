#include "framework/scope/glob.h"

#include <algorithm>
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

// The pattern runs as a set of positions moved forward together over the text, one character at a time, so
// no input can make the matcher retry a choice: state 2t is "at token t", state 2t+1 is "inside a component
// that a `**/` at token t is taking".
bool Glob::matches(std::string_view text) const {
  Progress progress = start();
  feed(progress, text);
  return accepts(progress);
}

Glob::Progress Glob::start() const {
  Progress progress;
  progress.states_.assign(2 * (tokens_.size() + 1), 0);
  progress.states_[0] = 1;
  close_over(progress.states_);
  return progress;
}

void Glob::feed(Progress& progress, std::string_view more) const {
  std::vector<char>& states = progress.states_;
  // Nothing can match any more: no text that follows changes that.
  if (std::find(states.begin(), states.end(), 1) == states.end()) return;
  const std::size_t n = tokens_.size();
  std::vector<char> next(states.size(), 0);
  for (const char c : more) {
    const bool component_start = progress.component_start_;
    const bool may_take = wildcard_may_take(c, component_start);
    progress.component_start_ = c == '/';
    std::fill(next.begin(), next.end(), 0);
    for (std::size_t t = 0; t < n; ++t) {
      const Token& token = tokens_[t];
      if (states[2 * t + 1]) {
        // Within a component of a `**/`: its "/" ends it, and the next may begin.
        next[c == '/' ? 2 * t : 2 * t + 1] = 1;
      }
      if (!states[2 * t]) continue;
      switch (token.kind) {
        case Kind::literal:
          if (c == token.ch) next[2 * (t + 1)] = 1;
          break;
        case Kind::any_char:
          if (may_take) next[2 * (t + 1)] = 1;
          break;
        case Kind::char_class:
          if (may_take && class_admits(token, c)) next[2 * (t + 1)] = 1;
          break;
        case Kind::star:
          if (may_take) next[2 * t] = 1;
          break;
        case Kind::any_depth:
          if (!token.ends_component) {
            // The last component: everything that is left, at any depth, but no hidden component.
            if (!(options_.literal_leading_dot && component_start && c == '.')) next[2 * t] = 1;
          } else if (c != '/' && !(options_.literal_leading_dot && c == '.')) {
            next[2 * t + 1] = 1;
          }
          break;
      }
    }
    close_over(next);
    states.swap(next);
    if (std::find(states.begin(), states.end(), 1) == states.end()) return;
  }
}

bool Glob::accepts(const Progress& progress) const { return progress.states_[2 * tokens_.size()] != 0; }

// Adds the positions reached without taking a character: past a `*` or a `**` that takes nothing.
void Glob::close_over(std::vector<char>& states) const {
  for (std::size_t t = 0; t < tokens_.size(); ++t) {
    const Kind kind = tokens_[t].kind;
    if (states[2 * t] && (kind == Kind::star || kind == Kind::any_depth)) states[2 * (t + 1)] = 1;
  }
}

bool Glob::wildcard_may_take(char c, bool component_start) const {
  if (!options_.path) return true;
  if (c == '/') return false;
  return !(options_.literal_leading_dot && component_start && c == '.');
}

bool Glob::class_admits(const Token& token, char c) const {
  const auto byte = static_cast<unsigned char>(c);
  bool inside = false;
  for (const auto& [low, high] : token.ranges) inside = inside || (low <= byte && byte <= high);
  return inside != token.negated;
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
