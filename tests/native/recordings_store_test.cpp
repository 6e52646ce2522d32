// The recordings folder as the page sees it: listing, rename, delete, sizes, free space and the file manager.
#include "recording/recordings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "headless_app.h"
#include "platform/os/file_info.h"
#include "platform/os/file_ops.h"
#include "platform/os/local_time.h"
#include "recording/program_folders.h"
#include "stand_in_program.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::Json;
using recording::Recording;

// Replaces a file that is already there. The default content is plain text, not audio, as these
// tests go by names, sizes and paths.
void write_file(const fs::path& path, std::string_view content = "mp3") {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the order of the records, so it serves for checking a sort too.
std::vector<std::string> file_names(const std::vector<Recording>& recordings) {
  std::vector<std::string> names;
  for (const auto& r : recordings) names.push_back(r.filename);
  return names;
}

// The members are built in the order they are declared: the temporary home has to be in place
// before the recordings folder is asked for, or the tests would work on the user's own folder.
class RecordingsStoreTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  // No session bus: revealing a file must fall back to opening its folder.
  testing::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quellary-test-bus"};
  fs::path dir = recording::get_recordings_dir();
};

// The entry's name alone decides, and its ".mp3" must be in lower case. Even a directory with such
// a name is listed.
TEST_F(RecordingsStoreTest, ListsOnlyExactMp3EntriesAsRecordsWithTheirKeysInOrder) {
  write_file(dir / "a.mp3", "abc");
  // ".mp3" has no extension by the path rules: a name that begins with its only dot is all stem.
  for (const char* other : {"b.MP3", "c.wav", ".mp3", "d.mp3.tmp", "e.Mp3"}) write_file(dir / other);
  fs::create_directory(dir / "x.mp3");
  // These two bytes can't occur in UTF-8, though the file system accepts them in a name.
  write_file(dir / "\xff\xfe.mp3");

  auto listed = recording::list_recordings();
  ASSERT_TRUE(listed) << listed.error();
  auto names = file_names(*listed);
  // Sorted by name here because the order of the listing isn't what this test is about.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.mp3", "unknown.mp3", "x.mp3"}));

  const auto a = std::find_if(listed->begin(), listed->end(), [](auto& r) { return r.id == "a.mp3"; });
  ASSERT_NE(a, listed->end());
  const Json record = recording::to_json(*a);
  std::vector<std::string> keys;
  // The keys are compared in the order the record gives them, so reordering the fields would fail
  // as well.
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "size", "created_at", "local_path"}));
  EXPECT_EQ(record["id"], "a.mp3");
  EXPECT_EQ(record["filename"], "a.mp3");
  EXPECT_TRUE(record["size"].is_number_unsigned());
  EXPECT_EQ(record["size"], 3);
  EXPECT_EQ(record["local_path"], (dir / "a.mp3").string());
  // The expected text comes from the entry's own creation time, which the test can't choose.
  EXPECT_EQ(record["created_at"], platform::rfc3339_local(platform::entry_info(dir / "a.mp3")->created));
  const auto bad =
      std::find_if(listed->begin(), listed->end(), [](auto& r) { return r.id == "unknown.mp3"; });
  ASSERT_NE(bad, listed->end()) << "a name that is not UTF-8 is listed under a stand-in name";
  EXPECT_EQ(bad->filename, "unknown.mp3");
  EXPECT_EQ(bad->local_path, "");
  // A fraction has three, six or nine digits or is left out, and the offset is always in numbers,
  // not "Z".
  EXPECT_TRUE(std::regex_match(
      record["created_at"].get<std::string>(),
      std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")))
      << record["created_at"];
}

TEST_F(RecordingsStoreTest, AnEmptyOrMissingFolderListsAsAnEmptyArray) {
  testing::HeadlessProgram program;
  auto empty = program.invoke("get_recordings");
  ASSERT_TRUE(empty.ok) << empty.value.dump();
  // Compares the JSON text, so that null or an empty object wouldn't pass for an empty array.
  EXPECT_EQ(empty.value.dump(), "[]");

  // Removed while the program runs: the command has to cope with it, not just the start.
  fs::remove_all(dir);
  auto missing = program.invoke("get_recordings");
  ASSERT_TRUE(missing.ok) << missing.value.dump();
  EXPECT_EQ(missing.value.dump(), "[]");
  EXPECT_TRUE(fs::is_directory(dir)) << "the folder is made again";
}

TEST_F(RecordingsStoreTest, ListsNewestFirst) {
  // Creation times cannot be set on this file system, so the files are made one after the other; the pause
  // outlasts the file system's clock granularity.
  for (const char* name : {"first.mp3", "second.mp3", "third.mp3"}) {
    write_file(dir / name);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  testing::HeadlessProgram program;
  auto reply = program.invoke("get_recordings");
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  ASSERT_EQ(reply.value.size(), 3u);
  EXPECT_EQ(reply.value[0]["id"], "third.mp3");
  EXPECT_EQ(reply.value[1]["id"], "second.mp3");
  EXPECT_EQ(reply.value[2]["id"], "first.mp3");
}

// Works on hand-made records, since a real file's creation time can't be set to give equal or
// fractional times.
TEST(RecordingOrder, ComparesTheTextsAndKeepsTheOrderOfEqualOnes) {
  auto make = [](std::string id, std::string created) {
    return Recording{id, id, 0, std::move(created), ""};
  };
  std::vector<Recording> recordings = {
      make("old", "2025-03-14T09:30:11.5+01:00"),        make("tie-1", "2025-03-14T09:30:12+01:00"),
      make("fraction", "2025-03-14T09:30:12.345+01:00"), make("tie-2", "2025-03-14T09:30:12+01:00"),
      make("new", "2025-03-15T00:00:00-05:00"),
  };
  // At the first difference after "09:30:12" stands '.' or '+', and '.' is the greater, so
  // "fraction" comes before the ties. The two equal texts keep their order from above.
  recording::sort_newest_first(recordings);
  // Without a fraction the offset's sign follows the seconds, and it sorts below the full stop.
  EXPECT_EQ(file_names(recordings), (std::vector<std::string>{"new", "fraction", "tie-1", "tie-2", "old"}));
}

// The zones are written as POSIX rules, so no time zone database is needed. Their sign is turned
// round: "EST5" is five hours behind UTC and is written as -05:00.
TEST(LocalTime, WritesRfc3339WithTheZoneOffsetOfThatInstant) {
  using namespace std::chrono;
  const auto at = [](long long seconds, long long nanos) {
    // Cast to the clock's own unit, which may be coarser than the nanoseconds given.
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds * 1s + nanos * 1ns));
  };
  // 2025-03-14T08:30:12Z and 2025-07-01T12:00:00Z
  const long long march = 1741941012, july = 1751371200;
  // The fraction takes the fewest groups of three digits that lose nothing: 120000000 ns gives
  // ".120", 1 ns gives ".000000001" and 0 gives none. Summer time in the first zone starts on the
  // last Sunday of March, so 14 March still has +01:00 and July has +02:00.
  struct Case {
    const char* zone;
    system_clock::time_point instant;
    const char* text;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", at(march, 345678900), "2025-03-14T09:30:12.345678900+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", at(july, 0), "2025-07-01T14:00:00+02:00"},
      {"UTC0", at(march, 0), "2025-03-14T08:30:12+00:00"},
      {"UTC0", at(march, 120000000), "2025-03-14T08:30:12.120+00:00"},
      {"UTC0", at(march, 123456000), "2025-03-14T08:30:12.123456+00:00"},
      {"UTC0", at(march, 1), "2025-03-14T08:30:12.000000001+00:00"},
      {"EST5", at(march, 0), "2025-03-14T03:30:12-05:00"},
      {"IST-5:30", at(march, 0), "2025-03-14T14:00:12+05:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // The C library keeps the zone it last read, so tzset must follow each change. The one after
    // the loop picks up the value that was there before.
    testing::ScopedEnv zone("TZ", c.zone);
    ::tzset();
    EXPECT_EQ(platform::rfc3339_local(c.instant), c.text);
  }
  ::tzset();
}

TEST_F(RecordingsStoreTest, DeleteRemovesOnlyMp3FilesInsideTheFolder) {
  testing::TempDir elsewhere;
  write_file(dir / "keep.wav");
  write_file(elsewhere.path() / "outside.mp3");
  // The link lies in the folder but leads out of it, so a check on the path's text alone would let
  // it through.
  fs::create_symlink(elsewhere.path() / "outside.mp3", dir / "link.mp3");
  // Its name and place pass the checks, so the refusal comes from the removal itself, in the
  // system's words.
  fs::create_directory(dir / "folder.mp3");
  struct Case {
    fs::path path;
    const char* error;
  } refused[] = {
      {dir / "missing.mp3", "File does not exist"},
      {dir / "keep.wav", "Only MP3 files can be deleted"},
      {elsewhere.path() / "outside.mp3", "Path is outside the allowed directory"},
      {dir / "link.mp3", "Path is outside the allowed directory"},
      {dir / "folder.mp3", "Failed to delete file: Is a directory (os error 21)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    auto deleted = recording::delete_recording(c.path.string());
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), c.error);
  }
  // A refusal must leave the file alone too; an error message by itself wouldn't prove that.
  EXPECT_TRUE(fs::exists(dir / "keep.wav"));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "outside.mp3"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.mp3"));

  write_file(dir / "gone.mp3");
  testing::HeadlessProgram program;
  auto reply = program.invoke("delete_recording", Json{{"filePath", (dir / "gone.mp3").string()}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  // Success is answered with JSON null.
  EXPECT_EQ(reply.value, Json());
  EXPECT_FALSE(fs::exists(dir / "gone.mp3"));
}

// One final ".mp3" or ".MP3" is taken off and ".mp3" put back, so "notes.mp3.mp3" stays as it is,
// while ".Mp3" isn't recognised and gets a second ending. Outer white space and the characters
// ':', '/', '<' and '>' are dropped, which turns "Q3/Q4" into "Q3Q4".
TEST_F(RecordingsStoreTest, RenameCleansTheNameAndKeepsTheExtension) {
  struct Case {
    const char* new_name;
    const char* file_name;
  } cases[] = {
      {"Team sync.mp3", "Team sync.mp3"},     {"Team sync.MP3", "Team sync.mp3"},
      {"Team sync.Mp3", "Team sync.Mp3.mp3"}, {" \t Meeting: Q3/Q4 <final>\n", "Meeting Q3Q4 final.mp3"},
      {"notes.mp3.mp3", "notes.mp3.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_name);
    // Made anew for each case, as the rename before has moved it away.
    write_file(dir / "meeting.mp3", "audio");
    auto renamed = recording::rename_recording((dir / "meeting.mp3").string(), c.new_name);
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ(*renamed, (dir / c.file_name).string());
    EXPECT_EQ(read_file(dir / c.file_name), "audio");
    EXPECT_FALSE(fs::exists(dir / "meeting.mp3"));
    // The first two cases end in the same name, so a file left here would make the second fail as
    // already existing.
    fs::remove(dir / c.file_name);
  }
}

// Trimming comes before the ending is taken off: " taken.MP3 " becomes "taken" and meets the
// existing file, and ".mp3" leaves nothing of a name. The message gives the name without its
// ending.
TEST_F(RecordingsStoreTest, RenameRefusesWithoutTouchingAnyFile) {
  testing::TempDir elsewhere;
  write_file(dir / "meeting.mp3", "mine");
  write_file(dir / "taken.mp3", "theirs");
  write_file(dir / "take.wav");
  write_file(elsewhere.path() / "outside.mp3");
  const std::string meeting = (dir / "meeting.mp3").string();
  struct Case {
    std::string old_path;
    const char* new_name;
    const char* error;
  } cases[] = {
      {(dir / "missing.mp3").string(), "x", "File does not exist"},
      {(dir / "take.wav").string(), "x", "Only MP3 files can be renamed"},
      {(elsewhere.path() / "outside.mp3").string(), "x", "Path is outside the allowed directory"},
      {meeting, "   ", "Invalid filename"},
      {meeting, ".mp3", "Invalid filename"},
      {meeting, "CON", "Reserved filename"},
      {meeting, "taken", "File 'taken' already exists"},
      {meeting, " taken.MP3 ", "File 'taken' already exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.old_path) + " -> " + c.new_name);
    auto renamed = recording::rename_recording(c.old_path, c.new_name);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), c.error);
  }
  // The contents are compared, not just the names, so a file overwritten on the way to an error
  // would show.
  EXPECT_EQ(read_file(dir / "meeting.mp3"), "mine");
  EXPECT_EQ(read_file(dir / "taken.mp3"), "theirs");
  EXPECT_TRUE(fs::exists(elsewhere.path() / "outside.mp3"));
}

TEST_F(RecordingsStoreTest, RenameToTheNameItHasReturnsThePathAsGiven) {
  write_file(dir / "meeting.mp3");
  // Names the same file in a roundabout way. The answer must repeat this spelling and not a tidied
  // one, and the file must not be refused as its own duplicate.
  const std::string spelled = dir.string() + "//./meeting.mp3";
  testing::HeadlessProgram program;
  auto reply = program.invoke("rename_recording", Json{{"oldPath", spelled}, {"newName", " meeting.mp3"}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value, Json(spelled));
  EXPECT_TRUE(fs::exists(dir / "meeting.mp3"));
}

// Doesn't use the fixture, because the data folder has to be a symbolic link before the recordings
// folder is asked for.
TEST(RecordingsStoreLinkedHome, RenameAnswersWithTheUnresolvedFolderPath) {
  testing::TempDir root;
  fs::create_directories(root.path() / "real");
  fs::create_directory_symlink(root.path() / "real", root.path() / "linked");
  testing::ScopedEnv data("XDG_DATA_HOME", (root.path() / "linked").string());
  const fs::path dir = recording::get_recordings_dir();
  write_file(dir / "a.mp3");
  auto renamed = recording::rename_recording((dir / "a.mp3").string(), "b");
  ASSERT_TRUE(renamed) << renamed.error();
  // The answer keeps "linked", the path the caller knows, though the file lies under "real".
  EXPECT_EQ(*renamed, (root.path() / "linked" / "Quellary" / "recordings" / "b.mp3").string());
  EXPECT_TRUE(fs::exists(root.path() / "real" / "Quellary" / "recordings" / "b.mp3"));
}

// The move itself must refuse an existing target, because a file can appear after an earlier check
// for one.
TEST(NoReplaceRename, LeavesAFileAtTheTargetInPlace) {
  testing::TempDir dir;
  write_file(dir.path() / "from", "new");
  write_file(dir.path() / "to", "appeared meanwhile");
  EXPECT_EQ(platform::rename_no_replace(dir.path() / "from", dir.path() / "to"), std::errc::file_exists);
  EXPECT_EQ(read_file(dir.path() / "to"), "appeared meanwhile");
  EXPECT_EQ(read_file(dir.path() / "from"), "new");
  // The call returns an error code, so false means that the rename succeeded.
  EXPECT_FALSE(platform::rename_no_replace(dir.path() / "from", dir.path() / "free"));
  EXPECT_EQ(read_file(dir.path() / "free"), "new");
}

TEST_F(RecordingsStoreTest, SizesInMebibytesAndFreeSpaceInGibibytes) {
  testing::TempDir elsewhere;
  // The comma makes the file first and then names it, since resize_file needs an existing one.
  // 3145728 is 3 * 1048576, so the result is exactly 3.0.
  fs::resize_file((write_file(elsewhere.path() / "three"), elsewhere.path() / "three"), 3145728);
  fs::resize_file((write_file(elsewhere.path() / "million"), elsewhere.path() / "million"), 1000000);
  EXPECT_EQ(*recording::file_size_mb((elsewhere.path() / "three").string()), 3.0);
  // A million bytes are about 0.954 MiB; dividing by 1000 twice would give 1.0 and fail here.
  EXPECT_DOUBLE_EQ(*recording::file_size_mb((elsewhere.path() / "million").string()), 1000000.0 / 1048576.0);
  auto missing = recording::file_size_mb((elsewhere.path() / "none").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to get file metadata: No such file or directory (os error 2)");

  testing::HeadlessProgram program;
  auto space = program.invoke("get_available_disk_space_gb");
  ASSERT_TRUE(space.ok) << space.value.dump();
  // The number must be a float even if the free space happens to be whole.
  ASSERT_TRUE(space.value.is_number_float());
  EXPECT_GT(space.value.get<double>(), 0.0);

  auto path = program.invoke("get_recordings_dir_path");
  ASSERT_TRUE(path.ok);
  EXPECT_EQ(path.value, Json(dir.string()));
}

// A recording's own folder is expected in its resolved form, as the file's path is resolved on the
// way. The fallback opens the recordings folder as the program spells it.
TEST_F(RecordingsStoreTest, TheFileManagerOpensTheFolderOrTheRecordingsFolder) {
  write_file(dir / "talk.mp3");
  testing::TempDir elsewhere;
  write_file(elsewhere.path() / "outside.mp3");
  struct Case {
    const char* label;
    std::function<fw::Status(const std::string&)> call;
    fs::path opened;
  } cases[] = {
      {"open the folder", [](const std::string& opener) { return recording::open_recordings_folder(opener); },
       dir},
      {"reveal without a file manager on the bus: its folder",
       [&](const std::string& opener) {
         return recording::show_recording_in_folder((dir / "talk.mp3").string(), opener);
       },
       fs::canonical(dir)},
      {"reveal outside: the recordings folder",
       [&](const std::string& opener) {
         return recording::show_recording_in_folder((elsewhere.path() / "outside.mp3").string(), opener);
       },
       dir},
      {"reveal of nothing: the recordings folder",
       [&](const std::string& opener) {
         return recording::show_recording_in_folder((dir / "none.mp3").string(), opener);
       },
       dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::StandInProgram opener;
    auto opened = c.call(opener.path().string());
    ASSERT_TRUE(opened) << opened.error();
    // Exactly one call with exactly one argument, the folder.
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{c.opened.string()}}));
  }

  // With no file manager on the bus and an opener that doesn't exist, nothing is left to try, so
  // the start's failure is reported.
  auto failed = recording::show_recording_in_folder((dir / "talk.mp3").string(), "/nonexistent/xdg-open");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to open folder: No such file or directory (os error 2)");
}

TEST_F(RecordingsStoreTest, TheFolderCommandsReachTheDesktopOpenerOnThePath) {
  testing::StandInProgram opener;
  testing::ScopedEnv path("PATH", opener.folder().string());
  testing::HeadlessProgram program;
  // A path outside the recordings folder isn't an error here: the command opens the recordings
  // folder and answers null.
  auto reply = program.invoke("show_recording_in_folder", Json{{"filePath", "/etc/passwd"}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value, Json());
  EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{dir.string()}}));
}

}  // namespace
}  // namespace quellary
