// Temporary uploads and the conversion of the user's media into the recordings folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <set>

#include "headless_app.h"
#include "platform/os/file_lock.h"
#include "platform/os/process.h"
#include "recording/converter.h"
#include "recording/program_folders.h"
#include "recording/temp_uploads.h"
#include "recording/upload_conversion.h"
#include "recording/wav_writer.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::Json;
using ::testing::HasSubstr;

// Checks how uploaded bytes and media files reach the program's temporary and recordings folders,
// partly through the recording functions and partly through the commands of a headless program.
// Uploads are saved under filtered names and deleted again inside the temporary folder.
// Conversions take a free name in the recordings folder, write to a ".part" file and end as an
// MP3. Most conversion tests use small shell scripts in place of FFmpeg, whose output tells which
// source was read or what the folder held at that moment; two use the real converter.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream closes on return, so the bytes are on disk before the
// next statement reads or converts the file. It creates no folders: the parent has to exist.
void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A set, because directory order is unspecified and the tests compare the complete contents of a
// folder.
std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// home is declared first and so is constructed before the two folders are looked up; members are
// initialised in the order they are declared.
class UploadFilesTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path temp = recording::get_temp_dir();
  fs::path recordings = recording::get_recordings_dir();
};

TEST_F(UploadFilesTest, SavesTheBytesUnderATimestampedFilteredName) {
  // Holds a zero, both line-end bytes and values above 127, which a text-mode write or a C string
  // would lose or change.
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 127, 128, 254, 255, 10, 13};
  struct Case {
    const char* filename;
    // The filter drops spaces, slashes and wildcards and keeps letters of any script, digits, dots
    // and parentheses. "../../etc/passwd" becomes "....etcpasswd", one harmless name with no
    // folder part. If nothing is left, or just "." or "..", the name falls back to "upload".
    const char* stored;
  } cases[] = {
      {"My talk (final).mp4", "upload_1718000000_Mytalk(final).mp4"},
      {"Ελληνικά_語音2.wav", "upload_1718000000_Ελληνικά_語音2.wav"},
      {"../../etc/passwd", "upload_1718000000_....etcpasswd"},
      {" ?*/ ", "upload_1718000000_upload"},
      {".", "upload_1718000000_upload"},
      {"..", "upload_1718000000_upload"},
      {"", "upload_1718000000_upload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    auto saved = recording::save_temp_file(bytes, c.filename, 1718000000);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, (temp / c.stored).string());
    EXPECT_EQ(read_file(temp / c.stored), std::string(bytes.begin(), bytes.end()));
  }

  // An upload without bytes still makes a file, so the caller gets a path it can use and not an
  // error.
  auto empty = recording::save_temp_file({}, "empty.bin", 5);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(fs::file_size(*empty), 0u);
}

TEST_F(UploadFilesTest, ByteArraysRoundTripThroughTheCommand) {
  testing::HeadlessProgram program;
  Json data = Json::array();
  std::string expected;
  // Sends each byte value once, from 255 down to 0, to show that the numbers of a JSON array
  // become single bytes without sign or encoding trouble.
  for (int i = 0; i < 256; ++i) {
    data.push_back(255 - i);
    expected.push_back(static_cast<char>(255 - i));
  }
  ::testing::internal::CaptureStdout();
  auto reply = program.invoke("save_temp_file", Json{{"data", data}, {"filename", "clip.webm"}});
  // The capture ends before the first ASSERT. An early return in between would leave standard
  // output redirected for the tests that follow.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  const fs::path stored = reply.value.get<std::string>();
  EXPECT_EQ(stored.parent_path(), temp);
  // The command takes the time itself, so the number in the name is matched by pattern and not by
  // value.
  EXPECT_THAT(stored.filename().string(), ::testing::MatchesRegex("upload_[0-9]+_clip\\.webm"));
  EXPECT_EQ(read_file(stored), expected);
  EXPECT_THAT(printed, HasSubstr("💾 Saved temp file: " + stored.string() + "\n"));
}

TEST_F(UploadFilesTest, AFolderThatCannotBeWrittenIsReported) {
  // With a plain file in the folder's place the path cannot be walked, and Linux reports ENOTDIR,
  // which is error 20.
  fs::remove_all(temp);
  write_file(temp, "a file where the folder should be");
  auto saved = recording::save_temp_file(std::vector<std::uint8_t>{1}, "a.bin", 1);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Failed to save temp file: Not a directory (os error 20)");
}

TEST_F(UploadFilesTest, CleanupDeletesOnlyInsideTheTemporaryFolder) {
  testing::TempDir elsewhere;
  write_file(elsewhere.path() / "keep.bin", "x");
  write_file(temp / "done.bin", "x");

  // Deleting a file that is already gone counts as done, so a repeated cleanup does no harm.
  EXPECT_TRUE(recording::cleanup_temp_file((temp / "never-there.bin").string()));
  auto outside = recording::cleanup_temp_file((elsewhere.path() / "keep.bin").string());
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "Path is outside the allowed directory");
  EXPECT_TRUE(fs::exists(elsewhere.path() / "keep.bin"));
  // The path begins with the temporary folder's text but leads out of it through "..". Comparing
  // prefixes of the unresolved text would accept it, and the target here is the recordings folder
  // itself.
  auto climbing = recording::cleanup_temp_file((temp / ".." / "recordings").string());
  ASSERT_FALSE(climbing);
  EXPECT_EQ(climbing.error(), "Path is outside the allowed directory");
  EXPECT_TRUE(fs::is_directory(recordings));

  testing::HeadlessProgram program;
  ::testing::internal::CaptureStdout();
  auto reply = program.invoke("cleanup_temp_file", Json{{"filePath", (temp / "done.bin").string()}});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value, Json());
  EXPECT_FALSE(fs::exists(temp / "done.bin"));
  EXPECT_THAT(printed, HasSubstr("🧹 Deleted temp file: " + (temp / "done.bin").string() + "\n"));
}

TEST(UploadStem, IsTheNameWithoutItsLastExtension) {
  // Just the last extension goes, so archive.tar.gz keeps ".tar". A leading dot belongs to the
  // name, trailing slashes are ignored, and a name that is not valid UTF-8 falls back to
  // "uploaded", since the stem becomes part of a name sent to the page as text.
  struct Case {
    const char* source;
    const char* stem;
  } cases[] = {
      {"/m/talk.mp4", "talk"},
      {"/m/archive.tar.gz", "archive.tar"},
      {"/m/.hidden", ".hidden"},
      {"/m/media/", "media"},
      {"/m/media//", "media"},
      {"/", "uploaded"},
      {"", "uploaded"},
      {"/m/README", "README"},
      {"/m/dotted.", "dotted"},
      {"/m/\xff\xfe.mp4", "uploaded"},
      {"/m/Ελληνικά.ogg", "Ελληνικά"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(recording::upload_stem(c.source), c.stem);
  }
}

TEST(ShortDuration, WritesTheValueWithItsUnit) {
  using namespace std::chrono;
  // The unit is the largest one in which the value is at least 1, with seconds at the top: 61s
  // stays in seconds. The fraction is exact and has no trailing zeros, so 2250ms is "2.25s" and
  // one nanosecond over two seconds shows all nine places.
  struct Case {
    nanoseconds elapsed;
    const char* text;
  } cases[] = {
      {2250ms, "2.25s"},
      {840ms, "840ms"},
      {1s, "1s"},
      {61s, "61s"},
      {1500ns, "1.5µs"},
      {7ns, "7ns"},
      {0ns, "0ns"},
      {1001ms, "1.001s"},
      {nanoseconds(2000000001), "2.000000001s"},
      {12345678ns, "12.345678ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(recording::short_duration(c.elapsed), c.text);
}

// A converter that writes its input path into its output, so each output shows which source it came from.
class FakeConverter {
 public:
  // The loop without a list walks the script's arguments and leaves the last one, the output path,
  // in "last". The second argument is the input path, so the script relies on the converter's
  // command line having its input there. The byte \xff in the complaint is invalid UTF-8 on
  // purpose, to see how diagnostics are cleaned up.
  explicit FakeConverter(int exit_code = 0) {
    std::ofstream script(path());
    script << "#!/bin/sh\nfor last; do :; done\nprintf '%s' \"$2\" > \"$last\"\n"
           << "echo 'converter complaint \xff' >&2\nexit " << exit_code << "\n";
    // Closed by hand, as the script is run right after construction. It must be flushed in full,
    // and Linux refuses to execute a file that is still open for writing.
    script.close();
    ::chmod(path().c_str(), 0755);
  }
  fs::path path() const { return dir_.path() / "ffmpeg"; }
  platform::Command command() const { return platform::Command{path().string(), {}}; }

 private:
  // Holds the script, so the object has to outlive each conversion that uses its command().
  testing::TempDir dir_;
};

TEST_F(UploadFilesTest, ConvertsUnderTheFirstFreeNameAndPrintsItsDiagnostics) {
  testing::TempDir media;
  write_file(media.path() / "talk.mp4", "\x49\x44\x33");
  FakeConverter converter;

  // Occupies the second name in advance. The first conversion then gets talk.mp3, and the next has
  // to step over talk_2.mp3 to talk_3.mp3 without touching the older file.
  write_file(recordings / "talk_2.mp3", "older");
  ::testing::internal::CaptureStdout();
  auto first = recording::convert_uploaded_file((media.path() / "talk.mp4").string(), converter.command());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "talk.mp3");
  EXPECT_EQ(read_file(recordings / "talk.mp3"), (media.path() / "talk.mp4").string());
  EXPECT_THAT(printed, HasSubstr("Converting uploaded file: " + (media.path() / "talk.mp4").string() + "\n"));
  EXPECT_THAT(printed, HasSubstr("Source file: 3 bytes, is_file=true\n"));
  EXPECT_THAT(printed, HasSubstr("First 3 bytes: [49, 44, 33]\n"));
  EXPECT_THAT(printed, HasSubstr("Output path: " + (recordings / "talk.mp3").string() + "\n"));
  EXPECT_THAT(printed, HasSubstr("Conversion completed in "));

  auto third = recording::convert_uploaded_file((media.path() / "talk.mp4").string(), converter.command());
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(*third, "talk_3.mp3");
  EXPECT_EQ(read_file(recordings / "talk_2.mp3"), "older");
  EXPECT_TRUE(fs::exists(media.path() / "talk.mp4")) << "the source is only read";

  // A recording's WAV becomes the MP3 of its stem when it stops: that name is not free for an upload.
  write_file(media.path() / "Mic_05-Mar_09-07.mp4", "x");
  // There is no MP3 of this stem yet, just the WAV. Were the name handed out, the recording's own
  // conversion would later collide with the upload.
  write_file(recordings / "Mic_05-Mar_09-07.wav", "recording");
  auto beside =
      recording::convert_uploaded_file((media.path() / "Mic_05-Mar_09-07.mp4").string(), converter.command());
  ASSERT_TRUE(beside) << beside.error();
  EXPECT_EQ(*beside, "Mic_05-Mar_09-07_2.mp3");
  EXPECT_FALSE(fs::exists(recordings / "Mic_05-Mar_09-07.mp3"));

  // The first bytes count up from A0, so the printed list shows both their order and the cut after
  // 16 of the 100. A shorter file prints as many as it has, as the three bytes above did.
  std::string hundred(100, '\0');
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<char>(i + 0xA0);
  write_file(media.path() / "long.bin", hundred);
  ::testing::internal::CaptureStdout();
  (void)recording::convert_uploaded_file((media.path() / "long.bin").string(), converter.command());
  EXPECT_THAT(
      ::testing::internal::GetCapturedStdout(),
      HasSubstr("First 16 bytes: [A0, A1, A2, A3, A4, A5, A6, A7, A8, A9, AA, AB, AC, AD, AE, AF]\n"));
}

// A recording kept as its WAV when its conversion failed, converted again from the list: it becomes the MP3
// of its own name and leaves no WAV behind for the next start's recovery to convert a second time.
TEST_F(UploadFilesTest, AKeptRecordingBecomesItsOwnMp3AndLeavesNoWav) {
  const auto wav = recordings / "Mic_05-Mar_09-07.wav";
  {
    // The block ends the writer's life before the conversion, and finalize has completed the file
    // by then. 16,000 equal samples give the real converter something to encode.
    auto writer = recording::WavWriter::create(wav);
    ASSERT_TRUE(writer) << writer.error();
    const std::vector<std::int16_t> tone(16000, 4000);
    std::size_t accepted = 0;
    ASSERT_TRUE(writer->write_samples(tone, accepted));
    ASSERT_TRUE(writer->finalize());
  }
  {
    // A running recording's file is left to it.
    auto held = platform::FileLock::acquire(wav, platform::FileLock::Open::open_existing);
    // Two things are checked: that locking raised no error, and that the lock was obtained. The
    // block's end releases it, which is what lets the same call succeed below.
    ASSERT_TRUE(held && *held);
    auto refused = recording::convert_uploaded_file(wav.string(), recording::ffmpeg_command());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The recording is still being written");
    EXPECT_TRUE(fs::exists(wav));
  }
  auto converted = recording::convert_uploaded_file(wav.string(), recording::ffmpeg_command());
  ASSERT_TRUE(converted) << converted.error();
  // The source's own WAV does not make the name taken, unlike an upload that merely shares the
  // stem. Otherwise the result would be numbered _2.
  EXPECT_EQ(*converted, "Mic_05-Mar_09-07.mp3");
  EXPECT_GT(fs::file_size(recordings / "Mic_05-Mar_09-07.mp3"), 0u);
  // A source inside the recordings folder is removed once its MP3 exists, whereas an upload from
  // elsewhere is left in place.
  EXPECT_FALSE(fs::exists(wav));
}

TEST_F(UploadFilesTest, TheMp3JoinsTheRecordingsOnlyOnceItIsWhole) {
  testing::TempDir media;
  write_file(media.path() / "talk.mp4", "x");
  write_file(recordings / "talk.mp3", "an earlier upload");
  testing::TempDir tools;
  // A converter whose output is the recordings folder as it stood while the output was written.
  const auto script = tools.path() / "ffmpeg";
  // The shell creates the output file before it runs ls, so the listing includes the file being
  // written, under the name it has during the conversion.
  write_file(script, "#!/bin/sh\nfor last; do :; done\nls \"$(dirname \"$last\")\" > \"$last\"\n");
  ::chmod(script.c_str(), 0755);
  ::testing::internal::CaptureStdout();
  auto converted =
      recording::convert_uploaded_file((media.path() / "talk.mp4").string(), {script.string(), {}});
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_EQ(*converted, "talk_2.mp3");
  // The name talk_2 was already chosen, but the file carried the ".part" ending. It gets its final
  // name after the converter has finished, and the next check shows that no ".part" remains.
  EXPECT_EQ(read_file(recordings / "talk_2.mp3"), "talk.mp3\ntalk_2.mp3.part\n")
      << "while it was written, no MP3 of that name was there to be listed";
  EXPECT_EQ(entries_of(recordings), (std::set<std::string>{"talk.mp3", "talk_2.mp3"}));
}

TEST_F(UploadFilesTest, ConversionsAtOnceNeverShareAName) {
  testing::TempDir media;
  FakeConverter converter;
  constexpr int kConversions = 8;
  // Declared after the converter, so it is destroyed first. The destructor of a future from
  // std::async waits for its thread, so even an early return from an ASSERT cannot remove the
  // script while a conversion still runs it.
  std::vector<std::future<fw::Result<std::string>>> running;
  for (int i = 0; i < kConversions; ++i) {
    // Same stem in different folders: every conversion wants the name clip.mp3.
    fs::create_directory(media.path() / std::to_string(i));
    const auto source = media.path() / std::to_string(i) / "clip.wav";
    write_file(source, "x");
    // source is copied because it ends with the loop's round; the converter outlives the threads
    // and can be referred to.
    running.push_back(std::async(std::launch::async, [&converter, source] {
      return recording::convert_uploaded_file(source.string(), converter.command());
    }));
  }
  std::set<std::string> names;
  for (auto& conversion : running) {
    auto name = conversion.get();
    ASSERT_TRUE(name) << name.error();
    names.insert(*name);
    // Each output holds its own source's content.
    EXPECT_THAT(read_file(recordings / *name), HasSubstr("/clip.wav"));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kConversions));
  // Different names are not enough, as two conversions could have written into one file. Each
  // output holds its source's path, so eight different contents prove that no result was
  // overwritten or mixed up.
  std::set<std::string> sources;
  for (const auto& name : names) sources.insert(read_file(recordings / name));
  EXPECT_EQ(sources.size(), static_cast<std::size_t>(kConversions));
}

TEST_F(UploadFilesTest, RefusesSourcesThatAreNotAbsolutePathsOfFilesAndWritesNothing) {
  testing::TempDir media;
  write_file(media.path() / "talk.mp4", "x");
  // The working directory is the folder with talk.mp4, so the relative names do lead to a real
  // file. They are refused for their form, not because nothing is there.
  testing::ScopedCwd cwd(media.path());
  FakeConverter converter;
  struct Case {
    std::string source;
    const char* error;
  } cases[] = {
      {"talk.mp4", "Source path must be an absolute path"},
      {"./talk.mp4", "Source path must be an absolute path"},
      {"", "Source path must be an absolute path"},
      {"http://127.0.0.1:9/audio.mp3", "Source path must be an absolute path"},
      {"concat:/etc/passwd|/etc/hosts", "Source path must be an absolute path"},
      {(media.path() / "missing.mp4").string(), "Source path must name an existing file"},
      {media.path().string(), "Source path must name an existing file"},
      {"/dev/zero", "Source path must name an existing file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto converted = recording::convert_uploaded_file(c.source, converter.command());
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error(), c.error);
  }
  EXPECT_TRUE(entries_of(recordings).empty());

  testing::HeadlessProgram program;
  // The same refusal has to come through the command, as an error reply holding the text.
  auto reply = program.invoke("convert_uploaded_file", Json{{"sourcePath", "talk.mp4"}});
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("Source path must be an absolute path"));
  EXPECT_TRUE(entries_of(recordings).empty());
}

TEST_F(UploadFilesTest, AFailedConversionLeavesNoFileBehind) {
  testing::TempDir media;
  write_file(media.path() / "talk.mp4", "x");
  const std::string source = (media.path() / "talk.mp4").string();

  // The program cannot be started at all, so the message carries the system's reason and a hint,
  // in contrast to a converter that runs and fails.
  auto missing = recording::convert_uploaded_file(source, platform::Command{"/nonexistent/ffmpeg", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(
      missing.error(),
      "Failed to execute FFmpeg: No such file or directory (os error 2). Make sure FFmpeg is installed and "
      "in PATH");
  EXPECT_TRUE(entries_of(recordings).empty());

  // This script writes its output and then exits with 1, so there is a file to clear away. Its
  // invalid byte \xff arrives in the message as EF BF BD, the UTF-8 form of the replacement
  // character.
  FakeConverter failing(1);
  auto failed = recording::convert_uploaded_file(source, failing.command());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "FFmpeg conversion failed: converter complaint \xEF\xBF\xBD\n");
  EXPECT_TRUE(entries_of(recordings).empty());
}

// The real converter, on two short generated clips of different lengths converted at the same time.
TEST_F(UploadFilesTest, TwoRealConversionsAtOnceGiveTwoMp3sOfTheirOwnAudio) {
  if (!platform::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempDir media;
  // The lengths of 1 and 3 seconds are what tells the two results apart afterwards, since both
  // sources are called clip.wav.
  const std::map<std::string, std::string> seconds = {{"a", "1"}, {"b", "3"}};
  for (const auto& [folder, length] : seconds) {
    fs::create_directory(media.path() / folder);
    auto made = platform::run_to_completion({"ffmpeg",
                                             {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length,
                                              "-y", (media.path() / folder / "clip.wav").string()}});
    ASSERT_TRUE(made && made->succeeded()) << (made ? made->err : made.error());
  }
  // The path is built in the capture, on the calling thread, so the new thread holds its own copy.
  // Both conversions are started before either result is awaited; waiting in between would run
  // them one after the other.
  auto convert = [&](const char* folder) {
    return std::async(std::launch::async, [source = (media.path() / folder / "clip.wav").string()] {
      return recording::convert_uploaded_file(source);
    });
  };
  auto a = convert("a");
  auto b = convert("b");
  const auto name_a = a.get();
  const auto name_b = b.get();
  ASSERT_TRUE(name_a) << name_a.error();
  ASSERT_TRUE(name_b) << name_b.error();
  // Which of the two gets the plain name depends on timing, so the names are compared as a set.
  EXPECT_EQ((std::set<std::string>{*name_a, *name_b}), (std::set<std::string>{"clip.mp3", "clip_2.mp3"}));

  // Asks ffprobe for plain key=value lines. A failed probe returns text without any of the
  // expected keys, so the checks below fail and the trace shows why.
  auto probe = [&](const std::string& name) {
    auto out = platform::run_to_completion(
        {"ffprobe",
         {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration", "-of",
          "default=noprint_wrappers=1", (recordings / name).string()}});
    return out && out->succeeded() ? out->out : std::string("probe failed");
  };
  // Pairs each returned name with the length of its own source, whichever name that was. Swapped
  // or mixed audio would show as a wrong duration.
  for (const auto& [name, length] : {std::pair{*name_a, 1.0}, std::pair{*name_b, 3.0}}) {
    const std::string facts = probe(name);
    SCOPED_TRACE(facts);
    EXPECT_THAT(facts, HasSubstr("codec_name=mp3"));
    EXPECT_THAT(facts, HasSubstr("sample_rate=16000"));
    EXPECT_THAT(facts, HasSubstr("channels=1"));
    const auto at = facts.find("duration=");
    ASSERT_NE(at, std::string::npos);
    // Skips the nine characters of "duration="; stod stops at the line's end. MP3 stores whole
    // frames and may add padding, so the length is compared within 0.2 seconds, far less than the
    // 2 seconds between the clips.
    EXPECT_NEAR(std::stod(facts.substr(at + 9)), length, 0.2);
  }
}

}  // namespace
}  // namespace quellary
