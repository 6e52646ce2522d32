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
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "captures_beside_parec.h"
#include "headless_app.h"
#include "sound_server.h"
#include "temp_home.h"

namespace quellary {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;
using fw::Json;
using testing::MicCapture;
using testing::SystemCapture;

constexpr double kRate = 16000;

// A tone of `hz` in bursts of uneven lengths with short gaps between, so that each burst's onset is a marker
// that no other onset of the signal could be mistaken for. Made into a 48 kHz WAV for paplay.
std::filesystem::path marker_tone(const std::filesystem::path& dir, int hz, int channels, double seconds,
                                  std::uint32_t seed) {
  const auto raw = dir / ("markers" + std::to_string(hz) + ".raw");
  const auto path = dir / ("markers" + std::to_string(hz) + ".wav");
  const std::uint32_t frames = static_cast<std::uint32_t>(seconds * 48000);
  std::vector<std::int16_t> pcm;
  pcm.reserve(std::size_t{frames} * channels);
  std::uint32_t next_change = 0;
  bool on = false;
  for (std::uint32_t f = 0; f < frames; ++f) {
    if (f == next_change) {
      seed = seed * 1664525u + 1013904223u;
      const double ms = on ? 60 + (seed >> 8) % 80 : 100 + (seed >> 8) % 200;
      on = !on;
      next_change = f + static_cast<std::uint32_t>(ms * 48);
    }
    const double v = on ? 0.3 * std::sin(2 * M_PI * hz * f / 48000.0) : 0.0;
    for (int c = 0; c < channels; ++c) pcm.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
  }
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  testing::run_or_fail("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "48000",
                                  "-ac", std::to_string(channels), "-i", raw.string(), path.string()});
  return path;
}

// The power of `hz` in 10 ms windows every 2.5 ms.
struct Envelope {
  static constexpr std::size_t kWindow = 160, kHop = 40;
  std::vector<double> power;
  double threshold = 0;

  Envelope(std::span<const std::int16_t> x, double hz) {
    std::vector<double> signal(x.size());
    std::ranges::transform(x, signal.begin(), [](std::int16_t v) { return v / 32768.0; });
    for (std::size_t at = 0; at + kWindow <= signal.size(); at += kHop)
      power.push_back(testing::power_at(std::span(signal).subspan(at, kWindow), hz));
    // A quarter of the tone's power: the other stream's tone and the gaps stay far below it.
    threshold = 0.25 * 0.3 * 0.3 * kWindow / 4;
  }
  bool sounding(std::size_t k) const { return k < power.size() && power[k] >= threshold; }
  // The sample at the middle of window `k`.
  static double time_of(double k) { return (k * kHop + kWindow / 2.0) / kRate; }

  // Where the tone begins after a gap of at least 40 ms, in seconds, to a fraction of a window.
  std::vector<double> onsets() const {
    std::vector<double> found;
    std::size_t quiet = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
      if (!sounding(k)) {
        ++quiet;
        continue;
      }
      if (quiet >= 16 && k > 0) {
        const double rise = (threshold - power[k - 1]) / (power[k] - power[k - 1]);
        found.push_back(time_of(static_cast<double>(k - 1) + rise));
      }
      quiet = 0;
    }
    return found;
  }
};

const double* nearest(const std::vector<double>& sorted, double t) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
  const double* best = nullptr;
  if (it != sorted.end()) best = &*it;
  if (it != sorted.begin() && (!best || t - *(it - 1) < *best - t)) best = &*(it - 1);
  return best;
}

// One stream's markers in a recording against parec's: where they are, seen from the recording's time.
struct Markers {
  std::vector<double> file, reference;

  // The offset (recording time less parec time) that lines up the most markers of the recording's
  // [from, to) with parec's, and how many it lines up.
  std::pair<double, std::size_t> offset(double from, double to) const {
    double best = 0;
    std::size_t best_count = 0, tried = 0;
    for (double f : file) {
      if (f < from || f >= to) continue;
      // Each of the first few markers in turn, in case one of them is not parec's.
      if (tried++ == 3) break;
      for (double r : reference) {
        const double d = f - r;
        std::size_t count = 0;
        for (double g : file)
          if (g >= from && g < to)
            if (const double* n = nearest(reference, g - d); n && std::abs(*n - (g - d)) < 0.005) ++count;
        if (count > best_count) best = d, best_count = count;
      }
    }
    return {best, best_count};
  }
};

struct Judged {
  double before = 0, after = 0;  // the offsets
  std::size_t out_of_place = 0, missing = 0, matched_after = 0;
};

// The markers of the recording from `from` on against parec's at the offset found before the hold-up: every
// marker of the recording is parec's at that offset, and every marker of parec's within the recording's time
// is in the recording.
Judged judge_markers(const Markers& m, double hold_at, double from, double end) {
  Judged j;
  auto [before, count] = m.offset(from, hold_at);
  EXPECT_GE(count, 3u) << "markers before the hold-up";
  j.before = before;
  for (double f : m.file) {
    if (f < hold_at || f > end - 0.2) continue;
    const double* n = nearest(m.reference, f - before);
    if (n && std::abs(*n - (f - before)) < 0.01) {
      ++j.matched_after;
    } else {
      if (j.out_of_place++ == 0)
        ADD_FAILURE() << "the marker at " << f << " s is not where parec has it"
                      << (n ? " (parec's nearest is " + std::to_string(f - *n - before) + " s away)" : "");
    }
  }
  for (double r : m.reference) {
    const double f = r + before;
    if (f < hold_at || f > end - 0.3) continue;
    if (const double* n = nearest(m.file, f); !n || std::abs(*n - f) >= 0.01)
      if (j.missing++ == 0) ADD_FAILURE() << "parec's marker at " << f << " s is missing from the recording";
  }
  auto [after, count_after] = m.offset(hold_at, end);
  j.after = count_after > 0 ? after : before;
  return j;
}

// The tone of `hz` in the recording wherever parec has it, at the offset: windows where parec's tone sounds
// (and the windows beside them, away from the edges of a burst) that do not sound in the recording.
std::size_t tone_gaps(std::span<const std::int16_t> file, std::span<const std::int16_t> reference, double hz,
                      double offset, double from, double to) {
  const Envelope f(file, hz), r(reference, hz);
  std::size_t gaps = 0;
  for (std::size_t k = 2; k + 2 < r.power.size(); ++k) {
    if (!(r.sounding(k - 2) && r.sounding(k) && r.sounding(k + 2))) continue;
    const double t = Envelope::time_of(static_cast<double>(k)) + offset;
    if (t < from || t > to) continue;
    const auto fk =
        static_cast<std::size_t>(std::lround((t * kRate - Envelope::kWindow / 2.0) / Envelope::kHop));
    if (!f.sounding(fk)) ++gaps;
  }
  return gaps;
}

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
    auto speaker = testing::play(marker_tone(dir.path(), static_cast<int>(kSystemHz), 2, seconds, 7), "spk");
    auto mic_feed =
        testing::play(marker_tone(dir.path(), static_cast<int>(kMicHz), 1, seconds, 11), "micfeed");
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
    system.stop_flag_only();
    mixed.stop_flag_only();
    mic.stop_flag_only();
    system.stop();
    mixed.stop();
    mic.stop();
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
