// Recordings across a sound server held up for a while (stopped, as a busy desktop's server is for a moment
// or a few seconds), which then delivers late, and in full, what it captured meanwhile. A system recording, a
// mixed one and a microphone recording run at once beside parec of the same sources, and each is judged
// against parec: its length against the clock, its markers before and after the hold-up, the microphone
// beside the system audio, and the microphone's tone wherever parec has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "captures_beside_parec.h"
#include "headless_app.h"
#include "sound_server.h"
#include "temp_home.h"
#include "tone_markers.h"

namespace quellary {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;
using fw::Json;
using testing::Envelope;
using testing::judge_markers;
using testing::marker_tone;
using testing::Markers;
using testing::MicCapture;
using testing::nearest;
using testing::SystemCapture;
using testing::tone_gaps;

constexpr double kRate = 16000;

class HeldUpServerTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::SoundServer server;
};

// A recording's length against the time from its start to its stop: at most a turn of its loop over, and at
// most the opening of its device under.
void expect_clock_length(std::size_t samples, Seconds wall, const char* what) {
  const double length = static_cast<double>(samples) / kRate;
  EXPECT_NEAR(length, wall.count(), 0.1) << what << ": the file against the clock";
}

TEST_F(HeldUpServerTest, RecordingsKeepTheClockTheirAudioAndTheMicrophoneBesideTheSystemAudio) {
  constexpr double kSystemHz = 1000, kMicHz = 1700;
  for (const auto held : {500ms, 1000ms, 3000ms, 8000ms}) {
    SCOPED_TRACE("held up for " + std::to_string(held.count()) + " ms");
    const double seconds = 1.5 + 2.5 + Seconds(held).count() + 3.5 + 1.5;
    auto speaker = testing::play(marker_tone(dir.path(), kSystemHz, 2, seconds, 7), "spk");
    auto mic_feed = testing::play(marker_tone(dir.path(), kMicHz, 1, seconds, 11), "micfeed");
    std::this_thread::sleep_for(500ms);
    std::optional<testing::Child> parec_speaker, parec_mic;
    parec_speaker.emplace(testing::parec_args("spk.monitor", 2), (dir.path() / "spk.raw").string());
    parec_mic.emplace(testing::parec_args("testmic", 1), (dir.path() / "mic.raw").string());
    std::this_thread::sleep_for(1s);

    const auto started = std::chrono::steady_clock::now();
    SystemCapture system(dir.path() / "system.wav");
    SystemCapture mixed(dir.path() / "mixed.wav", true);
    MicCapture mic(dir.path() / "mic.wav");
    std::this_thread::sleep_for(2500ms);
    const auto hold_at = std::chrono::steady_clock::now();
    server.hold();
    std::this_thread::sleep_for(held);
    server.release();
    std::this_thread::sleep_for(3s);
    const auto stopped = std::chrono::steady_clock::now();
    testing::stop_together(system, mixed, mic);
    std::this_thread::sleep_for(500ms);
    parec_speaker->end();
    parec_mic->end();
    (void)speaker.get();
    (void)mic_feed.get();

    const auto speaker_ref = testing::reduced_parec(dir.path() / "spk.raw", 2)[0];
    const auto mic_ref = testing::reduced_parec(dir.path() / "mic.raw", 1)[0];
    const double wall = Seconds(stopped - started).count();
    const double hold = Seconds(hold_at - started).count();
    const auto markers = [](std::span<const std::int16_t> file, std::span<const std::int16_t> ref,
                            double hz) {
      return Markers{Envelope(file, hz).onsets(), Envelope(ref, hz).onsets()};
    };

    {
      SCOPED_TRACE("system audio");
      const auto samples = system.samples();
      expect_clock_length(samples.size(), Seconds(wall), "system");
      const auto j = judge_markers(markers(samples, speaker_ref, kSystemHz), hold, 0.5, wall);
      EXPECT_EQ(j.out_of_place, 0u);
      EXPECT_EQ(j.missing, 0u);
      EXPECT_GT(j.matched_after, 5u);
    }
    {
      SCOPED_TRACE("system audio with the microphone mixed in");
      const auto samples = mixed.samples();
      expect_clock_length(samples.size(), Seconds(wall), "mixed");
      const auto sys = judge_markers(markers(samples, speaker_ref, kSystemHz), hold, 0.5, wall);
      const auto mic_side = judge_markers(markers(samples, mic_ref, kMicHz), hold, 0.5, wall);
      EXPECT_EQ(sys.out_of_place + sys.missing, 0u) << "the system audio";
      EXPECT_EQ(mic_side.out_of_place + mic_side.missing, 0u) << "the microphone";
      EXPECT_NEAR(mic_side.after - sys.after, mic_side.before - sys.before, 0.02)
          << "the microphone beside the system audio, after the hold-up as before it";
      EXPECT_EQ(tone_gaps(samples, mic_ref, kMicHz, mic_side.before, 0.5, wall - 0.3), 0u)
          << "the microphone's tone wherever parec has it";
    }
    {
      SCOPED_TRACE("microphone");
      const auto samples = mic.samples();
      // No fill: the microphone's file holds what its stream delivered, which is all of its time but for
      // what passed before the stream's first fragment.
      const double length = static_cast<double>(samples.size()) / kRate;
      EXPECT_GT(length, wall - 0.5) << "the file against the clock";
      EXPECT_LT(length, wall + 0.1) << "the file against the clock";
      const auto j = judge_markers(markers(samples, mic_ref, kMicHz), hold, 0.5, length);
      EXPECT_EQ(j.out_of_place + j.missing, 0u);
      EXPECT_EQ(tone_gaps(samples, mic_ref, kMicHz, j.before, 0.5, length - 0.3), 0u)
          << "the microphone's tone wherever parec has it";
    }
  }
}

TEST_F(HeldUpServerTest, AStopDuringOrRightAfterAHoldUpAnswersWithTheRecordingUpToTheStop) {
  // Both recordings through the program's own commands, the microphone mixed into the system recording.
  struct Case {
    const char* label;
    std::chrono::milliseconds held, stop_after_hold;
  };
  for (const Case c :
       {Case{"during a hold-up", 3000ms, 1000ms}, Case{"right after a hold-up", 1000ms, 1100ms}}) {
    SCOPED_TRACE(c.label);
    testing::TempHome home;
    testing::HeadlessProgram program{recording::system_capture_environment()};
    // A fresh server's null sinks pass their first audio on only after a while.
    auto speaker = testing::play(marker_tone(dir.path(), 1000, 2, 10, 3), "spk");
    auto mic_feed = testing::play(marker_tone(dir.path(), 1700, 1, 10, 5), "micfeed");
    std::this_thread::sleep_for(1500ms);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.invoke("start_system_recording", Json{{"micEnabled", true}}).ok);
    ASSERT_TRUE(program.invoke("start_mic_recording", Json{{"deviceId", ""}}).ok);
    std::this_thread::sleep_for(2500ms);
    server.hold();
    const auto held_at = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(held_at + std::min(c.held, c.stop_after_hold));
    if (c.stop_after_hold > c.held) {
      server.release();
      std::this_thread::sleep_until(held_at + c.stop_after_hold);
    }
    // The program runs its commands one at a time: the microphone's stop comes once the system's has
    // answered.
    const auto stopped = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point mic_stop_called;
    auto stops = std::async(std::launch::async, [&] {
      auto system = program.invoke("stop_system_recording");
      mic_stop_called = std::chrono::steady_clock::now();
      return std::pair(system, program.invoke("stop_mic_recording"));
    });
    if (c.stop_after_hold < c.held) {
      std::this_thread::sleep_until(held_at + c.held);
      server.release();
    }
    const auto [system_stopped, mic_stopped] = stops.get();
    (void)speaker.get();
    (void)mic_feed.get();
    ASSERT_TRUE(system_stopped.ok) << system_stopped.value.dump();
    ASSERT_TRUE(mic_stopped.ok) << mic_stopped.value.dump();
    // The system recording runs to its stop, through the hold-up; the microphone's holds what its stream
    // delivered before the stop was seen.
    const double wall = Seconds(stopped - started).count();
    const auto system_audio = testing::decode(system_stopped.value.get<std::string>());
    EXPECT_NEAR(static_cast<double>(system_audio.size()) / kRate, wall, 0.15) << "the system recording";
    const auto mic_audio = testing::decode(mic_stopped.value.get<std::string>());
    const double mic_length = static_cast<double>(mic_audio.size()) / kRate;
    // A stream's first fragment may come half a second or more after its start.
    EXPECT_GT(mic_length, Seconds(held_at - started).count() - 1.0)
        << "the microphone recording up to the hold-up";
    EXPECT_LT(mic_length, Seconds(mic_stop_called - started).count() + 0.15) << "the microphone recording";
    EXPECT_LT(Seconds(mic_stop_called - stopped).count(), 3.0) << "the system recording's stop answers soon";
  }
}

}  // namespace
}  // namespace quellary
