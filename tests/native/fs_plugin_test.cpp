// The file-system plugin as the page calls it: "plugin:fs|<command>" through the headless backend, against a
// temporary home.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/plugins/fs/file_io.h"
#include "framework/plugins/fs/tree_walk.h"
#include "headless_app.h"
#include "platform/os/linux/unique_fd.h"
#include "recording/program_folders.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::Json;
using platform::UniqueFd;
using ::testing::HasSubstr;

// Reads past the plugin, straight from the disk. A file that cannot be opened gives an empty text,
// just like an empty file, so absence has to be tested with `fs::exists`.
std::string read_disk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Puts a file in place without going through the plugin, making the folders above it and dropping
// any former content.
void write_disk(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Holds the values 0 to 255 once each, among them NUL and bytes that are not valid UTF-8, so any
// treatment of the contents as text would show.
std::string every_byte_value() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// The generator is specified by the standard, so a seed gives the same bytes on each run; the
// tests use different seeds for contents that must be told apart.
std::string random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (auto& b : bytes) b = static_cast<char>(generator() & 0xff);
  return bytes;
}

// Everything below the folders, links not followed: what a refused call must leave exactly as it was.
std::map<std::string, std::string> snapshot(const std::vector<fs::path>& roots) {
  // A map is sorted by path, so two snapshots compare equal whatever order the folders were walked
  // in. It holds kinds, link targets and contents, but no modes or times.
  std::map<std::string, std::string> entries;
  for (const auto& root : roots) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const auto& path = it->path();
      // Asked first, because `is_directory()` follows links: a link to a folder would otherwise be
      // noted as a folder, and a change of its target would go unseen.
      if (it->is_symlink()) {
        entries[path.string()] = "link to " + fs::read_symlink(path).string();
      } else if (it->is_directory()) {
        entries[path.string()] = "folder";
      } else {
        entries[path.string()] = read_disk(path);
      }
    }
  }
  return entries;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // Hidden names are listed as well, so a temporary file left behind shows up whatever it is
  // called.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Json byte_array(std::string_view bytes) {
  Json array = Json::array();
  // Going through `unsigned char` matters where `char` is signed: the byte 0xff has to become 255,
  // not -1.
  for (unsigned char b : bytes) array.push_back(b);
  return array;
}

// Caps the size of any file this process writes, so that a write fails part-way as on a full disk; the
// signal that the system sends on hitting the cap is ignored meanwhile, so that only the write fails.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // By default this signal ends the process. Once it is ignored, the write itself fails with
    // "File too large".
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // The copy keeps the hard limit as it was, and just the soft one is lowered, because a process
    // without privileges cannot raise a hard limit again.
    rlimit capped = old_;
    capped.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &capped);
  }
  // The limit goes first and the handler second, so the process is never under the cap with the
  // signal's fatal default back in force.
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // A copy would put the old limit and handler back a second time, perhaps in the middle of
  // another test.
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// A chain of `depth` folders named "d" below `top`, each inside the one before, ending in a folder `last`
// when it is given. It is made and taken away again through descriptors, each step relative to the folder
// before, so that no path longer than the system takes is needed however deep it goes (nor any recursion).
class FolderChain {
 public:
  // A depth of 2 with `last` ".git" makes top/d/d/.git. There must be no "d" in `top` beforehand,
  // since making a folder that exists counts as an error here.
  FolderChain(fs::path top, int depth, const std::string& last = {}) : top_(std::move(top)) {
    fs::create_directories(top_);
    UniqueFd at(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < depth && at.valid(); ++i) {
      if (::mkdirat(at.get(), "d", 0700) != 0) throw std::runtime_error("cannot make the chain");
      // The next folder is opened through the current descriptor before `reset()` puts it in
      // place, so the chain does not use up descriptors as it grows.
      at.reset(::openat(at.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // An invalid descriptor here means that `top` or one of the folders could not be opened; the
    // loop stops on that without an error of its own.
    if (!at.valid() || (!last.empty() && ::mkdirat(at.get(), last.c_str(), 0700) != 0))
      throw std::runtime_error("cannot make the chain");
  }
  ~FolderChain() {
    // Down to the deepest folder, then back up through "..", emptying each folder on the way.
    UniqueFd at(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Counts the steps taken down, so that the way up stops at `top` and never goes above it. If
    // the tested call has removed `top`, the descriptor is invalid and both loops are skipped.
    int below = 0;
    for (; at.valid(); ++below) {
      UniqueFd next(::openat(at.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!next.valid()) break;
      at = std::move(next);
    }
    for (; at.valid() && below > 0; --below) {
      // The entry under /proc names the open folder by its descriptor, so the path stays short at
      // any depth. By the time a folder is emptied its own "d" has been unlinked, which leaves
      // things such as `last`.
      for (const auto& entry : fs::directory_iterator("/proc/self/fd/" + std::to_string(at.get()))) {
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
      }
      // The parent is reached through "..", and the folder just emptied is then unlinked from
      // there, as a folder can be removed through its parent alone.
      UniqueFd up(::openat(at.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      at = std::move(up);
      if (at.valid()) ::unlinkat(at.get(), "d", AT_REMOVEDIR);
    }
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // How many folders of the chain are there now.
  int depth() const {
    // The loop counts each folder it could open, `top` included, hence the one taken off at the
    // end: three folders below `top` make four opened and a result of 3. If `top` is gone the
    // result is -1.
    UniqueFd at(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int depth = 0;
    for (; at.valid(); ++depth) at.reset(::openat(at.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return depth - 1;
  }

 private:
  fs::path top_;
};

// The process's memory, KiB: resident now, and the highest since the last reset_peak_memory().
long memory_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The field is passed with its colon, as in "VmRSS:". `std::stol` skips the blanks after it
    // and stops at the unit, and -1 stands for a field that was not found.
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
  }
  return -1;
}
// Writing 5 to this file makes Linux set the peak, `VmHWM`, back to the memory that is resident
// now.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Gives each test a new home, a second folder outside it and a running program. Calls go through
// the same channel that a page uses, while files are prepared and checked directly on the disk.
class FsPluginTest : public ::testing::Test {
 protected:
  fw::CommandReply call(const std::string& command, Json args) {
    return program.invoke("plugin:fs|" + command, std::move(args));
  }

  // Sends the contents as raw bytes beside the arguments. The call is put together by hand, so the
  // window and the local origin have to be filled in here for it to pass as one from the program's
  // own page.
  fw::CommandReply call_with_body(const std::string& command, Json args, std::string body) {
    fw::CommandCall c;
    c.name = "plugin:fs|" + command;
    c.args = std::move(args);
    c.window_label = "main";
    c.origin = std::string(fw::kLocalOrigin);
    c.body = fw::body_of(std::move(body));
    return program.driver.invoke_call(std::move(c));
  }

  // The parts are joined without being tidied up, so a ".." reaches the plugin just as the test
  // wrote it.
  std::string in_home(const std::string& relative) const { return (home.home() / relative).string(); }

  // Rejections are texts; anything else is dumped as JSON, so that it can be printed when a reply
  // is not what was expected.
  static std::string error_of(const fw::CommandReply& reply) {
    return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
  }

  // The home is set up before the program starts, so that the program's folders are the temporary ones.
  testing::TempHome home;
  testing::TempDir outside;
  testing::HeadlessProgram program;
};

// ------------------------------------------------------------------------------------------- the scope

TEST_F(FsPluginTest, PathsOutOfReachAreRefusedAndNothingIsTouched) {
  // The files lie on both sides of the border: out of the home, in hidden folders, and in reach.
  // The links made below lead from inside the home to the outside, one to a folder and one to a
  // file.
  write_disk(outside.path() / "secret.txt", "outside secret");
  write_disk(home.home() / ".ssh" / "key", "private key");
  write_disk(home.home() / "Documents" / "report.txt", "report");
  write_disk(home.home() / "Projects" / ".git" / "config", "git config");
  write_disk(home.home() / "Projects" / "main.cpp", "int main() {}");
  fs::create_directory_symlink(outside.path(), home.home() / "escape");
  fs::create_symlink(outside.path() / "secret.txt", home.home() / "escape.txt");

  const std::string secret = (outside.path() / "secret.txt").string();
  const std::string report = in_home("Documents/report.txt");
  // `error_part` is a piece of the text that the rejection must contain. Where it names a path,
  // that is the path as the page gave it, not the place where a link leads.
  struct Case {
    std::string label;
    std::string command;
    Json args;
    std::string error_part;
  };
  // The commands that name two paths appear with each of them out of reach, because checking just
  // one side would let a file be carried out or in. The rows with ".." need links to be resolved:
  // shortened as plain text, "nowhere/../escape" looks like a folder in the home, though it is a
  // link out of it.
  const std::vector<Case> cases = {
      {"outside the home", "read_file", {{"path", "/etc/hostname"}}, "Path not allowed: /etc/hostname"},
      {"another folder", "read_text_file", {{"path", secret}}, "Path not allowed: " + secret},
      {"new file in another folder",
       "write_file",
       {{"path", (outside.path() / "new.bin").string()}, {"data", Json::array({1, 2})}},
       "Path not allowed"},
      {"up out of the home",
       "write_text_file",
       {{"path", in_home("../x.txt")}, {"data", "x"}},
       "Path not allowed: " + in_home("../x.txt")},
      {"hidden folder: write",
       "write_text_file",
       {{"path", in_home(".ssh/key")}, {"data", "overwritten"}},
       "Path not allowed: " + in_home(".ssh/key")},
      {"hidden folder: read", "read_file", {{"path", in_home(".ssh/key")}}, "Path not allowed"},
      {"hidden folder: list", "read_dir", {{"path", in_home(".ssh")}}, "Path not allowed"},
      {"hidden folder: mkdir", "mkdir", {{"path", in_home(".ssh/sub")}}, "Path not allowed"},
      {"hidden folder: remove",
       "remove",
       {{"path", in_home(".ssh")}, {"options", {{"recursive", true}}}},
       "Path not allowed"},
      {"folder link out of the home: write",
       "write_text_file",
       {{"path", in_home("escape/new.txt")}, {"data", "x"}},
       "Path not allowed: " + in_home("escape/new.txt")},
      {"folder link out of the home: read",
       "read_text_file",
       {{"path", in_home("escape/secret.txt")}},
       "Path not allowed"},
      {"file link out of the home: write",
       "write_text_file",
       {{"path", in_home("escape.txt")}, {"data", "overwritten"}},
       "Path not allowed"},
      {"file link out of the home: stat", "stat", {{"path", in_home("escape.txt")}}, "Path not allowed"},
      {"existence outside", "exists", {{"path", secret}}, "Path not allowed"},
      {"relative path",
       "write_text_file",
       {{"path", "notes.txt"}, {"data", "x"}},
       "the path must be absolute, got \"notes.txt\""},
      {"remove outside", "remove", {{"path", secret}}, "Path not allowed"},
      // The folder is in reach, but the hidden folder inside it is not: it must not go with it.
      {"recursive remove over a hidden folder",
       "remove",
       {{"path", in_home("Projects")}, {"options", {{"recursive", true}}}},
       "Path not allowed: " + in_home("Projects/.git")},
      {"rename out",
       "rename",
       {{"oldPath", report}, {"newPath", (outside.path() / "r.txt").string()}},
       "Path not allowed"},
      {"rename in",
       "rename",
       {{"oldPath", secret}, {"newPath", in_home("Documents/s.txt")}},
       "Path not allowed"},
      {"copy in",
       "copy_file",
       {{"fromPath", secret}, {"toPath", in_home("Documents/copy.txt")}},
       "Path not allowed: " + secret},
      {"copy into a hidden folder",
       "copy_file",
       {{"fromPath", report}, {"toPath", in_home(".ssh/authorized_keys")}},
       "Path not allowed"},
      // A missing folder and a ".." before a link: the link is where the path really goes.
      {"missing folder, .., link: write_text_file",
       "write_text_file",
       {{"path", in_home("nowhere/../escape/new.txt")}, {"data", "x"}},
       "Path not allowed: " + in_home("nowhere/../escape/new.txt")},
      {"missing folder, .., link: write_file",
       "write_file",
       {{"path", in_home("nowhere/../escape/secret.txt")}, {"data", Json::array({1})}},
       "Path not allowed"},
      {"missing folder, .., link: appending",
       "write_text_file",
       {{"path", in_home("nowhere/../escape/secret.txt")}, {"data", "x"}, {"options", {{"append", true}}}},
       "Path not allowed"},
      {"missing folder, .., link: copy_file's destination",
       "copy_file",
       {{"fromPath", report}, {"toPath", in_home("nowhere/../escape/copy.txt")}},
       "Path not allowed"},
      {"missing folder, .., link: recursive mkdir",
       "mkdir",
       {{"path", in_home("nowhere/../escape/made/deeper")}, {"options", {{"recursive", true}}}},
       "Path not allowed"},
      {"missing folders, .., link: read",
       "read_text_file",
       {{"path", in_home("nowhere/deeper/../../escape/secret.txt")}},
       "Path not allowed"},
      {"missing folder, .., hidden folder",
       "write_text_file",
       {{"path", in_home("nowhere/../.ssh/key")}, {"data", "overwritten"}},
       "Path not allowed"},
  };

  // A relative path must not land in the current folder either.
  testing::ScopedCwd cwd(home.home());
  // Taken after the whole set-up and before the first call, so that any difference later comes
  // from a call.
  const auto before = snapshot({home.home(), outside.path()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    // A refused read must not bring the contents along with the error.
    EXPECT_EQ(reply.bytes, nullptr);
    EXPECT_THAT(error_of(reply), HasSubstr(c.error_part));
    // Compared after each call, not once at the end, so the label in the trace names the call that
    // changed something.
    EXPECT_EQ(snapshot({home.home(), outside.path()}), before);
  }
}

// Another program swaps a folder in reach for a link out of reach and back, as fast as it can, while the page
// reads and writes through the folder's name: no call may ever reach what the link leads to.
TEST_F(FsPluginTest, AFolderSwappedForALinkWhileInUseNeverLeadsOutOfReach) {
  // "sub" is the folder in reach and "decoy" the link out of it. The thread below keeps exchanging
  // the two names while the calls go through "sub".
  const fs::path shared = home.home() / "Shared";
  write_disk(shared / "sub" / "notes.txt", "inside");
  // Has the same name as the file in reach, so a read that followed the link would succeed and
  // return a text that gives it away.
  write_disk(outside.path() / "notes.txt", "outside secret");
  fs::create_directory_symlink(outside.path(), shared / "decoy");
  const auto outside_before = snapshot({outside.path()});

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // `RENAME_EXCHANGE` swaps both names in one step, so "sub" always exists and is either the
    // folder or the link. A plain rename would leave gaps in which calls failed for want of a
    // file.
    while (!stop.load()) {
      ::renameat2(AT_FDCWD, (shared / "sub").c_str(), AT_FDCWD, (shared / "decoy").c_str(), RENAME_EXCHANGE);
    }
  });
  const std::string sub = (shared / "sub").string();
  int escaped_reads = 0;
  // The replies to the writing calls are ignored on purpose: whether one succeeds depends on what
  // "sub" is at that moment. What counts is where the effects land, and that is checked after the
  // loop.
  for (int i = 0; i < 150; ++i) {
    for (const char* command : {"read_file", "read_text_file"}) {
      auto read = call(command, {{"path", sub + "/notes.txt"}});
      // `read_file` delivers its contents as bytes and `read_text_file` as the value, so both
      // places are looked at.
      const std::string got = read.bytes               ? *read.bytes
                              : read.value.is_string() ? read.value.get<std::string>()
                                                       : "";
      if (read.ok && got.find("secret") != std::string::npos) ++escaped_reads;
    }
    (void)call("write_text_file", {{"path", sub + "/notes.txt"}, {"data", "inside"}});
    (void)call("write_text_file",
               {{"path", sub + "/log.txt"}, {"data", "x"}, {"options", {{"append", true}}}});
    (void)call_with_body("write_file", {{"path", sub + "/new.bin"}}, "bytes");
    (void)call("copy_file", {{"fromPath", sub + "/notes.txt"}, {"toPath", sub + "/copy.txt"}});
    (void)call("mkdir", {{"path", sub + "/made/" + std::to_string(i)}, {"options", {{"recursive", true}}}});
    (void)call("mkdir", {{"path", sub + "/one-" + std::to_string(i)}});
    (void)call("rename", {{"oldPath", sub + "/copy.txt"}, {"newPath", sub + "/moved.txt"}});
    (void)call("remove", {{"path", sub + "/moved.txt"}});
    (void)call("read_dir", {{"path", sub}});
  }
  // The swapping has to end before the fixture takes the folders away, and a thread must be joined
  // before it is destroyed.
  stop = true;
  swapper.join();

  EXPECT_EQ(escaped_reads, 0);
  // A write that went through the link would have left log.txt, new.bin, copy.txt or a new folder
  // out there, or put "inside" into notes.txt.
  EXPECT_EQ(snapshot({outside.path()}), outside_before);
}

TEST_F(FsPluginTest, RecordingsInTheProgramDataFolderAreReadableButNotTheRestOfTheDataFolder) {
  // The folder is asked from the program's own code. It lies below the hidden ".local" of the
  // home, where reading would otherwise be refused, so this is an exception to the rule on hidden
  // folders.
  const fs::path mp3 = recording::get_recordings_dir() / "Weekly sync 2024-05-02.mp3";
  const std::string audio = "ID3\x04" + random_bytes(512 * 1024, 7);
  write_disk(mp3, audio);

  auto reply = call("read_file", {{"path", mp3.string()}});
  ASSERT_TRUE(reply.ok) << error_of(reply);
  ASSERT_NE(reply.bytes, nullptr);
  EXPECT_EQ(*reply.bytes, audio);
  // File contents travel as bytes, not as a JSON array, and the value beside them stays null.
  EXPECT_TRUE(reply.value.is_null());

  // Another program's folder in the same data folder: the exception for recordings must not open
  // this one too.
  write_disk(home.data() / "other-program" / "state.txt", "theirs");
  auto other = call("read_file", {{"path", (home.data() / "other-program" / "state.txt").string()}});
  EXPECT_FALSE(other.ok);
  EXPECT_THAT(error_of(other), HasSubstr("Path not allowed"));
}

TEST_F(FsPluginTest, APathPickedInADialogBecomesUsableOutsideTheScope) {
  const fs::path picked = outside.path() / "Export.pdf";
  // The same call is made before and after the picking, so the pick is the one thing that can
  // explain the different outcome.
  auto before = call("write_text_file", {{"path", picked.string()}, {"data", "%PDF-1.7"}});
  ASSERT_FALSE(before.ok);
  EXPECT_FALSE(fs::exists(picked));

  // Does what a dialog would do: the path is entered in the app's list of picked paths. The file
  // need not exist yet, as when a name for saving is chosen.
  program.driver.app().picked_paths().add_file(picked);
  auto written = call("write_text_file", {{"path", picked.string()}, {"data", "%PDF-1.7"}});
  ASSERT_TRUE(written.ok) << error_of(written);
  EXPECT_EQ(read_disk(picked), "%PDF-1.7");
  auto read = call("read_text_file", {{"path", picked.string()}});
  EXPECT_EQ(read.value, Json("%PDF-1.7"));

  // Only what was picked: its neighbour stays out of reach.
  auto neighbour =
      call("write_text_file", {{"path", (outside.path() / "Other.pdf").string()}, {"data", "x"}});
  EXPECT_FALSE(neighbour.ok);
  EXPECT_FALSE(fs::exists(outside.path() / "Other.pdf"));

  // A picked folder admits what is below it.
  program.driver.app().picked_paths().add_folder(outside.path() / "exports");
  // Made after it was picked, so a picked folder is admitted even if it did not exist at that
  // time.
  fs::create_directory(outside.path() / "exports");
  auto inside =
      call("write_text_file", {{"path", (outside.path() / "exports" / "a.srt").string()}, {"data", "1"}});
  EXPECT_TRUE(inside.ok) << error_of(inside);
  EXPECT_EQ(read_disk(outside.path() / "exports" / "a.srt"), "1");
}

// --------------------------------------------------------------------------------------------- contents

TEST_F(FsPluginTest, BinaryContentsRoundTripThroughABodyAndThroughDataUnchanged) {
  struct Case {
    std::string label;
    std::string bytes;
    bool as_body;
  };
  // The odd 17 bytes keep the length from being a multiple of a round buffer size, so a last
  // partial block is covered.
  const std::vector<Case> cases = {
      {"every byte value in a body", every_byte_value(), true},
      {"several MiB in a body", random_bytes(3 * 1024 * 1024 + 17, 1), true},
      {"an empty body", "", true},
      {"every byte value as data", every_byte_value(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The rows share one file, so each write also has to replace the one before. After the 3 MiB,
    // the empty body must leave a file of length 0.
    const std::string path = in_home("Downloads/file.bin");
    // Writing a file does not involve making its folder, so the test does it.
    fs::create_directories(home.home() / "Downloads");
    auto written = c.as_body ? call_with_body("write_file", {{"path", path}}, c.bytes)
                             : call("write_file", {{"path", path}, {"data", byte_array(c.bytes)}});
    ASSERT_TRUE(written.ok) << error_of(written);
    EXPECT_TRUE(written.value.is_null());
    EXPECT_EQ(read_disk(path), c.bytes);

    auto read = call("read_file", {{"path", path}});
    ASSERT_TRUE(read.ok) << error_of(read);
    // Holds for the empty file as well: no contents still means an empty list of bytes, not a
    // missing one.
    ASSERT_NE(read.bytes, nullptr);
    EXPECT_EQ(*read.bytes, c.bytes);
  }
}

TEST_F(FsPluginTest, DataThatIsNotBytesIsRefusedAndNothingIsWritten) {
  const std::string path = in_home("kept.bin");
  // Known content, so that a file emptied before its new data was checked would be noticed.
  write_disk(path, "original");
  const std::string cmd = "plugin:fs|write_file";
  struct Case {
    std::string label;
    Json args;
    std::string error;
  };
  // Elements are counted from 0: in {0, 256} the bad one is element 1. The text repeats the value
  // as it came, 2.5 or "a" in quotes, without rounding or converting it.
  const std::vector<Case> cases = {
      {"above 255",
       {{"path", path}, {"data", Json::array({0, 256})}},
       fw::errors::invalid_argument(cmd, "data", "element 1 is 256, expected a byte from 0 to 255")},
      {"negative",
       {{"path", path}, {"data", Json::array({-1})}},
       fw::errors::invalid_argument(cmd, "data", "element 0 is -1, expected a byte from 0 to 255")},
      {"fraction",
       {{"path", path}, {"data", Json::array({1, 2.5})}},
       fw::errors::invalid_argument(cmd, "data", "element 1 is 2.5, expected a byte from 0 to 255")},
      {"text element",
       {{"path", path}, {"data", Json::array({"a"})}},
       fw::errors::invalid_argument(cmd, "data", "element 0 is \"a\", expected a byte from 0 to 255")},
      {"not an array",
       {{"path", path}, {"data", "bytes"}},
       fw::errors::wrong_argument_type(cmd, "data", "an array of bytes", "string")},
      {"no data and no body", {{"path", path}}, fw::errors::missing_argument(cmd, "data")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto reply = call("write_file", c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
    EXPECT_EQ(read_disk(path), "original");
  }
  // The ".local" belongs to the temporary home. Beside it there is just the file itself, so no
  // half-written helper file was left.
  EXPECT_EQ(names_in(home.home()), (std::vector<std::string>{".local", "kept.bin"}));
}

TEST_F(FsPluginTest, AWholeWriteReplacesTheFileInOneStepKeepingItsModeAndLinks) {
  const fs::path folder = home.home() / "Documents";
  write_disk(folder / "notes.txt", "old notes");
  // A replacement made as a new file would get the default mode; 0640 shows whether the old one
  // was carried over.
  fs::permissions(folder / "notes.txt", fs::perms(0640));

  auto reply = call("write_text_file", {{"path", (folder / "notes.txt").string()}, {"data", "new notes"}});
  ASSERT_TRUE(reply.ok) << error_of(reply);
  EXPECT_EQ(read_disk(folder / "notes.txt"), "new notes");
  EXPECT_EQ(fs::status(folder / "notes.txt").permissions(), fs::perms(0640));
  // Writing in one step means writing a second file and renaming it over the first; none may
  // remain in the folder.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"notes.txt"}));

  // Through a link: the file it leads to gets the content, and the link stays a link.
  fs::create_symlink(folder / "notes.txt", home.home() / "current.txt");
  reply = call("write_text_file", {{"path", in_home("current.txt")}, {"data", "via link"}});
  ASSERT_TRUE(reply.ok) << error_of(reply);
  // Renaming over the link's own name would have put a plain file in its place and left notes.txt
  // with the old text.
  EXPECT_TRUE(fs::is_symlink(home.home() / "current.txt"));
  EXPECT_EQ(read_disk(folder / "notes.txt"), "via link");
}

TEST_F(FsPluginTest, AWriteThatFailsPartWayLeavesTheOldContent) {
  const fs::path folder = home.home() / "Documents";
  // 4 KiB lies below the cap of 64 KiB set later, and the new contents of 1 MiB lie far above it,
  // so the failure comes in the middle of the writing.
  const std::string old_content = random_bytes(4096, 3);
  write_disk(folder / "audio.mp3", old_content);
  const std::string path = (folder / "audio.mp3").string();
  fw::CommandReply replaced;
  fw::CommandReply appended;
  {
    // Confined to the block, so that the checks and whatever the test framework writes run without
    // the cap.
    ScopedFileSizeLimit limit(64 * 1024);
    replaced = call_with_body("write_file", {{"path", path}}, random_bytes(1024 * 1024, 4));
    // Appending works on the file itself: after the 4096 old bytes another 61440 fit under the cap
    // before a write fails. These have to be cut off again for the old content to come back.
    appended = call_with_body("write_file", {{"path", path}, {"options", {{"append", true}}}},
                              random_bytes(1024 * 1024, 5));
  }
  EXPECT_FALSE(replaced.ok);
  // The reply names the path that the page gave and the system's own text and number for the
  // error.
  EXPECT_THAT(error_of(replaced), HasSubstr("Failed to write " + path + ": File too large (os error 27)"));
  EXPECT_FALSE(appended.ok);
  EXPECT_THAT(error_of(appended), HasSubstr("(os error 27)"));
  EXPECT_EQ(read_disk(path), old_content);
  // No temporary file is left beside it.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"audio.mp3"}));
}

// Without options a write creates or replaces. `append` keeps what is there, and `create` set to
// false turns a missing file into an error, both when replacing and when appending.
TEST_F(FsPluginTest, AppendAndCreateOptionsBehaveAsTheirNamesSay) {
  const std::string path = in_home("log.txt");
  ASSERT_TRUE(call("write_text_file", {{"path", path}, {"data", "abc"}}).ok);
  auto appended = call_with_body("write_file", {{"path", path}, {"options", {{"append", true}}}}, "def");
  ASSERT_TRUE(appended.ok) << error_of(appended);
  EXPECT_EQ(read_disk(path), "abcdef");

  auto replace_existing =
      call("write_text_file", {{"path", path}, {"data", "xyz"}, {"options", {{"create", false}}}});
  ASSERT_TRUE(replace_existing.ok) << error_of(replace_existing);
  EXPECT_EQ(read_disk(path), "xyz");

  const std::string missing = in_home("missing.txt");
  auto refused =
      call("write_text_file", {{"path", missing}, {"data", "x"}, {"options", {{"create", false}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(error_of(refused), HasSubstr(missing));
  auto refused_append =
      call("write_text_file",
           {{"path", missing}, {"data", "x"}, {"options", {{"append", true}, {"create", false}}}});
  EXPECT_FALSE(refused_append.ok);
  EXPECT_THAT(error_of(refused_append), HasSubstr("No such file or directory (os error 2)"));
  // Checked after both refusals, since opening a file for writing could have created it on the way
  // to the error.
  EXPECT_FALSE(fs::exists(missing));

  // Appending creates the file unless told not to.
  auto created = call("write_text_file", {{"path", missing}, {"data", "1"}, {"options", {{"append", true}}}});
  ASSERT_TRUE(created.ok) << error_of(created);
  EXPECT_EQ(read_disk(missing), "1");
}

TEST_F(FsPluginTest, TextIsWrittenFromDataOrABodyAndReadBackWithInvalidBytesRepaired) {
  const std::string path = in_home("Documents/subtitles.srt");
  fs::create_directories(home.home() / "Documents");
  auto from_data = call("write_text_file", {{"path", path}, {"data", "1\n00:00:01,000 --> Grüße\n"}});
  ASSERT_TRUE(from_data.ok) << error_of(from_data);
  // Text with a line break and letters beyond ASCII has to come back unchanged, so a valid UTF-8
  // text is not altered by the repair tested below.
  EXPECT_EQ(call("read_text_file", {{"path", path}}).value, Json("1\n00:00:01,000 --> Grüße\n"));

  auto from_body = call_with_body("write_text_file", {{"path", path}}, "WEBVTT\n");
  ASSERT_TRUE(from_body.ok) << error_of(from_body);
  EXPECT_EQ(read_disk(path), "WEBVTT\n");

  // 0xff never occurs in UTF-8, and 0xc3 starts a character that the end of the file cuts off. The
  // literals are split because the "b" would otherwise be read as another hexadecimal digit of the
  // escape.
  write_disk(path,
             "a\xff"
             "b\xc3");
  auto repaired = call("read_text_file", {{"path", path}});
  ASSERT_TRUE(repaired.ok) << error_of(repaired);
  // Each bad byte becomes U+FFFD, which is EF BF BD in UTF-8, and the letters around it stay.
  EXPECT_EQ(repaired.value, Json("a\xef\xbf\xbd"
                                 "b\xef\xbf\xbd"));
}

// A text is held whole, so one past the limit is refused before it is read, and something that never ends is
// read no further than the limit: no call takes more memory than a few times the limit.
TEST_F(FsPluginTest, TextUpToTheLimitIsReadAndAnythingLargerIsRefusedWithoutTakingMemory) {
  // Taken from the plugin, so the sizes follow the limit; the text with "64 MiB" below would have
  // to be changed along with it.
  const auto limit = fw::plugins::file_system::kMaxHeldFileBytes;
  // Sparse files: a size of any length costs no disk.
  const auto sparse = [&](const std::string& name, std::uint64_t size) {
    const std::string path = in_home("Documents/" + name);
    write_disk(path, "");
    // Growing a file this way fills it with NUL bytes that take no blocks, and these are valid
    // text, so the reply has as many bytes as the file.
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
  };
  const std::string at_limit = sparse("at-limit.txt", limit);
  const std::string past_limit = sparse("past-limit.txt", limit + 1);
  // Widened before the shift, because 4 << 30 does not fit into an `int`. A size of 2 to the power
  // of 32 would also turn into 0 if it were cut to 32 bits.
  const std::string four_gib = sparse("four-gib.txt", std::uint64_t{4} << 30);
  // A device that gives bytes for ever, reached as a file picked in a dialog.
  program.driver.app().picked_paths().add_file("/dev/zero");
  const std::string too_large = ": larger than 64 MiB, the most that is read into memory at once";
  const std::size_t mib = 1 << 20;
  struct Case {
    std::string command;
    std::string path;
    bool ok;
    // How much the peak may rise during the call, in bytes.
    std::size_t most_growth;
  };
  // A regular file past the limit can be refused by its size, so 16 MiB of growth is plenty. A
  // device reports no useful size and has to be read up to the limit before it can be refused,
  // hence twice the limit. The accepted text gets three times, as it is held more than once on its
  // way to the reply.
  const std::vector<Case> cases = {
      {"read_text_file", at_limit, true, 3 * limit}, {"read_text_file", past_limit, false, 16 * mib},
      {"read_text_file", four_gib, false, 16 * mib}, {"read_text_file", "/dev/zero", false, 2 * limit},
      {"read_file", "/dev/zero", false, 2 * limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.path);
    // Reset first and measured next, so peaks of earlier rows do not count and the growth starts
    // from the present level.
    reset_peak_memory();
    const long before = memory_kib("VmRSS:");
    {
      auto reply = call(c.command, {{"path", c.path}});
      // Shortened, or a wrong outcome would print up to 64 MiB of text.
      ASSERT_EQ(reply.ok, c.ok) << error_of(reply).substr(0, 200);
      if (c.ok) {
        // Taken by reference, as a copy of the text would itself raise the peak that is being
        // measured.
        EXPECT_EQ(reply.value.get_ref<const std::string&>().size(), limit);
      } else {
        EXPECT_EQ(error_of(reply), "Failed to read " + c.path + too_large);
      }
    }
    // Read after the block, but the peak keeps the highest point reached while the reply was
    // alive. Both figures are in KiB, so 16 MiB allowed are compared as 16384.
    const long grown_kib = memory_kib("VmHWM:") - before;
    EXPECT_LT(grown_kib, static_cast<long>(c.most_growth / 1024));
  }
}

TEST_F(FsPluginTest, ReadingSomethingThatIsNotAFileSaysWhy) {
  auto missing = call("read_file", {{"path", in_home("nothing.mp3")}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            Json("Failed to read " + in_home("nothing.mp3") + ": No such file or directory (os error 2)"));
  // A folder can be opened for reading on Linux, but reading from it fails; the reply has to pass
  // this error on instead of an empty text.
  auto folder = call("read_text_file", {{"path", home.home().string()}});
  EXPECT_FALSE(folder.ok);
  EXPECT_THAT(error_of(folder), HasSubstr("Is a directory (os error 21)"));
}

// -------------------------------------------------------------------------------------- entries, folders

TEST_F(FsPluginTest, ExistsAndStatDescribeEntries) {
  const fs::path file = home.home() / "Music" / "take.wav";
  write_disk(file, "RIFF0000");
  fs::permissions(file, fs::perms(0640));
  // Times go in as seconds and nanoseconds and come out in milliseconds: 1,600,000,000 s and
  // 250,000,000 ns make 1600000000250. The fractions show that they are not cut to whole seconds.
  const timespec times[2] = {{1'600'000'000, 250'000'000},
                             {1'700'000'000, 123'000'000}};  // access, modification
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  fs::create_symlink(file, home.home() / "latest.wav");
  fs::create_symlink(home.home() / "gone.wav", home.home() / "dangling.wav");

  EXPECT_EQ(call("exists", {{"path", file.string()}}).value, Json(true));
  EXPECT_EQ(call("exists", {{"path", in_home("Music/none.wav")}}).value, Json(false));
  // A link to nothing does not exist for this command, because it looks at what the link leads to.
  EXPECT_EQ(call("exists", {{"path", in_home("dangling.wav")}}).value, Json(false));

  auto stat = call("stat", {{"path", in_home("latest.wav")}});
  ASSERT_TRUE(stat.ok) << error_of(stat);
  std::vector<std::string> keys;
  for (const auto& [key, value] : stat.value.items()) keys.push_back(key);
  // Compared in sequence, and the names are not alphabetical, so this also relies on `Json`
  // keeping its keys in the order they were added.
  EXPECT_EQ(keys, (std::vector<std::string>{"isFile", "isDirectory", "isSymlink", "size", "mtime", "atime",
                                            "birthtime", "readonly", "mode"}));
  EXPECT_EQ(stat.value["isFile"], Json(true));
  // `stat` describes the file behind the link, so the link itself does not show; `lstat` below
  // gives the opposite answer for the same path.
  EXPECT_EQ(stat.value["isSymlink"], Json(false));
  EXPECT_EQ(stat.value["size"], Json(8));
  EXPECT_EQ(stat.value["mtime"], Json(1'700'000'000'123));
  EXPECT_EQ(stat.value["atime"], Json(1'600'000'000'250));
  // Not every file system records when a file was made, so null is accepted here.
  EXPECT_TRUE(stat.value["birthtime"].is_null() || stat.value["birthtime"].is_number_integer());
  EXPECT_EQ(stat.value["readonly"], Json(false));
  // The mode is the full one, with the bits for the kind of file as well as the permissions.
  EXPECT_EQ(stat.value["mode"].get<unsigned>(), S_IFREG | 0640u);

  auto lstat = call("lstat", {{"path", in_home("latest.wav")}});
  ASSERT_TRUE(lstat.ok) << error_of(lstat);
  EXPECT_EQ(lstat.value["isSymlink"], Json(true));
  EXPECT_EQ(lstat.value["isFile"], Json(false));

  // With no write bit left for anyone, the file counts as read-only.
  fs::permissions(file, fs::perms(0444));
  EXPECT_EQ(call("stat", {{"path", file.string()}}).value["readonly"], Json(true));
  auto folder = call("stat", {{"path", in_home("Music")}});
  EXPECT_EQ(folder.value["isDirectory"], Json(true));

  auto missing = call("stat", {{"path", in_home("none")}});
  EXPECT_FALSE(missing.ok);
  EXPECT_THAT(error_of(missing), HasSubstr("No such file or directory (os error 2)"));
}

TEST_F(FsPluginTest, MkdirAndReadDirWorkOnFolders) {
  const std::string top = in_home("Exports");
  ASSERT_TRUE(call("mkdir", {{"path", top}}).ok);
  EXPECT_TRUE(fs::is_directory(top));
  // Without `recursive`, a folder that exists is an error and so is a missing parent. With it,
  // missing parents are made and an existing folder is accepted, as the calls below show.
  auto again = call("mkdir", {{"path", top}});
  EXPECT_FALSE(again.ok);
  EXPECT_THAT(error_of(again), HasSubstr("File exists (os error 17)"));
  auto nested = call("mkdir", {{"path", in_home("Exports/a/b")}});
  EXPECT_FALSE(nested.ok);
  EXPECT_THAT(error_of(nested), HasSubstr("No such file or directory (os error 2)"));
  ASSERT_TRUE(call("mkdir", {{"path", in_home("Exports/a/b")}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_TRUE(fs::is_directory(in_home("Exports/a/b")));
  EXPECT_TRUE(call("mkdir", {{"path", in_home("Exports/a/b")}, {"options", {{"recursive", true}}}}).ok);

  write_disk(home.home() / "Exports" / "z.txt", "z");
  write_disk(home.home() / "Exports" / "B.pdf", "b");
  // A link to a folder is reported as both a folder and a link, so a page can open it like a
  // folder and still tell the difference.
  fs::create_symlink(home.home() / "Exports" / "a", home.home() / "Exports" / "link");
  auto listing = call("read_dir", {{"path", top}});
  ASSERT_TRUE(listing.ok) << error_of(listing);
  // The entries come sorted by their bytes, which puts the capital "B" before the small "a", and
  // not in the order in which they were made.
  EXPECT_EQ(listing.value, Json::parse(R"([
      {"name": "B.pdf", "isFile": true, "isDirectory": false, "isSymlink": false},
      {"name": "a", "isFile": false, "isDirectory": true, "isSymlink": false},
      {"name": "link", "isFile": false, "isDirectory": true, "isSymlink": true},
      {"name": "z.txt", "isFile": true, "isDirectory": false, "isSymlink": false}])"));
}

TEST_F(FsPluginTest, RemoveTakesFilesEmptyFoldersAndWholeTreesOnlyWhenAsked) {
  write_disk(home.home() / "Old" / "sub" / "a.txt", "a");
  write_disk(home.home() / "single.txt", "s");
  fs::create_directory(home.home() / "Empty");

  EXPECT_TRUE(call("remove", {{"path", in_home("single.txt")}}).ok);
  EXPECT_FALSE(fs::exists(home.home() / "single.txt"));
  EXPECT_TRUE(call("remove", {{"path", in_home("Empty")}}).ok);
  EXPECT_FALSE(fs::exists(home.home() / "Empty"));

  // Without `recursive`, a folder with contents is refused by the system itself, and what is below
  // it stays.
  auto not_empty = call("remove", {{"path", in_home("Old")}});
  EXPECT_FALSE(not_empty.ok);
  EXPECT_THAT(error_of(not_empty), HasSubstr("Directory not empty (os error 39)"));
  EXPECT_EQ(read_disk(home.home() / "Old" / "sub" / "a.txt"), "a");

  EXPECT_TRUE(call("remove", {{"path", in_home("Old")}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(fs::exists(home.home() / "Old"));

  // Removing what is already gone is an error, not a silent success.
  auto missing = call("remove", {{"path", in_home("Old")}});
  EXPECT_FALSE(missing.ok);
  EXPECT_THAT(error_of(missing), HasSubstr("No such file or directory (os error 2)"));
}

// A tree is walked on a stack of its own, so no depth can overflow the thread's; a tree deeper than the walk
// goes is refused whole, and the program goes on.
TEST_F(FsPluginTest, ARecursiveRemoveTakesDeepTreesAndRefusesOnesDeeperThanItsLimitWhole) {
  const int limit = static_cast<int>(fw::plugins::file_system::kMaxTreeDepth);
  const std::string deep = in_home("Deep");
  const std::string too_deep = "Failed to remove " + deep + ": it holds folders nested more than " +
                               std::to_string(limit) + " levels deep";
  // The path that the refusal must name: the top and limit - 1 times "/d", which is the folder
  // that holds ".git" in the last row.
  std::string hidden_at_the_bottom = deep;
  for (int i = 0; i < limit - 1; ++i) hidden_at_the_bottom += "/d";
  struct Case {
    std::string label;
    int depth;
    std::string last;
    std::string error;  // empty: removed
  };
  // The rows lie close to the limit on both sides. In the last one ".git" is itself the level that
  // reaches the limit, so depth cannot be the reason for that refusal.
  const std::vector<Case> cases = {
      {"as deep as the limit", limit, "", ""},
      {"one level deeper", limit + 1, "", too_deep},
      {"many levels deeper", 2 * limit, "", too_deep},
      // Judged at the bottom as at the top: a hidden folder there keeps the whole tree.
      {"a hidden folder at the bottom", limit - 1, ".git",
       "Path not allowed: " + hidden_at_the_bottom + "/.git"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew in each round; its destructor clears what a refused call has left, and the next
    // constructor needs that, as it fails on an existing "d".
    FolderChain chain(deep, c.depth, c.last);
    auto reply = call("remove", {{"path", deep}, {"options", {{"recursive", true}}}});
    if (c.error.empty()) {
      EXPECT_TRUE(reply.ok) << error_of(reply);
      EXPECT_FALSE(fs::exists(deep));
    } else {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(error_of(reply), c.error);
      // The full depth must still be there: the tree has to be judged to the bottom before the
      // first folder is removed.
      EXPECT_EQ(chain.depth(), c.depth);
    }
  }
  // The last chain has been cleared by now. The call also shows that the program still answers
  // after the deep trees.
  EXPECT_EQ(call("exists", {{"path", deep}}).value, Json(false));
}

TEST_F(FsPluginTest, ARecursiveRemoveInAPickedFolderReachesEverythingBelowIt) {
  const fs::path picked = outside.path() / "exports";
  write_disk(picked / "2024" / "05" / "notes.txt", "n");
  // In the home a hidden folder would stop the removal; below a folder that was picked, it goes
  // with the rest.
  write_disk(picked / "2024" / ".cache" / "x", "x");
  program.driver.app().picked_paths().add_folder(picked);
  auto removed = call("remove", {{"path", (picked / "2024").string()}, {"options", {{"recursive", true}}}});
  EXPECT_TRUE(removed.ok) << error_of(removed);
  EXPECT_FALSE(fs::exists(picked / "2024"));
}

// Nothing is made unless the whole path can be: neither a path longer than the system takes, as written or
// where a link leads, nor a name longer than a name may be leaves the folders before it behind.
TEST_F(FsPluginTest, ARecursiveMkdirThatIsRefusedMakesNothing) {
  // A link to a folder whose path is nearly as long as a path may be: a few names more are too many.
  fs::path bottom = home.home();
  while (bottom.native().size() < 3900) bottom /= std::string(100, 'x');
  // The loop stops at the first length of 3900 or more. A step adds 101 bytes, so the path ends at
  // 4000 at most, short enough to be made in one call.
  fs::create_directories(bottom);
  fs::create_directory_symlink(bottom, home.home() / "far");

  std::string twenty_thousand_levels = in_home("Made");
  // Each round adds 2 bytes, so the path has over 40,000 and is too long as written.
  for (int i = 0; i < 20'000; ++i) twenty_thousand_levels += "/a";
  std::string past_the_link = in_home("far");
  // Adds 240 bytes to a short path, which is fine as written. Behind the link they follow at least
  // 3900 others, and 4140 is more than the system takes.
  for (int i = 0; i < 60; ++i) past_the_link += "/new";
  const auto too_long = [](const std::string& path) {
    return "Failed to create directory " + path + ": File name too long (os error 36)";
  };
  struct Case {
    std::string label;
    std::string path;
    std::string error;
    // The first folder that a call making one level after the other would have left behind before
    // it failed.
    fs::path first_made;
  };
  // The first row is refused as a bad argument, before the disk comes into play. The other two fit
  // as arguments and get the system's error: a single name may have 255 bytes, and this one has
  // 256.
  const std::vector<Case> cases = {
      {"twenty thousand levels", twenty_thousand_levels,
       fw::errors::invalid_argument("plugin:fs|mkdir", "path",
                                    "the path is longer than the 4095 bytes that the system takes"),
       home.home() / "Made"},
      {"a name too long", in_home("Made/sub/" + std::string(256, 'n')),
       too_long(in_home("Made/sub/" + std::string(256, 'n'))), home.home() / "Made"},
      {"too long where the link leads", past_the_link, too_long(past_the_link), bottom / "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto reply = call("mkdir", {{"path", c.path}, {"options", {{"recursive", true}}}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(error_of(reply), c.error);
    EXPECT_FALSE(fs::exists(c.first_made));
  }
}

TEST_F(FsPluginTest, RenameMovesAndCopyFileDuplicatesReplacingTheTarget) {
  write_disk(home.home() / "a.txt", "first");
  write_disk(home.home() / "b.txt", "second");
  // The target exists already and is replaced, as a rename does on this system, without being
  // asked first.
  auto renamed = call("rename", {{"oldPath", in_home("a.txt")}, {"newPath", in_home("b.txt")}});
  ASSERT_TRUE(renamed.ok) << error_of(renamed);
  EXPECT_FALSE(fs::exists(home.home() / "a.txt"));
  EXPECT_EQ(read_disk(home.home() / "b.txt"), "first");

  const std::string recording = random_bytes(2 * 1024 * 1024 + 5, 9);
  write_disk(home.home() / "take.mp3", recording);
  // An unusual mode on purpose: no default would produce 0604, so finding it on the copy proves
  // that it came from the source.
  fs::permissions(home.home() / "take.mp3", fs::perms(0604));
  // The target has other content and is shorter, so the copy must replace it in full.
  write_disk(home.home() / "Backup" / "take.mp3", "older backup");
  auto copied =
      call("copy_file", {{"fromPath", in_home("take.mp3")}, {"toPath", in_home("Backup/take.mp3")}});
  ASSERT_TRUE(copied.ok) << error_of(copied);
  EXPECT_EQ(read_disk(home.home() / "Backup" / "take.mp3"), recording);
  EXPECT_EQ(read_disk(home.home() / "take.mp3"), recording);
  EXPECT_EQ(fs::status(home.home() / "Backup" / "take.mp3").permissions(), fs::perms(0604));
  EXPECT_EQ(names_in(home.home() / "Backup"), (std::vector<std::string>{"take.mp3"}));

  auto from_missing = call("copy_file", {{"fromPath", in_home("none.mp3")}, {"toPath", in_home("x.mp3")}});
  EXPECT_FALSE(from_missing.ok);
  EXPECT_THAT(error_of(from_missing), HasSubstr("No such file or directory (os error 2)"));
  // The source has to be opened before the target is made, or the failed copy would leave an empty
  // file.
  EXPECT_FALSE(fs::exists(home.home() / "x.mp3"));
}

// ------------------------------------------------------------------------------------- the calls themselves

TEST_F(FsPluginTest, MalformedArgumentsGetTheFrameworksTexts) {
  const std::string path = in_home("x");
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // The messages name the command in full, with the plugin's prefix, as the page called it.
  auto cmd = [](const std::string& name) { return "plugin:fs|" + name; };
  // The text with the NUL is given its length of 8, since it would otherwise end at the NUL. A
  // nested option is named with its parent, as in "options.recursive".
  const std::vector<Case> cases = {
      {"read_file", Json::object(), fw::errors::missing_argument(cmd("read_file"), "path")},
      {"read_file",
       {{"path", 5}},
       fw::errors::wrong_argument_type(cmd("read_file"), "path", "a string", "number")},
      {"exists",
       {{"path", std::string("/tmp/a\0b", 8)}},
       fw::errors::invalid_argument(cmd("exists"), "path", "the path contains a NUL character")},
      {"write_text_file",
       {{"path", path}, {"data", 5}},
       fw::errors::wrong_argument_type(cmd("write_text_file"), "data", "a string", "number")},
      {"mkdir",
       {{"path", path}, {"options", "yes"}},
       fw::errors::wrong_argument_type(cmd("mkdir"), "options", "an object", "string")},
      {"mkdir",
       {{"path", path}, {"options", {{"recursive", "yes"}}}},
       fw::errors::wrong_argument_type(cmd("mkdir"), "options.recursive", "a boolean", "string")},
      {"write_file",
       {{"path", path}, {"data", Json::array()}, {"options", {{"append", 1}}}},
       fw::errors::wrong_argument_type(cmd("write_file"), "options.append", "a boolean", "number")},
      {"rename", {{"oldPath", path}}, fw::errors::missing_argument(cmd("rename"), "newPath")},
      {"copy_file",
       {{"fromPath", 1}, {"toPath", path}},
       fw::errors::wrong_argument_type(cmd("copy_file"), "fromPath", "a string", "number")},
      {"stat",
       {{"path", ""}},
       fw::errors::invalid_argument(cmd("stat"), "path", "the path must be absolute, got \"\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
  }
  // Several rows carry a good path with a bad option or bad data. None may have made the file or
  // folder before the mistake was found.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(FsPluginTest, GrantedCommandsWithoutAnImplementationAreRefusedAndScopeNamesAreUnknown) {
  // These names are known to the plugin but nothing carries them out. The path given is a valid
  // one in the home, so the refusal cannot be about the path.
  for (const std::string name :
       {"create", "fstat", "ftruncate", "open", "read", "read_text_file_lines", "read_text_file_lines_next",
        "seek", "truncate", "unwatch", "watch", "write"}) {
    SCOPED_TRACE(name);
    auto reply = call(name, {{"path", in_home("x")}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("plugin:fs|" + name + " is not supported on this platform"));
    // Exactly one answer, so the plugin's refusal is not followed by a second one from the
    // framework.
    EXPECT_EQ(program.driver.answers_to_last_call(), 1);
  }
  // These names are not commands at all, so they get the ordinary text for an unknown command and
  // not the one about the platform.
  for (const std::string name : {"scope-app-index", "scope-app-recursive"}) {
    SCOPED_TRACE(name);
    auto reply = call(name, Json::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(fw::errors::command_not_found("plugin:fs|" + name)));
  }
}

}  // namespace
}  // namespace quellary
