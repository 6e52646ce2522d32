// Recordings on a disk that fills up (a small tmpfs that with_small_disk.sh gives as the temporary folder):
// the capture reports the failure, the stop answers it, the header says what reached the disk, and nothing
// empty is listed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <thread>

#include "capture_rig.h"
#include "framework/headless/test_driver.h"
#include "manifest/app_manifest.h"
#include "shell/startup.h"
#include "temp_home.h"

namespace quellary {
namespace {

using namespace std::chrono_literals;
using fw::Json;
using platform::audio::Flow;
using ::testing::HasSubstr;

// Gives 0 for a full disk and also when statvfs fails, so a zero alone does not tell the two
// apart.
std::uint64_t free_bytes(const std::filesystem::path& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return 0;
  // f_bavail counts blocks of f_frsize bytes, so 256 blocks of 4096 are 1048576 bytes; the cast
  // makes the product 64-bit.
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// Polls every 10 ms for up to 6000 tries, which is at least a minute of real time before it gives
// up.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look, since the last sleep comes after the last check in the loop.
  return condition();
}

class DiskFullTest : public ::testing::Test {
 protected:
  DiskFullTest() {
    rig.audio->add(Flow::render, testing::device("spk", "Speakers", testing::constant_signal({0.5f, 0.5f})));
    rig.audio->set_default(Flow::render, "spk");
    rig.audio->add(Flow::capture,
                   testing::device("mic", "Headset", testing::constant_signal({0.25f}), 48000, 1));
    rig.audio->set_default(Flow::capture, "mic");
    // A constructor cannot use ASSERT macros, so a failed start throws and the test body never
    // runs.
    auto started = driver.start(shell::make_app_builder(driver.backend_factory(), rig.env()),
                                manifest::build_app_manifest(fw::AssetTable{}));
    if (!started) throw std::runtime_error(started.error());
  }
  std::filesystem::path recordings() const { return home.data() / "Quellary" / "recordings"; }
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& e : driver.recorder().events())
      if (e.window_label == "main") names.push_back(e.event);
    return names;
  }
  // Records until the disk is full and the capture has met it (the system capture ends there; the microphone
  // goes on failing), then stops.
  fw::CommandReply record_until_full(const char* start, const Json& args, const char* stop) {
    EXPECT_TRUE(driver.invoke(start, args).ok);
    EXPECT_TRUE(eventually([&] { return free_bytes(recordings()) == 0; })) << "the disk fills";
    const auto full_at = rig.clock->elapsed();
    // Ends at the first event to the main window, or once the rig's clock is 2 s past the full
    // disk, which covers a capture that sends no event.
    EXPECT_TRUE(eventually([&] { return !events().empty() || rig.clock->elapsed() > full_at + 2s; }));
    ::testing::internal::CaptureStderr();
    // Only the stop runs while stderr is captured, so log holds nothing written during the
    // recording.
    auto reply = driver.invoke(stop);
    log = ::testing::internal::GetCapturedStderr();
    return reply;
  }
  void expect_the_audio_kept() {
    // Counts entries of every kind, so an MP3 left beside the WAV fails here too.
    const auto wavs = std::distance(std::filesystem::directory_iterator(recordings()), {});
    ASSERT_EQ(wavs, 1);
    const auto wav = std::filesystem::directory_iterator(recordings())->path();
    EXPECT_EQ(wav.extension(), ".wav");
    const auto file = testing::read_wav(wav);
    EXPECT_GT(file.samples.size(), 16000u) << "seconds of audio reached the disk";
    // Samples are 16-bit: 20000 of them need a data size of 40000, and then a RIFF size of 40036,
    // as that field leaves out the first 8 of the 44 header bytes.
    EXPECT_EQ(file.data_size, file.samples.size() * 2) << "the header says what reached the disk";
    EXPECT_EQ(file.riff_size, file.data_size + 36);
    auto listed = driver.invoke("get_recordings");
    ASSERT_TRUE(listed.ok);
    EXPECT_EQ(listed.value, Json::array()) << "no empty or partial MP3 is listed";
    std::filesystem::remove(wav);
  }

  // Members are destroyed in reverse order, so the driver goes while the rig and the home folder
  // still exist.
  testing::TempHome home;
  testing::CaptureRig rig{1ms};
  fw::headless::TestDriver driver;
  std::string log;
};

TEST_F(DiskFullTest, AMicrophoneRecordingStopsWithTheWriteFailureAndKeepsItsAudio) {
  auto reply = record_until_full("start_mic_recording", Json{{"deviceId", ""}}, "stop_mic_recording");
  ASSERT_FALSE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value, Json("Failed to write sample: No space left on device (os error 28)"));
  // The stop also tries the conversion and logs its failure, yet the reply carries the earlier
  // write error.
  EXPECT_THAT(log, HasSubstr("MP3 conversion failed: "));
  expect_the_audio_kept();
}

TEST_F(DiskFullTest, ASystemRecordingReportsTheWriteFailureAndKeepsItsAudio) {
  auto reply =
      record_until_full("start_system_recording", Json{{"micEnabled", false}}, "stop_system_recording");
  // Compares the whole list, so a repeated report or any other event to the main window fails as
  // well.
  EXPECT_EQ(events(), std::vector<std::string>{"system-audio-write-failed"});
  ASSERT_FALSE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value, Json("Failed to write sample: No space left on device (os error 28)"));
  expect_the_audio_kept();
}

}  // namespace
}  // namespace quellary
