// Recordings that an ended program left unfinished, brought back at the next start.
#include "recording/recording_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "capture_rig.h"
#include "headless_app.h"
#include "platform/os/file_lock.h"
#include "platform/os/process.h"
#include "recording/partial_mp3.h"
#include "recording/wav_writer.h"
#include "temp_home.h"

// posix_spawn takes the environment as an argument, and passing environ gives the child the
// variables as they stand at that moment.
extern char** environ;

namespace quellary {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Spelled out here and not asked from the program: if the program recorded elsewhere, the waits on
// this folder would run out and fail the tests.
fs::path recordings_of(const testing::TempHome& home) { return home.data() / "Quellary" / "recordings"; }

// A folder that can't be opened gives an empty list and no exception, so a test may poll before
// the child has made it. The extension includes its dot and is matched exactly on the last suffix:
// "x.mp3.part" is found by ".part" and not by ".mp3".
std::vector<fs::path> files_in(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == extension) found.push_back(entry.path());
  return found;
}

// Polls up to 3000 times with 10 ms between, about 30 seconds plus the time the condition itself
// takes. The condition may run many times, so whatever it does besides checking must bear
// repetition.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look after the last sleep, so a change during that pause still counts.
  return condition();
}

// Seconds of 16 kHz audio in an MP3, decoded by the real converter.
double mp3_seconds(const fs::path& mp3) {
  // The output is raw mono 16-bit samples at 16000 a second, so one second is 16000 * 2 = 32000
  // bytes and 64000 bytes come out as 2.0.
  auto out = platform::run_to_completion({"ffmpeg",
                                          {"-hide_banner", "-loglevel", "error", "-i", mp3.string(), "-f",
                                           "s16le", "-ac", "1", "-ar", "16000", "-"}});
  // A failed run counts as 0 seconds, which fails the callers' lower bounds instead of needing a
  // check of its own.
  if (!out || !out->succeeded()) return 0;
  return static_cast<double>(out->out.size()) / 32000.0;
}

// An audio layer whose microphone plays a constant tone in real time.
recording::CaptureEnvironment live_microphone() {
  // One clock goes both to the fake device and to the program's environment, so the tone and the
  // recording measure the same time.
  auto clock = std::make_shared<platform::audio::SteadyClock>();
  auto audio = std::make_shared<platform::audio::fake::FakeAudio>(clock);
  audio->add(platform::audio::Flow::capture,
             testing::device("mic", "Headset", testing::constant_signal({0.25f}), 48000, 1));
  audio->set_default(platform::audio::Flow::capture, "mic");
  return {audio, clock};
}

// Run only as the child of the tests below: records the microphone until a file "stop" appears in the folder
// that QUELLARY_TEST_CONTROL names, then stops and writes the stop's answer into "answer" there. The tests
// may kill it at any moment before.
TEST(RecordingRecoveryChild, DISABLED_RecordsUntilToldToStop) {
  const char* control_env = std::getenv("QUELLARY_TEST_CONTROL");
  // Stops here when the test is run by hand without the variable, before a path is built from a
  // null pointer.
  ASSERT_NE(control_env, nullptr);
  const fs::path control = control_env;
  testing::HeadlessProgram program(live_microphone());
  ASSERT_TRUE(program.invoke("start_mic_recording", fw::Json{{"deviceId", ""}}).ok);
  // At most 60000 waits of 10 ms, about ten minutes: a child whose parent test died still ends by
  // itself.
  for (int i = 0; i < 60000 && !fs::exists(control / "stop"); ++i) std::this_thread::sleep_for(10ms);
  auto reply = program.invoke("stop_mic_recording");
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // the rename below.
  std::ofstream(control / "answer.tmp") << (reply.ok ? "ok " : "error ") << reply.value.get<std::string>();
  // The parent polls for "answer" and reads it at once. Renaming a finished file within the folder
  // means that it can't find the name with half the text.
  fs::rename(control / "answer.tmp", control / "answer");
}

// The recording child above, started with the control folder.
pid_t start_recording_child(const fs::path& control) {
  // Set only until this function returns. The child gets its copy of the environment at the spawn,
  // so restoring the variable afterwards doesn't reach it.
  testing::ScopedEnv control_env("QUELLARY_TEST_CONTROL", control.string());
  // The link leads to the running test binary, so the child is this same program with another
  // filter.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RecordingRecoveryChild.DISABLED_RecordsUntilToldToStop";
  // The DISABLED_ prefix keeps the child's test out of ordinary runs. The filter alone wouldn't
  // run it, so this flag has to go with it.
  std::string disabled = "--gtest_also_run_disabled_tests";
  // posix_spawn wants pointers to mutable characters, hence the named, non-const strings above.
  // The null pointer ends the list.
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  // posix_spawn returns an error number, 0 being success. This function's own 0 means failure,
  // which no child's process id can be.
  if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) return 0;
  return child;
}

// Bytes of audio in the recordings folder's one WAV (0 while there is none).
std::uintmax_t recorded_bytes(const fs::path& dir) {
  // With two or more WAVs the answer is 0 as well, so this can't be used once a test has put a
  // second WAV into the folder.
  const auto wavs = files_in(dir, ".wav");
  std::error_code ec;
  const auto size = wavs.size() == 1 ? fs::file_size(wavs[0], ec) : 0;
  // 44 bytes are the header: a file of 32044 bytes holds 32000 bytes of audio, one second. The
  // size is unsigned, so it is compared before the subtraction, which would otherwise wrap on a
  // shorter file.
  return !ec && size > 44 ? size - 44 : 0;
}

// Whether the process is still there and not merely waiting to be reaped.
bool process_runs(pid_t pid) {
  // The line reads like "123 (name) S 1 ...", with the state letter two places after the closing
  // bracket.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string fields;
  // Once the process is reaped its entry is gone, and nothing can be read.
  if (!std::getline(stat, fields)) return false;
  // The name may itself contain spaces and brackets, so the last ')' is the one that ends it.
  const auto state_at = fields.rfind(')');
  // A zombie (Z) has ended already. A converter that outlives its parent may stay in that state
  // until some other process reaps it, which must not count as running.
  return state_at != std::string::npos && state_at + 2 < fields.size() && fields[state_at + 2] != 'Z' &&
         fields[state_at + 2] != 'X';
}

// A file that can't be opened reads as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A WAV in the recordings' format: `header` with `sample_bytes` of audio behind it.
fs::path write_wav(const fs::path& path, std::vector<std::uint8_t> header, std::size_t sample_bytes) {
  // The audio is all zeros, which is silence. With an empty header and no audio the file is made
  // with no bytes at all.
  header.resize(header.size() + sample_bytes, 0);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  return path;
}

// Built for 0 whatever audio follows it, so a file with 32000 bytes behind this header must be
// recovered by what it holds.
std::vector<std::uint8_t> recording_header() {
  const auto ours = recording::wav_header(0);
  return {ours.begin(), ours.end()};
}

TEST(RecordingRecoveryTest, ARecordingKilledMidwayComesBackAtTheNextStartAsAnMp3) {
  if (!platform::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempHome home;
  testing::TempDir control;
  const pid_t child = start_recording_child(control.path());
  ASSERT_NE(child, 0);
  // Waits for audio on disk, so that the kill hits a recording in progress and not a program still
  // starting.
  ASSERT_TRUE(eventually([&] { return recorded_bytes(recordings_of(home)) > 0; }));
  std::this_thread::sleep_for(4s);
  ::kill(child, SIGKILL);
  // Waiting until the child has ended means that the files it had open are closed before the next
  // start looks at them.
  int status = 0;
  ::waitpid(child, &status, 0);
  // Shows that the signal ended the child, not an early exit of its own.
  ASSERT_TRUE(WIFSIGNALED(status));

  const auto wav = files_in(recordings_of(home), ".wav").at(0);
  const auto left = testing::read_wav(wav);
  // 3 * 32000 bytes are three of the at least four seconds recorded; the rest is slack for audio
  // not yet flushed at the kill.
  EXPECT_GE(left.data_size, 3u * 32000u) << "the header says what the last flush wrote";
  // The header may lag behind the file but must not claim more than it holds. Each sample is two
  // bytes.
  EXPECT_LE(left.data_size, left.samples.size() * 2);

  // Starts in the same home as the killed child, and its start sets off the recovery that the next
  // lines wait for.
  testing::HeadlessProgram next_start;
  ASSERT_TRUE(eventually([&] { return !fs::exists(wav); })) << "the WAV goes once its MP3 is whole";
  const auto mp3 = fs::path(wav).replace_extension("mp3");
  ASSERT_TRUE(fs::exists(mp3));
  EXPECT_GE(mp3_seconds(mp3), 3.0);
  auto listed = next_start.invoke("get_recordings");
  ASSERT_TRUE(listed.ok);
  // One entry only: the recovered recording appears once and nothing else is listed with it.
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["local_path"], mp3.string());
}

TEST(RecordingRecoveryTest, TakesOnlyWhatNoProgramHoldsAndRemovesWhatHoldsNoAudio) {
  if (!platform::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempDir dir;
  const auto header = recording_header();
  auto foreign = header;
  // Bytes 22 and 23 of a WAV header hold the channel count, low byte first.
  foreign[22] = 2;  // stereo: not a recording
  // No lock is taken on this one. It is kept because the state below names it as the file being
  // recorded.
  const auto running = write_wav(dir.path() / "Mic_05-Mar_09-07.wav", header, 32000);
  const auto empty = write_wav(dir.path() / "Mic_05-Mar_09-08.wav", header, 0);
  const auto reserved = write_wav(dir.path() / "Mic_05-Mar_09-10.wav", {}, 0);  // started, never written
  const auto other = write_wav(dir.path() / "music.wav", foreign, 32000);
  const auto left = write_wav(dir.path() / "Desktop_05-Mar_09-09.wav", header, 32000);
  // Another program's recording, and its conversion: held by it.
  const auto elsewhere = write_wav(dir.path() / "Desktop_05-Mar_09-11.wav", header, 32000);
  // The recovery runs in this same process, so the lock has to keep out a second opening by its
  // own process too. It lasts as long as this variable.
  auto elsewhere_held = platform::FileLock::acquire(elsewhere, platform::FileLock::Open::open_existing);
  ASSERT_TRUE(elsewhere_held && *elsewhere_held);
  const auto converting = write_wav(dir.path() / "Desktop_05-Mar_09-12.mp3.part", {}, 100);
  auto converting_held = platform::FileLock::acquire(converting, platform::FileLock::Open::open_existing);
  ASSERT_TRUE(converting_held && *converting_held);
  // What a conversion that an ended program ran left.
  const auto abandoned = write_wav(dir.path() / "Desktop_05-Mar_09-13.mp3.part", {}, 100);

  auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());
  // The state's lock is a temporary that is released at the end of this statement, so the recovery
  // below can take it.
  state->lock()->mic_file_path = running;
  auto found = recording::find_unfinished_recordings(dir.path());
  // All six WAVs, even the held, the foreign and the empty ones: the search doesn't sort them out,
  // the recovery decides. The two .part files aren't among them.
  EXPECT_EQ(found.size(), 6u);
  ::testing::internal::CaptureStdout();
  recording::remove_abandoned_partial_mp3s(dir.path());
  recording::recover_unfinished_recordings(state, found);
  ::testing::internal::GetCapturedStdout();

  // Each of these must be neither removed nor converted; a stray MP3 beside it would show that it
  // was taken.
  for (const auto& kept : {running, other, elsewhere}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_FALSE(fs::exists(fs::path(kept).replace_extension("mp3"))) << kept;
  }
  EXPECT_TRUE(fs::exists(converting)) << "a running conversion's file stays";
  for (const auto& gone : {empty, reserved, abandoned}) EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_FALSE(fs::exists(left));
  // 32000 bytes are one second. The tolerance allows for the padding that MP3 encoding adds.
  EXPECT_NEAR(mp3_seconds(fs::path(left).replace_extension("mp3")), 1.0, 0.1);
}

TEST(RecordingRecoveryTest, ASecondProgramOnTheSameFolderLeavesARunningRecordingWhole) {
  if (!platform::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempHome home;
  testing::TempDir control;
  const auto recordings = recordings_of(home);
  const pid_t first = start_recording_child(control.path());
  ASSERT_NE(first, 0);
  ASSERT_TRUE(eventually([&] { return recorded_bytes(recordings) > 0; }));
  // Taken after the first audio was seen, so the time measured from here is no longer than the
  // recording itself.
  const auto audio_from = std::chrono::steady_clock::now();
  // Looked up before the second WAV is written below, while the folder's one WAV is surely the
  // child's.
  const auto wav = files_in(recordings, ".wav").at(0);
  // A recording that an earlier run left: its MP3 shows that the second program's recovery has run.
  const auto left = write_wav(recordings / "Mic_01-Jan_00-00.wav", recording_header(), 32000);

  {
    // Shares the home with the child, so its recovery meets the recording in progress.
    testing::HeadlessProgram second;
    EXPECT_TRUE(eventually([&] { return !fs::exists(left); }));
    EXPECT_TRUE(fs::exists(fs::path(left).replace_extension("mp3")));
    // Its recovery may come to the running recording after the left one: run the same to its end here.
    auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());
    ::testing::internal::CaptureStdout();
    // The fresh state knows nothing of the child's recording, so only the child's own hold on the
    // file can protect it here.
    recording::recover_unfinished_recordings(state, recording::find_unfinished_recordings(recordings));
    ::testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(fs::exists(wav)) << "the running recording's file is left to its program";
  EXPECT_FALSE(fs::exists(fs::path(wav).replace_extension("mp3")));

  // Lets the recording go on after both recoveries, so a loss of later audio would shorten the
  // result.
  std::this_thread::sleep_for(1s);
  std::ofstream(control.path() / "stop").close();
  const auto stop_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return fs::exists(control.path() / "answer"); }));
  int status = 0;
  ::waitpid(first, &status, 0);
  const auto answer = read_text(control.path() / "answer");
  const auto mp3 = fs::path(wav).replace_extension("mp3");
  ASSERT_EQ(answer, "ok " + mp3.string());
  const double recorded = std::chrono::duration<double>(stop_at - audio_from).count();
  // Half a second of slack: if 5.0 seconds passed between the two moments, the MP3 must last at
  // least 4.5.
  EXPECT_GE(mp3_seconds(mp3), recorded - 0.5) << "the whole recording, from its first audio to its stop";
}

TEST(RecordingRecoveryTest, AProgramKilledWhileItConvertsLeavesNoConverterAndItsRecordingComesBackOnce) {
  // Looked up before PATH changes, so the script can name the real program by its full path and
  // doesn't call itself.
  const auto real_ffmpeg = platform::find_program("ffmpeg");
  if (!real_ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempHome home;
  testing::TempDir control;
  testing::TempDir tools;
  const auto recordings = recordings_of(home);
  // The real converter, made to take as long as the recording lasts, and twenty times as long while the file
  // "slow" exists; each run notes its process id.
  const auto runs = control.path() / "converter-runs";
  const auto slow = control.path() / "slow";
  {
    std::ofstream script(tools.path() / "ffmpeg");
    // exec replaces the shell and keeps its process id, so the number noted is the converter's
    // own. The rate is chosen once, at the start of each run.
    script << "#!/bin/sh\necho $$ >> '" << runs.string() << "'\nrate=1; [ -e '" << slow.string()
           << "' ] && rate=0.05\nexec '" << real_ffmpeg->string() << "' -readrate $rate \"$@\"\n";
  }
  // The inner block has closed the script by now; a file still open for writing couldn't be
  // executed.
  fs::permissions(tools.path() / "ffmpeg", fs::perms::owner_all);
  // The script's folder comes first and the old value stays behind it, so other programs are still
  // found. The child inherits this.
  testing::ScopedEnv path("PATH", tools.path().string() + ":" + std::getenv("PATH"));
  auto converter_pids = [&] {
    std::vector<pid_t> pids;
    std::ifstream in(runs);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
  };
  // What a listing of the recordings folder would show: no MP3 may be there before it is whole.
  std::vector<std::pair<std::string, std::uintmax_t>> seen;
  // Notes each MP3 with its size at that moment. If the size can't be read, the largest value is
  // noted, which matches no finished file.
  auto look = [&] {
    for (const auto& mp3 : files_in(recordings, ".mp3")) {
      std::error_code ec;
      seen.emplace_back(mp3.filename().string(), fs::file_size(mp3, ec));
    }
  };

  const pid_t child = start_recording_child(control.path());
  ASSERT_NE(child, 0);
  // More than 64000 bytes are over two seconds of audio, which the length check at the end relies
  // on.
  ASSERT_TRUE(eventually([&] { return recorded_bytes(recordings) > 2 * 32000; }));
  const auto wav = files_in(recordings, ".wav").at(0);
  // Must exist before "stop" does, since the script looks for it only when the conversion starts.
  std::ofstream(slow).close();
  std::ofstream(control.path() / "stop").close();
  // The noted process id shows that a conversion has begun, so the kill below falls in the middle
  // of it.
  ASSERT_TRUE(eventually([&] { return converter_pids().size() == 1; }));
  const pid_t converter = converter_pids()[0];
  // 25 looks 20 ms apart cover half a second of the slowed conversion.
  for (int i = 0; i < 25; ++i, std::this_thread::sleep_for(20ms)) look();
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Removed before the next start, so that its conversion runs at the normal rate.
  fs::remove(slow);
  // Left to itself, the converter would run on for half a minute.
  const bool converter_ended = eventually([&] { return !process_runs(converter); });
  // Leaves no process behind when the check below is about to fail.
  if (!converter_ended) ::kill(converter, SIGKILL);
  EXPECT_TRUE(converter_ended) << "the converter ended with its program";
  EXPECT_TRUE(fs::exists(wav));
  EXPECT_FALSE(fs::exists(fs::path(wav).replace_extension("mp3"))) << "no converter wrote on";

  // Held in an optional so that the program can be ended in mid-test, before the runs are counted.
  std::optional<testing::HeadlessProgram> next_start;
  next_start.emplace();
  const auto mp3 = fs::path(wav).replace_extension("mp3");
  // Looks both at the folder and at the program's own listing on each round, until the WAV is
  // gone.
  ASSERT_TRUE(eventually([&] {
    look();
    auto listed = next_start->invoke("get_recordings");
    for (const auto& entry : listed.value)
      seen.emplace_back(entry["filename"].get<std::string>(), entry["size"].get<std::uintmax_t>());
    return !fs::exists(wav);
  })) << "the next start converts the recording";
  next_start.reset();
  // Counted before mp3_seconds runs, whose own ffmpeg call would find the script on the PATH and
  // add a third line.
  EXPECT_EQ(converter_pids().size(), 2u) << "once by the killed program, once by the next start";
  ASSERT_TRUE(fs::exists(mp3));
  const auto whole = fs::file_size(mp3);
  // The same MP3 may have been seen many times; every sighting must show the final name and the
  // final size.
  for (const auto& [name, size] : seen) {
    EXPECT_EQ(name, mp3.filename().string());
    EXPECT_EQ(size, whole) << "an MP3 listed before it was whole";
  }
  EXPECT_GE(mp3_seconds(mp3), 2.0);
  EXPECT_EQ(files_in(recordings, ".part").size(), 0u) << "nothing partial is left";
}

}  // namespace
}  // namespace quellary
