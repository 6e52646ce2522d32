// Starting programs without a shell, and the MP3 conversion of a finished recording.
#include "recording/converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/os/process.h"
#include "temp_home.h"

// Handed to posix_spawn below, so that the child process inherits the variables this process has
// set.
extern char** environ;

namespace quellary {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::filesystem::path write_script(const std::filesystem::path& dir, const std::string& name,
                                   const std::string& body) {
  auto path = dir / name;
  // The temporary stream closes at the end of this statement. The script must be written out and
  // closed before it is run, since Linux refuses to execute a file that is open for writing. An
  // existing script of that name is overwritten.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string read_text(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives bare names without descending into subfolders, so a test can compare a folder's whole
// content with one set.
std::set<std::string> entries_of(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// One second of a 440 Hz tone in the recordings' format: 16 kHz mono 16-bit PCM.
void write_tone_wav(const std::filesystem::path& path) {
  // One second of 16,000 samples at 2 bytes makes 32,000 data bytes.
  const std::uint32_t rate = 16000, samples = 16000, data_bytes = samples * 2;
  std::ofstream out(path, std::ios::binary);
  // Numbers go out in the machine's own byte order, which has to be little-endian for the file to
  // be a valid WAV.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 bytes of header plus 32,000 of
  // data.
  u32(36 + data_bytes);
  out << "WAVEfmt ";
  // The format chunk: 16 bytes long, PCM, 1 channel, 16,000 samples and 32,000 bytes a second, 2
  // bytes a frame, 16 bits a sample.
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out << "data";
  u32(data_bytes);
  for (std::uint32_t i = 0; i < samples; ++i) {
    auto v = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
    out.write(reinterpret_cast<const char*>(&v), 2);
  }
}

TEST(ProcessTest, RunsWithAnArgumentVectorAndDrainsBothPipes) {
  testing::TempDir dir;
  // Two megabytes on standard error before anything on standard output: a runner that reads one pipe at a
  // time would block forever here.
  auto noisy = write_script(dir.path(), "noisy",
                            "head -c 2000000 /dev/zero | tr '\\0' e >&2; printf '%s|' \"$@\"; exit 3");
  // The shell's printf repeats its format for each argument, so every argument comes back with a
  // "|" after it. An argument that had been split or expanded on the way would change the text
  // compared below.
  auto out = platform::run_to_completion({noisy.string(), {"a b", "$(touch x)", ";|&"}});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_EQ(out->err.size(), 2000000u);
  EXPECT_EQ(out->out, "a b|$(touch x)|;|&|") << "arguments arrive unchanged, never through a shell";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(ProcessTest, AProgramThatCannotBeFoundFailsToStart) {
  auto missing = platform::run_to_completion({"/nonexistent/ffmpeg", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // A name without a slash is looked up in PATH, and a failed lookup is an error too.
  EXPECT_FALSE(platform::run_to_completion({"quellary-no-such-program", {}}));
}

TEST(ProcessTest, TheCurrentFolderIsNeverSearched) {
  testing::TempDir dir;
  write_script(dir.path(), "quellary-local-tool", "exit 0");
  // The empty first entry, "." and "relative" all depend on the current folder; an empty PATH
  // entry traditionally means that folder itself. The two absolute entries remain usable, which is
  // why "sh" is found.
  testing::ScopedEnv path("PATH", ":.:relative:/usr/bin:/bin");
  testing::ScopedCwd cwd(dir.path());
  EXPECT_FALSE(platform::find_program("quellary-local-tool"));
  EXPECT_TRUE(platform::find_program("sh"));
}

// Whether the process is still there and not merely waiting to be reaped.
bool process_runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string fields;
  // No /proc entry, or one that cannot be read, means the process has gone.
  if (!std::getline(stat, fields)) return false;
  // The command name stands in parentheses and may itself contain spaces and parentheses, so the
  // last ")" is searched for. In "12 (a) b) S 1" the state is two characters after it: "S".
  const auto state_at = fields.rfind(')');
  return state_at != std::string::npos && state_at + 2 < fields.size() && fields[state_at + 2] != 'Z' &&
         fields[state_at + 2] != 'X';
}

// Run only as the child of the test below, which kills it while its program runs.
TEST(ProcessChild, DISABLED_RunsAProgramUntilKilled) {
  // The parent test names the file here, and the program writes its pid there. The shell writes a
  // temporary file and renames it, so the parent cannot read half a number. With exec, sleep takes
  // over the shell's pid, and the pid on file is that of the program to watch.
  const char* pid_file = std::getenv("QUELLARY_TEST_PID_FILE");
  ASSERT_NE(pid_file, nullptr);
  (void)platform::run_to_completion(
      {"/bin/sh", {"-c", "echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; exec sleep 120", pid_file}});
}

// Three processes take part: this test, a second run of the same test binary as the caller, and
// the program the caller starts. SIGKILL gives the caller no chance to clean up, so the program
// has to end without its help.
TEST(ProcessTest, AProgramEndsWithItsCallerEvenWhenTheCallerIsKilled) {
  testing::TempDir dir;
  const auto pid_file = dir.path() / "program.pid";
  testing::ScopedEnv pid_env("QUELLARY_TEST_PID_FILE", pid_file.string());
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=ProcessChild.DISABLED_RunsAProgramUntilKilled";
  std::string disabled = "--gtest_also_run_disabled_tests";
  // posix_spawn wants writable char pointers, so the arguments are strings held in local variables
  // that outlive the call.
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t caller = 0;
  ASSERT_EQ(::posix_spawn(&caller, self.c_str(), nullptr, nullptr, argv, environ), 0);
  pid_t program = 0;
  // Waits up to 1000 * 10 ms = 10 seconds. The pid stays 0 as long as the file is missing.
  for (int i = 0; i < 1000 && program == 0; ++i) {
    std::ifstream(pid_file) >> program;
    if (program == 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(program, 0) << "the program did not start";
  ASSERT_TRUE(process_runs(program));
  ::kill(caller, SIGKILL);
  int status = 0;
  ::waitpid(caller, &status, 0);
  bool ended = false;
  // Up to 500 * 10 ms = 5 seconds for the program to end, far less than the 120 seconds it would
  // sleep, so its normal end cannot pass for success.
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = !process_runs(program);
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  // A failed test must not leave the sleeping program behind.
  if (!ended) ::kill(program, SIGKILL);
  EXPECT_TRUE(ended) << "the program outlived its killed caller";
}

// The path is checked at each call and not remembered: the same argument gives "ffmpeg" before the
// file exists, the packaged path while it does, and "ffmpeg" again once it is removed.
TEST(ConverterTest, TheResourceCopyIsUsedOnlyWhileItExists) {
  testing::TempDir dir;
  auto packaged = dir.path() / "resources" / "ffmpeg";
  EXPECT_EQ(recording::ffmpeg_command_for(std::nullopt).program, "ffmpeg");
  EXPECT_EQ(recording::ffmpeg_command_for(packaged).program, "ffmpeg");
  std::filesystem::create_directories(packaged.parent_path());
  write_script(packaged.parent_path(), "ffmpeg", "exit 0");
  EXPECT_EQ(recording::ffmpeg_command_for(packaged).program, packaged.string());
  EXPECT_TRUE(recording::ffmpeg_command_for(packaged).args.empty());
  std::filesystem::remove(packaged);
  EXPECT_EQ(recording::ffmpeg_command_for(packaged).program, "ffmpeg");
}

TEST(ConverterTest, FailuresKeepTheWavAndSayWhy) {
  testing::TempDir dir;
  auto wav = dir.path() / "Mic_05-Mar_09-07.wav";
  write_tone_wav(wav);
  // An MP3 already stands at the name (recovery made it, or an upload): a failure is no reason to lose it.
  const auto standing = dir.path() / "Mic_05-Mar_09-07.mp3";
  std::ofstream(standing) << "made earlier";
  struct Case {
    const char* label;
    std::string script;  // empty: no converter at all
    std::string error;
  };
  // The output is the converter's last argument.
  const std::string out = "for out; do :; done; ";
  // In the scripts, "for out" without a list walks over the arguments and leaves the last one in
  // $out. The byte \377 is not valid UTF-8 and is expected back as the replacement character EF BF
  // BD. An exit code of 0 is not enough for success: the MP3 is also checked for its size.
  const Case cases[] = {
      {"no converter", "", "Failed to execute FFmpeg: No such file or directory (os error 2)"},
      {"exit 1, silent", "exit 1", "FFmpeg conversion failed: "},
      {"exit 1 with invalid UTF-8", "printf 'bad \\377 input' >&2; exit 1",
       "FFmpeg conversion failed: bad \xEF\xBF\xBD input"},
      {"exit 0 but no MP3", "exit 0", "FFmpeg conversion failed: the MP3 file is missing or incomplete"},
      // A second at 64 kbit/s is 8,000 bytes: these MP3s are empty or lost most of the recording.
      {"exit 0, empty MP3", out + ": > \"$out\"",
       "FFmpeg conversion failed: the MP3 file is missing or incomplete"},
      {"exit 0, short MP3", out + "head -c 3000 /dev/zero > \"$out\"",
       "FFmpeg conversion failed: the MP3 file is missing or incomplete"},
      {"exit 1 after writing part",
       out + "head -c 5000 /dev/zero > \"$out\"; echo 'No space left' >&2; exit 1",
       "FFmpeg conversion failed: No space left\n"},
  };
  // The scripts live in a folder apart, so the recording's folder can be compared with an exact
  // set of names.
  testing::TempDir tools;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform::Command converter{(tools.path() / "missing-ffmpeg").string(), {}};
    if (!c.script.empty()) converter.program = write_script(tools.path(), "fake-ffmpeg", c.script).string();
    auto result = recording::convert_wav_to_mp3(wav, converter);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(read_text(standing), "made earlier") << "the MP3 that stood there stays as it was";
    EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"Mic_05-Mar_09-07.mp3", "Mic_05-Mar_09-07.wav"}))
        << "the WAV stays, and nothing partial is left";
  }
  std::filesystem::remove(standing);

  // A recording without a single sample makes an MP3 of headers alone: nothing to keep.
  auto empty = dir.path() / "Mic_05-Mar_09-08.wav";
  std::filesystem::copy_file(wav, empty);
  // Cuts the file to its 44-byte header, which still claims 32,000 data bytes. The size written in
  // the header therefore cannot show that the recording is empty.
  std::filesystem::resize_file(empty, 44);
  auto none = recording::convert_wav_to_mp3(empty, recording::ffmpeg_command_for(std::nullopt));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "FFmpeg conversion failed: the recording holds no audio");
  EXPECT_TRUE(std::filesystem::exists(empty));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Mic_05-Mar_09-08.mp3"));
}

// Needs ffmpeg and ffprobe installed where PATH finds them, as no packaged copy is given.
TEST(ConverterTest, TheRealConverterMakesA16kHzMonoMp3AndDropsTheWav) {
  testing::TempDir dir;
  auto wav = dir.path() / "Mic_05-Mar_09-07.wav";
  write_tone_wav(wav);
  // An MP3 of the same recording that an earlier conversion made but whose WAV could not be deleted.
  std::ofstream(dir.path() / "Mic_05-Mar_09-07.mp3") << "older";
  auto mp3 = recording::convert_wav_to_mp3(wav, recording::ffmpeg_command_for(std::nullopt));
  ASSERT_TRUE(mp3) << mp3.error();
  EXPECT_EQ(*mp3, dir.path() / "Mic_05-Mar_09-07.mp3");
  // One name is left: the new MP3 took the place of the older one, and the WAV was deleted after
  // the conversion succeeded.
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"Mic_05-Mar_09-07.mp3"}) << "the WAV goes";
  auto probe =
      platform::run_to_completion({"ffprobe",
                                   {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                    "-of", "csv=p=0", mp3->string()}});
  ASSERT_TRUE(probe) << probe.error();
  // ffprobe prints the requested fields as one comma-separated line: codec, sample rate and
  // channel count.
  EXPECT_THAT(probe->out, HasSubstr("mp3,16000,1"));
}

}  // namespace
}  // namespace quellary
