#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Paths as text, with '/' as the separator: nothing here looks at the disk, so ".." undoes the name before
// it even where that name is a symbolic link.
namespace fw::plugins::path_text {

bool is_absolute(std::string_view path);

// Without "." names, doubled and trailing separators, and with each ".." taking the name before it away. A
// ".." at the root stays there; the ".." that lead a relative path above its start are kept. An empty
// result is ".".
std::string normalize(std::string_view path);

// The parts one after another, then normalised. A later absolute part continues the path rather than
// starting over ("/a" and "/b" give "/a/b"). Empty parts are left out.
std::string join(const std::vector<std::string>& parts);

// The absolute path that the parts name when taken from `base` in turn: an absolute part starts over.
std::string resolve(const std::vector<std::string>& parts, std::string_view base);

// The folder that holds the last name ("/a/b" gives "/a", "b" gives "."); the root is its own folder.
std::string dirname(std::string_view path);

// The last name; without `suffix` when it ends with it and is more than it. Nothing for the root and the
// empty path, which have no name.
std::optional<std::string> basename(std::string_view path, std::string_view suffix = {});

// What follows the last dot of the last name. Nothing when there is no dot, the dot ends the name or only
// starts it (".profile" is a name, not an extension).
std::optional<std::string> extension(std::string_view path);

}  // namespace fw::plugins::path_text
