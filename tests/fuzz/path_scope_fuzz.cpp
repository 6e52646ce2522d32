// Paths as the page gives them, resolved and judged against a scope over a small tree with links of every
// kind: into the tree, out of it, up, dangling and looping. What is judged must be a path without links,
// "." or "..", so that opening it without following links reaches what was judged.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/scope/base_dirs.h"
#include "framework/scope/path_scope.h"
#include "fuzz_input.h"

namespace {

namespace fs = std::filesystem;
using quellary::fuzz::require;

struct Tree {
  fs::path root;
  fs::path home;
  fw::scope::PathScope scope;
};

Tree* tree = nullptr;

void remove_tree() {
  std::error_code ignored;
  if (tree) fs::remove_all(tree->root, ignored);
}

Tree make_tree() {
  std::string pattern = (fs::temp_directory_path() / "quellary-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const fs::path root = fs::canonical(pattern);
  const fs::path home = root / "home";
  for (const auto& dir : {home / "docs", home / ".hidden", home / "sub/deep", root / "outside"}) {
    fs::create_directories(dir);
  }
  std::ofstream(home / "docs/a.txt") << "a";
  std::ofstream(root / "outside/secret") << "s";
  fs::create_directory_symlink(root / "outside", home / "out");
  fs::create_directory_symlink("..", home / "up");
  fs::create_symlink("loop", home / "loop");
  fs::create_directory_symlink("sub/deep", home / "rel");
  fs::create_symlink(root / "outside/new", home / "dangling");
  fs::create_directory_symlink("../../outside", home / "docs/back");
  fs::create_directory_symlink("../.hidden", home / "sub/hidden");
  fw::scope::BaseDirectories dirs;
  dirs.set(fw::scope::BaseDir::home, home);
  return Tree{root, home, fw::scope::PathScope({"$HOME", "$HOME/*", "$HOME/**"}, {}, dirs)};
}

// Absolute, lexically plain, and no existing component on the way is a link.
void require_plain(const fs::path& path) {
  require(path.is_absolute());
  fs::path prefix = path.root_path();
  bool exists = true;
  for (const auto& part : path.relative_path()) {
    require(!part.empty() && part != "." && part != "..");
    prefix /= part;
    struct stat info {};
    if (exists && ::lstat(prefix.c_str(), &info) == 0) {
      require(!S_ISLNK(info.st_mode));
    } else {
      exists = false;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static Tree made = make_tree();
  tree = &made;
  std::atexit(remove_tree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path asked = tree->home.string() + "/" + std::string(quellary::fuzz::as_text(data, size));
  const auto target = fw::scope::resolve_path(asked);
  if (target) require_plain(*target);
  if (const auto entry = fw::scope::resolve_entry(asked)) require_plain(entry->parent_path());

  require(tree->scope.allows(asked) == (target && tree->scope.admits(*target)));
  if (target && tree->scope.admits(*target)) {
    // Within the home, and never in a hidden folder.
    auto at = target->begin();
    for (const auto& part : tree->home) require(at != target->end() && *at++ == part);
    for (; at != target->end(); ++at) require(at->native().front() != '.');
  }
  return 0;
}
