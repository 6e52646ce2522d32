// Recordings that an ended program left unfinished, brought back at the next start.
#include "recording/recording_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "capture_rig.h"
#include "headless_app.h"
#include "platform/os/process.h"
#include "recording/wav_writer.h"
#include "temp_home.h"

extern char** environ;

namespace quellary {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path recordings_of(const testing::TempHome& home) { return home.data() / "Quellary" / "recordings"; }

std::vector<fs::path> files_in(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == extension) found.push_back(entry.path());
  return found;
}

template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// Seconds of 16 kHz audio in an MP3, decoded by the real converter.
double mp3_seconds(const fs::path& mp3) {
  auto out = platform::run_to_completion({"ffmpeg",
                                          {"-hide_banner", "-loglevel", "error", "-i", mp3.string(), "-f",
                                           "s16le", "-ac", "1", "-ar", "16000", "-"}});
  if (!out || !out->succeeded()) return 0;
  return static_cast<double>(out->out.size()) / 32000.0;
}

// An audio layer whose microphone plays a constant tone in real time.
recording::CaptureEnvironment live_microphone() {
  auto clock = std::make_shared<platform::audio::SteadyClock>();
  auto audio = std::make_shared<platform::audio::fake::FakeAudio>(clock);
  audio->add(platform::audio::Flow::capture,
             testing::device("mic", "Headset", testing::constant_signal({0.25f}), 48000, 1));
  audio->set_default(platform::audio::Flow::capture, "mic");
  return {audio, clock};
}

// Run only as the child of the test below, which kills it while it records.
TEST(RecordingRecoveryChild, DISABLED_RecordsUntilKilled) {
  testing::HeadlessProgram program(live_microphone());
  ASSERT_TRUE(program.invoke("start_mic_recording", fw::Json{{"deviceId", ""}}).ok);
  std::this_thread::sleep_for(10min);
}

TEST(RecordingRecoveryTest, ARecordingKilledMidwayComesBackAtTheNextStartAsAnMp3) {
  if (!platform::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempHome home;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RecordingRecoveryChild.DISABLED_RecordsUntilKilled";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(eventually([&] { return files_in(recordings_of(home), ".wav").size() == 1; }));
  std::this_thread::sleep_for(4s);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  const auto wav = files_in(recordings_of(home), ".wav").at(0);
  const auto left = testing::read_wav(wav);
  EXPECT_GE(left.data_size, 3u * 32000u) << "the header says what the last flush wrote";
  EXPECT_LE(left.data_size, left.samples.size() * 2);

  testing::HeadlessProgram next_start;
  ASSERT_TRUE(eventually([&] { return !fs::exists(wav); })) << "the WAV goes once its MP3 is whole";
  const auto mp3 = fs::path(wav).replace_extension("mp3");
  ASSERT_TRUE(fs::exists(mp3));
  EXPECT_GE(mp3_seconds(mp3), 3.0);
  auto listed = next_start.invoke("get_recordings");
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["local_path"], mp3.string());
}

TEST(RecordingRecoveryTest, LeavesAloneWhatIsNoUnfinishedRecording) {
  if (!platform::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempDir dir;
  auto write = [&](const std::string& name, std::vector<std::uint8_t> header, std::size_t sample_bytes) {
    header.resize(header.size() + sample_bytes, 0);
    std::ofstream(dir.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    return dir.path() / name;
  };
  const auto ours = recording::wav_header(0);
  const std::vector<std::uint8_t> header(ours.begin(), ours.end());
  auto foreign = header;
  foreign[22] = 2;  // stereo: not a recording
  const auto running = write("Mic_05-Mar_09-07.wav", header, 32000);
  const auto empty = write("Mic_05-Mar_09-08.wav", header, 0);
  const auto other = write("music.wav", foreign, 32000);
  const auto left = write("Desktop_05-Mar_09-09.wav", header, 32000);

  auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());
  state->lock()->mic_file_path = running;
  auto found = recording::find_unfinished_recordings(dir.path());
  EXPECT_EQ(found.size(), 4u);
  ::testing::internal::CaptureStdout();
  recording::recover_unfinished_recordings(state, found);
  ::testing::internal::GetCapturedStdout();

  for (const auto& kept : {running, empty, other}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_FALSE(fs::exists(fs::path(kept).replace_extension("mp3"))) << kept;
  }
  EXPECT_FALSE(fs::exists(left));
  EXPECT_NEAR(mp3_seconds(fs::path(left).replace_extension("mp3")), 1.0, 0.1);
}

}  // namespace
}  // namespace quellary
