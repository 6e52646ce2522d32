// The OS error text, the local application-data folder, the program folders and
// ensure_within_dir.
#include "recording/program_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/known_folders.h"
#include "platform/os/os_error.h"
#include "temp_home.h"

namespace fs = std::filesystem;
using quellary::platform::local_app_data_dir;
using quellary::platform::os_error_text;
using quellary::recording::ensure_within_dir;
using quellary::recording::get_recordings_dir;
using quellary::recording::get_temp_dir;
using quellary::recording::program_data_dir;

namespace {

using quellary::testing::ScopedEnv;
using TempRoot = quellary::testing::TempDir;

// Creates the missing parent folders first, since opening a stream does not. An existing file is
// overwritten.
void write_file(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A temporary home: XDG_DATA_HOME and HOME point into a fresh folder for the life of the fixture.
class ProgramFolders : public ::testing::Test {
 protected:
  // The order of these members matters: the paths are built from root_ and the variables from the
  // paths. Destruction runs the other way, so the environment is restored before the temporary
  // root goes. The data folder is only named here and not created, which some tests rely on.
  TempRoot root_;
  fs::path home_ = root_.path() / "home";
  fs::path data_ = root_.path() / "xdg-data";
  ScopedEnv home_env_{"HOME", home_.string()};
  ScopedEnv xdg_env_{"XDG_DATA_HOME", data_.string()};
};

// ---------------------------------------------------------------------------------------------------------------
// The OS error text.

TEST(OsErrorText, RendersTheSystemMessageAndTheNumber) {
  struct Case {
    int errnum;
    const char* expected;
  };
  // The numbers are those of Linux, for example 40 for ELOOP. The last case shows that a number
  // the system does not know still gives a text, with the number in it twice.
  const Case cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {ENOTDIR, "Not a directory (os error 20)"},
      {EINVAL, "Invalid argument (os error 22)"},
      {ELOOP, "Too many levels of symbolic links (os error 40)"},
      {9999, "Unknown error 9999 (os error 9999)"},
  };
  for (const Case& c : cases) EXPECT_EQ(os_error_text(c.errnum), c.expected) << c.errnum;
}

TEST(OsErrorText, FromAnErrorCode) {
  // Codes of the generic and of the system category must both give the system's text. The first
  // carries the portable condition, whose value is ENOENT, and the second a raw errno value.
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::no_such_file_or_directory)),
            "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(std::error_code(EACCES, std::system_category())),
            "Permission denied (os error 13)");
  // The code that std::filesystem reports for a missing file.
  std::error_code ec;
  (void)fs::file_size("/nonexistent/quellary/file", ec);
  EXPECT_EQ(os_error_text(ec), "No such file or directory (os error 2)");
}

TEST(OsErrorText, LastOsErrorReadsErrno) {
  // Set directly before the call, because any library call in between may change errno.
  errno = ENOENT;
  EXPECT_EQ(quellary::platform::last_os_error_text(), "No such file or directory (os error 2)");
}

// ---------------------------------------------------------------------------------------------------------------
// The local application-data folder (Linux mapping: $XDG_DATA_HOME, else ~/.local/share).

TEST(LocalAppDataDir, FollowsTheXdgRuleAndReadsTheEnvironmentOnEveryCall) {
  struct Case {
    const char* label;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  };
  // An absolute value is taken as it stands, even with its trailing slash. A relative or empty one
  // counts as unset, and the folder then comes from HOME: "/home/u" gives "/home/u/.local/share".
  const Case cases[] = {
      {"absolute XDG_DATA_HOME", "/data/one", "/home/u", "/data/one"},
      {"XDG_DATA_HOME with a trailing slash", "/data/two/", "/home/u", "/data/two/"},
      {"relative XDG_DATA_HOME is ignored", "relative/data", "/home/u", "/home/u/.local/share"},
      {"empty XDG_DATA_HOME is ignored", "", "/home/u", "/home/u/.local/share"},
      {"unset XDG_DATA_HOME", std::nullopt, "/home/v", "/home/v/.local/share"},
  };
  for (const Case& c : cases) {
    // Both variables last for one round of the loop, so no case inherits the environment of the
    // one before. nullopt removes the variable, which is not the same as setting it to an empty
    // text.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto dir = local_app_data_dir();
    ASSERT_TRUE(dir.has_value()) << c.label;
    EXPECT_EQ(dir->string(), c.expected) << c.label;
  }
}

TEST(LocalAppDataDir, FallsBackToThePasswordDatabaseWhenHomeIsUnusable) {
  const passwd* entry = ::getpwuid(::geteuid());
  // Some accounts, as in containers, have no entry or no absolute home. There is nothing to fall
  // back to then, so the test is skipped and does not fail.
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') {
    GTEST_SKIP() << "the effective user has no usable home in the password database";
  }
  // Copied into a path of its own before the calls below, because the entry lies in storage that a
  // later getpwuid may overwrite.
  const fs::path expected = fs::path(entry->pw_dir) / ".local" / "share";
  // The three ways in which HOME is unusable: unset, empty and relative. XDG_DATA_HOME is removed
  // as well, since an absolute value there would be used first.
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>(""),
                                          std::optional<std::string>("not/absolute")}) {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home_env("HOME", home);
    EXPECT_EQ(local_app_data_dir(), expected) << (home ? "HOME=" + *home : "HOME unset");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The program folders.

TEST_F(ProgramFolders, ProgramDataDirIsTheBaseThenQuellary) {
  EXPECT_EQ(program_data_dir(), data_ / "Quellary");
  // Asking for the program data folder only works out a path. The folders appear on disk when
  // get_recordings_dir or get_temp_dir is called.
  EXPECT_FALSE(fs::exists(data_)) << "program_data_dir creates nothing";
}

TEST_F(ProgramFolders, FoldersAreBuiltUnderTheBaseAndCreatedWithTheirParents) {
  struct Case {
    const char* label;
    fs::path (*getter)();
    const char* leaf;
  };
  // Both getters have the same signature, so they run through one table. The base folder does not
  // exist at the first call, which means its parents have to be created too. The second call finds
  // the folder in place and must give the same path.
  const Case cases[] = {{"recordings", &get_recordings_dir, "recordings"}, {"temp", &get_temp_dir, ".temp"}};
  for (const Case& c : cases) {
    const fs::path dir = c.getter();
    EXPECT_EQ(dir, data_ / "Quellary" / c.leaf) << c.label;
    EXPECT_TRUE(fs::is_directory(dir)) << c.label;
    EXPECT_EQ(c.getter(), dir) << c.label << ": an existing folder is no error";
  }
}

TEST_F(ProgramFolders, WithoutXdgDataHomeTheFoldersLieInHomeLocalShare) {
  // Hides the fixture's value for this test and puts it back at the end. The fixture's HOME still
  // points into the temporary root, so nothing is created in the user's real home.
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(get_recordings_dir(), home_ / ".local" / "share" / "Quellary" / "recordings");
  EXPECT_EQ(get_temp_dir(), home_ / ".local" / "share" / "Quellary" / ".temp");
  EXPECT_TRUE(fs::is_directory(home_ / ".local/share/Quellary/recordings"));
  EXPECT_TRUE(fs::is_directory(home_ / ".local/share/Quellary/.temp"));
}

// Guards against remembering that the folder was already made. The user may delete it while the
// program runs, and the next call has to create it again, with its parents if those are gone too.
TEST_F(ProgramFolders, ADeletedRecordingsFolderIsRecreatedOnTheNextCall) {
  const fs::path dir = get_recordings_dir();
  write_file(dir / "old.mp3");
  fs::remove_all(dir);
  ASSERT_FALSE(fs::exists(dir));
  EXPECT_EQ(get_recordings_dir(), dir);
  EXPECT_TRUE(fs::is_directory(dir));

  fs::remove_all(data_);  // the whole program data folder and its parent too
  EXPECT_EQ(get_recordings_dir(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(ProgramFolders, AFolderThatCannotBeCreatedIsReturnedAnyway) {
  // The getters report no error: they return the path they would have used. A caller learns of the
  // problem only when it opens something there, so it must handle that failure itself.
  write_file(data_);  // the base is a regular file, so nothing can be created beneath it
  EXPECT_EQ(get_recordings_dir(), data_ / "Quellary" / "recordings");
  EXPECT_EQ(get_temp_dir(), data_ / "Quellary" / ".temp");
  EXPECT_FALSE(fs::exists(data_ / "Quellary"));
}

TEST_F(ProgramFolders, TheEnvironmentIsReadOnEveryCall) {
  const fs::path first = get_recordings_dir();
  const fs::path other = root_.path() / "other-data";
  // A second value set while the fixture's is still active. The result has to follow it at once,
  // so neither the environment nor the path may be cached between calls.
  ScopedEnv xdg("XDG_DATA_HOME", other.string());
  EXPECT_NE(get_recordings_dir(), first);
  EXPECT_EQ(get_recordings_dir(), other / "Quellary" / "recordings");
}

TEST_F(ProgramFolders, TwoThreadsCreatingTheSameFolderBothSucceed) {
  // Sized before the threads start, so the elements do not move and each of the eight threads
  // writes to its own without a lock. They are read only after the joins. The folder does not
  // exist at first, so the threads may race to create it and its parents.
  std::vector<fs::path> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r] { r = get_recordings_dir(); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, data_ / "Quellary" / "recordings");
  EXPECT_TRUE(fs::is_directory(data_ / "Quellary" / "recordings"));
}

TEST(ProgramDataDir, FallsBackToTheCurrentFolderUnresolved) {
  using quellary::recording::detail::program_data_dir_for;
  // Without a base the path stays relative, "./Quellary", and so depends on the current folder at
  // the moment it is used. Calling the inner function directly tests this without having to make
  // the real lookup fail.
  EXPECT_EQ(program_data_dir_for(std::nullopt), fs::path(".") / "Quellary");
  EXPECT_TRUE(program_data_dir_for(std::nullopt).is_relative());
  EXPECT_EQ(program_data_dir_for(fs::path("/base")), fs::path("/base/Quellary"));
}

// ---------------------------------------------------------------------------------------------------------------
// ensure_within_dir.

// Layout under a temporary root (all paths relative to it):
//   data/Quellary/recordings/               the base, made by get_recordings_dir
//     a.mp3, sub/b.mp3
//     link-in       -> a.mp3                (a link that stays inside)
//     link-out      -> outside/secret.txt   (a link inside that points outside)
//     dirlink-out   -> outside              (a folder link inside that points outside)
//     dangling      -> missing.mp3
//     loop          -> loop
//   data/Quellary/recordings-old/c.mp3      (a sibling whose name begins with the base's name)
//   data/Quellary/recordings2/d.mp3
//   outside/secret.txt
//   base-link       -> data/Quellary/recordings
class EnsureWithinDir : public ProgramFolders {
 protected:
  // Moves the data folder to "data" so that the layout above has a short name. The fixture has
  // already set the variable to its first value, so it is set again here, before
  // get_recordings_dir reads it.
  void SetUp() override {
    data_ = root_.path() / "data";
    ::setenv("XDG_DATA_HOME", data_.string().c_str(), 1);  // restored by xdg_env_
    base_ = get_recordings_dir();
    ASSERT_EQ(base_, root_.path() / "data/Quellary/recordings");
    write_file(base_ / "a.mp3");
    write_file(base_ / "sub" / "b.mp3");
    write_file(root_.path() / "data/Quellary/recordings-old/c.mp3");
    write_file(root_.path() / "data/Quellary/recordings2/d.mp3");
    write_file(root_.path() / "outside/secret.txt");
    // A relative target is read from the folder that holds the link, so "a.mp3" means the file
    // beside it. Links can be made to targets that do not exist, which is how the dangling link
    // and the link to itself come about.
    fs::create_symlink("a.mp3", base_ / "link-in");
    fs::create_symlink(root_.path() / "outside/secret.txt", base_ / "link-out");
    fs::create_directory_symlink(root_.path() / "outside", base_ / "dirlink-out");
    fs::create_symlink("missing.mp3", base_ / "dangling");
    fs::create_symlink("loop", base_ / "loop");
    fs::create_directory_symlink(base_, root_.path() / "base-link");
  }

  fs::path base_;
};

// The prefix tells which of the two paths could not be resolved. A path that resolves but lies
// elsewhere gets the text without a system error, so callers can tell "missing" from "outside".
constexpr const char* kOutside = "Path is outside the allowed directory";
constexpr const char* kPathMissing = "Failed to resolve path: No such file or directory (os error 2)";
constexpr const char* kBaseMissing = "Failed to resolve base dir: No such file or directory (os error 2)";

TEST_F(EnsureWithinDir, TableOfCases) {
  struct Case {
    const char* label;
    std::string base;                     // relative to the root
    std::string path;                     // relative to the root
    std::optional<std::string> resolved;  // relative to the root; nullopt: an error is expected
    std::string error;
  };
  const std::string rec = "data/Quellary/recordings";
  // Both paths are resolved completely before they are compared, so links and ".." count by where
  // they lead and not by how they are written. From recordings, "../../../outside" climbs to
  // Quellary, data and the root, and ends outside. The comparison goes by whole folder names: as
  // plain text "recordings-old" begins with "recordings", yet it must be refused. The base is
  // resolved first, so its error wins when both are missing.
  const Case cases[] = {
      {"a file inside", rec, rec + "/a.mp3", rec + "/a.mp3", ""},
      {"a file in a subfolder", rec, rec + "/sub/b.mp3", rec + "/sub/b.mp3", ""},
      {"the base itself", rec, rec, rec, ""},
      {"the base with a trailing separator", rec + "/", rec + "/", rec, ""},
      {"a file that does not exist", rec, rec + "/missing.mp3", std::nullopt, kPathMissing},
      {"a sibling whose name begins with the base's", rec, "data/Quellary/recordings-old/c.mp3", std::nullopt,
       kOutside},
      {"recordings2 beside recordings", rec, "data/Quellary/recordings2/d.mp3", std::nullopt, kOutside},
      {"the parent of the base", rec, "data/Quellary", std::nullopt, kOutside},
      {"a file outside", rec, "outside/secret.txt", std::nullopt, kOutside},
      {"'..' that stays inside", rec, rec + "/sub/../a.mp3", rec + "/a.mp3", ""},
      {"'..' that leads out", rec, rec + "/../recordings-old/c.mp3", std::nullopt, kOutside},
      {"'..' that leads far out", rec, rec + "/../../../outside/secret.txt", std::nullopt, kOutside},
      {"'..' that leads out and back in", rec, rec + "/../recordings/sub/b.mp3", rec + "/sub/b.mp3", ""},
      {"a link inside that stays inside", rec, rec + "/link-in", rec + "/a.mp3", ""},
      {"a link inside that points outside", rec, rec + "/link-out", std::nullopt, kOutside},
      {"a file through a folder link that points outside", rec, rec + "/dirlink-out/secret.txt", std::nullopt,
       kOutside},
      {"a dangling link", rec, rec + "/dangling", std::nullopt, kPathMissing},
      {"a link loop", rec, rec + "/loop", std::nullopt,
       "Failed to resolve path: Too many levels of symbolic links (os error 40)"},
      {"a file used as a folder", rec, rec + "/a.mp3/x", std::nullopt,
       "Failed to resolve path: Not a directory (os error 20)"},
      {"a base given through a link", "base-link", rec + "/a.mp3", rec + "/a.mp3", ""},
      {"a path given through a link to the base", rec, "base-link/sub/b.mp3", rec + "/sub/b.mp3", ""},
      {"a base that does not exist, existing path", "data/Quellary/nothing", rec + "/a.mp3", std::nullopt,
       kBaseMissing},
      {"a base that does not exist, missing path", "data/Quellary/nothing", rec + "/missing.mp3",
       std::nullopt, kBaseMissing},
      {"the root folder as the base", "/", rec + "/a.mp3", rec + "/a.mp3", ""},
  };
  for (const Case& c : cases) {
    // The case "/" means the real root folder, not one under the temporary root. Everything lies
    // inside it, and a check that appends a separator to the base must still accept the path.
    const fs::path base = c.base == "/" ? fs::path("/") : root_.path() / c.base;
    auto result = ensure_within_dir(base, root_.path() / c.path);
    if (c.resolved) {
      ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
      // The result is the resolved path, so this holds only while the temporary root's own path
      // contains no symbolic link.
      EXPECT_EQ(*result, root_.path() / *c.resolved) << c.label;
      EXPECT_TRUE(result->is_absolute()) << c.label;
    } else {
      ASSERT_FALSE(result.ok()) << c.label << ": resolved to " << *result;
      EXPECT_EQ(result.error(), c.error) << c.label;
    }
  }
}

TEST_F(EnsureWithinDir, RelativeTextsAreResolvedAgainstTheCurrentFolder) {
  // The current folder belongs to the whole process, so leaving it changed would affect later
  // tests. The destructor also runs when an ASSERT returns early.
  struct CurrentFolder {  // restores the process's current folder whatever happens
    fs::path saved = fs::current_path();
    ~CurrentFolder() { fs::current_path(saved); }
  } restore;
  fs::current_path(root_.path() / "data/Quellary");
  auto inside = ensure_within_dir("recordings", "recordings/./sub/../a.mp3");
  auto outside = ensure_within_dir("recordings", "recordings-old/c.mp3");
  // An empty text must not stand for the current folder. As a path it would then resolve to
  // data/Quellary and give the "outside" error, and as a base it would make the next call succeed,
  // since recordings/a.mp3 lies below that folder.
  auto empty_path = ensure_within_dir("recordings", "");
  auto empty_base = ensure_within_dir("", "recordings/a.mp3");

  ASSERT_TRUE(inside.ok()) << inside.error();
  EXPECT_EQ(*inside, base_ / "a.mp3");
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error(), kOutside);
  ASSERT_FALSE(empty_path.ok());
  EXPECT_EQ(empty_path.error(), kPathMissing);
  ASSERT_FALSE(empty_base.ok());
  EXPECT_EQ(empty_base.error(), kBaseMissing);
}

TEST_F(EnsureWithinDir, ATextWithANulCharacterDoesNotResolve) {
  // Not cut short at the NUL: "a.mp3\0/../../../outside" must not become "a.mp3".
  const std::string with_nul = (base_ / "a.mp3").string() + std::string("\0/x", 3);
  // The text was built with an explicit length, since a plain literal would end at its first NUL.
  // The system's path calls stop at a NUL as well, so the check has to refuse the text before
  // passing it on, with the error for an invalid argument.
  auto path_result = ensure_within_dir(base_, fs::path(with_nul));
  ASSERT_FALSE(path_result.ok());
  EXPECT_EQ(path_result.error(), "Failed to resolve path: Invalid argument (os error 22)");

  // A single NUL at the end is enough to refuse the base, although the text before it names a
  // folder that exists.
  auto base_result = ensure_within_dir(fs::path(base_.string() + std::string("\0", 1)), base_ / "a.mp3");
  ASSERT_FALSE(base_result.ok());
  EXPECT_EQ(base_result.error(), "Failed to resolve base dir: Invalid argument (os error 22)");
}

TEST_F(EnsureWithinDir, HasNoEffectOnTheDisk) {
  // The base is missing, so the check fails. Unlike get_recordings_dir, it must not create the
  // folder in order to resolve it.
  auto result = ensure_within_dir(base_ / "new-folder", base_ / "new-folder" / "x");
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(fs::exists(base_ / "new-folder"));
}

}  // namespace
