// Recordings against a sound server that misbehaves, as one does on a user's machine: held up while a
// recording starts, killed and started again while recordings run (an update), held up for moments during a
// recording, and a recording that ends right after a sound. Run by with_pulse.sh on a server of this
// binary's own, with the real converter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "captures_beside_parec.h"
#include "headless_app.h"
#include "pulse_support.h"
#include "recording/program_folders.h"
#include "recording/sample_reduction.h"
#include "recording/system_capture.h"
#include "recording/system_mic_capture.h"
#include "sound_server.h"
#include "temp_home.h"
#include "tone_markers.h"

namespace quellary {
namespace {

using namespace std::chrono_literals;
using fw::Json;
using Seconds = std::chrono::duration<double>;
using testing::decode;
using ::testing::EndsWith;
using testing::find_in;
using ::testing::HasSubstr;
using testing::make_tone;
using testing::parec_args;
using testing::Place;
using testing::play;
using testing::power_at;
using testing::reduced_parec;
using testing::SystemCapture;
using testing::walk_beside_parec;
using testing::within;

// The recording files of the recordings folder that hold audio beyond their header.
std::vector<std::filesystem::path> recordings_with_audio() {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(recording::get_recordings_dir(), ec))
    if (e.file_size(ec) > 44) found.push_back(e.path());
  return found;
}

// Whether a tone of `hz` stands out of `x` (against frequencies where nothing plays).
bool tone_in(const std::vector<double>& x, double hz) {
  double noise = 1e-12;
  for (double other : {250.0, 700.0, 1500.0, 2500.0, 3500.0})
    if (std::abs(other - hz) > 100) noise = std::max(noise, power_at(x, other));
  return power_at(x, hz) > 100 * noise;
}

std::vector<double> last_second(const std::vector<double>& x) {
  return {x.end() - std::min<std::ptrdiff_t>(16000, static_cast<std::ptrdiff_t>(x.size())), x.end()};
}

class SoundServerFaultsTest : public ::testing::Test {
 protected:
  bool saw(const std::string& event) const {
    for (const auto& e : program.driver.recorder().events())
      if (e.event == event) return true;
    return false;
  }

  testing::TempDir tones;
  testing::TempHome home;
  testing::HeadlessProgram program{recording::system_capture_environment()};
  testing::SoundServer server;
};

TEST_F(SoundServerFaultsTest, AServerHeldUpDuringAStartFailsThatRecordingAloneAndLeavesTheNextWhole) {
  const auto tone = make_tone(tones.path(), 440, 2, 12);
  server.hold();
  const auto held = std::chrono::steady_clock::now();
  auto first = program.invoke("start_system_recording", Json{{"micEnabled", true}});
  if (!first.ok) server.release();
  ASSERT_TRUE(first.ok) << first.value.dump();
  std::this_thread::sleep_for(1s);
  auto stopped = program.invoke("stop_system_recording");
  // The capture gave up on the server within its few seconds, so the stop knows the recording failed.
  EXPECT_FALSE(stopped.ok) << "a recording whose device never opened has no file: " << stopped.value.dump();
  EXPECT_THAT(stopped.value.dump(), HasSubstr("sound server"));
  std::this_thread::sleep_until(held + 7s);
  server.release();

  // Nothing is left of the first recording's threads: once the server answers again, no file appears for
  // it, and the next recording is the only one written.
  auto player = play(tone, "spk");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(recordings_with_audio().empty());
  auto second = program.invoke("start_system_recording", Json{{"micEnabled", true}});
  ASSERT_TRUE(second.ok) << second.value.dump();
  std::this_thread::sleep_for(3s);
  auto done = program.invoke("stop_system_recording");
  ASSERT_TRUE(done.ok) << done.value.dump();
  const std::filesystem::path mp3 = done.value.get<std::string>();
  EXPECT_THAT(mp3.string(), EndsWith(".mp3"));
  EXPECT_EQ(recordings_with_audio(), std::vector<std::filesystem::path>{mp3});

  // Whole: as long as the recording ran, and once the monitor delivers, the tone in every tenth of a second.
  const auto samples = decode(mp3);
  EXPECT_GT(samples.size(), 16000u * 5 / 2);
  EXPECT_LT(samples.size(), 16000u * 7 / 2);
  std::size_t first_tone = samples.size();
  for (std::size_t at = 0; at + 1600 <= samples.size(); at += 1600)
    if (tone_in({samples.begin() + at, samples.begin() + at + 1600}, 440)) {
      first_tone = at;
      break;
    }
  ASSERT_LT(first_tone, 16000u * 3 / 2) << "the monitor delivers within its first second and a half";
  for (std::size_t at = first_tone; at + 1600 <= samples.size() - 1600; at += 1600)
    EXPECT_TRUE(tone_in({samples.begin() + at, samples.begin() + at + 1600}, 440)) << "at sample " << at;
  (void)player.get();
}

TEST_F(SoundServerFaultsTest, AServerRestartedDuringRecordingsIsReconnectedAndWhatPlaysAfterwardsIsRecorded) {
  const auto speaker_tone = make_tone(tones.path(), 440, 2, 2);
  const auto mic_tone = make_tone(tones.path(), 1000, 1, 2);
  // The microphone's tone plays on while the system recording's stop converts its file. A fresh server's null
  // sinks deliver their first audio only after a block of up to two seconds (parec waits as long), so the
  // recording after the restart runs well beyond that.
  const auto long_speaker_tone = make_tone(tones.path(), 440, 2, 7);
  const auto long_mic_tone = make_tone(tones.path(), 1000, 1, 11);
  ASSERT_TRUE(program.invoke("start_mic_recording", Json{{"deviceId", ""}}).ok);
  ASSERT_TRUE(program.invoke("start_system_recording", Json{{"micEnabled", true}}).ok);
  auto speaker = play(speaker_tone, "spk");
  auto mic = play(mic_tone, "micfeed");
  std::this_thread::sleep_for(1500ms);
  server.restart();
  (void)speaker.get();
  (void)mic.get();

  // The captures reopen their streams on a new connection within about two seconds; what plays from then on
  // is in the files.
  speaker = play(long_speaker_tone, "spk");
  mic = play(long_mic_tone, "micfeed");
  auto played = speaker.get();
  ASSERT_TRUE(played && played->succeeded()) << "paplay into the new server's speaker";
  auto system = program.invoke("stop_system_recording");
  auto microphone = program.invoke("stop_mic_recording");
  auto fed = mic.get();
  ASSERT_TRUE(fed && fed->succeeded()) << "paplay into the new server's microphone";
  ASSERT_TRUE(system.ok) << system.value.dump();
  ASSERT_TRUE(microphone.ok) << microphone.value.dump();

  const auto system_audio = last_second(decode(system.value.get<std::string>()));
  EXPECT_TRUE(tone_in(system_audio, 440)) << "the system audio after the restart";
  EXPECT_TRUE(tone_in(system_audio, 1000)) << "the mixed microphone after the restart";
  const auto mic_audio = decode(microphone.value.get<std::string>());
  // Beyond the second and a half that could have been recorded before the restart.
  EXPECT_GT(mic_audio.size(), 16000u * 4) << "the microphone recording goes on after the restart";
  EXPECT_TRUE(tone_in(last_second(mic_audio), 1000)) << "the microphone recording after the restart";
  EXPECT_FALSE(saw("system-mic-failed"));
}

// The moments of the faults tests' held-up server, with time to catch up after each.
void hold_server_for_moments(testing::SoundServer& server) {
  for (auto held : {100ms, 150ms, 200ms, 120ms, 180ms}) {
    server.hold();
    std::this_thread::sleep_for(held);
    server.release();
    std::this_thread::sleep_for(700ms);
  }
}

// Noise, so that a window of it is found in parec's recording in one place only, played into `sink`; parec
// records `source` from half a second into it, and a second before the capture starts.
class NoiseBesideParec {
 public:
  NoiseBesideParec(const testing::TempDir& dir, const char* sink, const std::string& source,
                   unsigned channels, double seconds)
      : raw_(dir.path() / "parec.raw"),
        channels_(channels),
        player_(play(testing::noise_file(dir.path(), 3, channels, seconds, 0.3), sink)) {
    std::this_thread::sleep_for(500ms);
    parec_.emplace(parec_args(source, channels), raw_.string());
    std::this_thread::sleep_for(1s);
  }
  ~NoiseBesideParec() { (void)player_.get(); }
  NoiseBesideParec(const NoiseBesideParec&) = delete;
  NoiseBesideParec& operator=(const NoiseBesideParec&) = delete;

  bool started() const { return parec_->started(); }
  // What parec recorded, once it has had the capture's last moments too.
  std::array<std::vector<std::int16_t>, 3> reference() {
    std::this_thread::sleep_for(500ms);
    parec_->end();
    return reduced_parec(raw_, channels_);
  }

 private:
  std::filesystem::path raw_;
  unsigned channels_;
  std::future<base::Result<platform::ProcessOutput>> player_;
  std::optional<testing::Child> parec_;
};

TEST_F(SoundServerFaultsTest, MomentsInWhichTheServerIsHeldUpAreNeitherFilledNorShifted) {
  NoiseBesideParec noise(tones, "spk", "spk.monitor", 2, 12);
  ASSERT_TRUE(noise.started());
  SystemCapture capture(tones.path() / "system.wav");
  std::this_thread::sleep_for(1500ms);
  hold_server_for_moments(server);
  capture.stop();

  const auto reference = noise.reference();
  const auto samples = capture.samples();

  ASSERT_GT(samples.size(), 16000u * 4);
  // After its first second (a monitor's stream may deliver little, or late, while it starts), every stretch
  // of the capture follows the one before in parec's recording: nothing left out, nothing put in, no silence
  // that parec did not hear.
  const auto walk = walk_beside_parec(samples, 16000, reference, 6);
  ASSERT_TRUE(walk.first_found_at) << "parec's recording holds the capture's";
  ASSERT_LT(*walk.first_found_at, 16000u * 2) << "the capture delivers within its first two seconds";
  for (const auto& window : walk.out_of_place) ADD_FAILURE() << "the capture: " << window.described();
}

TEST_F(SoundServerFaultsTest, TheMixedMicrophoneKeepsItsPlaceAcrossAHeldUpServerAndRunsToTheStop) {
  // The noise plays into the microphone and the speakers play nothing, so the recording is the microphone
  // alone.
  NoiseBesideParec noise(tones, "micfeed", "testmic", 1, 14);
  ASSERT_TRUE(noise.started());
  SystemCapture capture(tones.path() / "system.wav", true);
  // A fresh server's microphone may deliver its first audio only after two seconds.
  std::this_thread::sleep_for(3s);
  hold_server_for_moments(server);
  capture.stop();

  const auto reference = noise.reference();
  const auto samples = capture.samples();
  ASSERT_GT(samples.size(), 16000u * 6);
  // From the first window of the noise that parec holds on, each sample is parec's of the same moment, or
  // silence where the mix queue's bound let the microphone's samples go: the microphone is never moved
  // against the recording's time.
  constexpr std::size_t kWindow = 800;
  std::optional<Place> place;
  std::size_t at = 16000 * 2;
  for (; at + kWindow <= samples.size() && !place; at += kWindow) {
    const auto window = std::span(samples).subspan(at, kWindow);
    if (std::count(window.begin(), window.end(), std::int16_t{0}) < 8) place = find_in(reference, window);
  }
  ASSERT_TRUE(place) << "parec's recording holds the mixed microphone";
  at -= kWindow;
  ASSERT_LT(at, 16000u * 3) << "the microphone is mixed in within the recording's first three seconds";
  const auto& r = reference[place->phase];
  std::size_t out_of_place = 0;
  for (std::size_t i = at; i < samples.size(); ++i) {
    const std::size_t there = place->at + (i - at);
    if (there >= r.size()) break;
    if (samples[i] != 0 && samples[i] != r[there] && out_of_place++ == 0)
      ADD_FAILURE() << "the mixed microphone is out of its place from sample " << i;
  }
  EXPECT_EQ(out_of_place, 0u);
  // Its last moments, up to the stop, are in the recording.
  const auto tail = std::span(samples).last(1600);
  EXPECT_LT(std::count(tail.begin(), tail.end(), std::int16_t{0}), 16) << "the microphone up to the stop";
}

TEST_F(SoundServerFaultsTest, ARecordingKeepsWhatPlayedUpToItsStop) {
  const auto burst = make_tone(tones.path(), 1003, 2, 0.4);
  const auto started = std::chrono::steady_clock::now();
  SystemCapture capture(tones.path() / "system.wav");
  std::this_thread::sleep_for(2s);
  auto played = play(burst, "spk", "20").get();
  ASSERT_TRUE(played && played->succeeded());
  const auto stop_called = std::chrono::steady_clock::now();
  capture.stop();
  const auto stopped = std::chrono::steady_clock::now();

  const auto samples = capture.samples();
  // The burst's time in the file, in 5 ms steps (the player may leave gaps in it as it starts), and where
  // its last step ends.
  constexpr std::size_t kStep = 80;
  std::size_t sounding = 0, burst_end = 0;
  for (std::size_t at = 0; at + kStep <= samples.size(); at += kStep)
    if (std::any_of(samples.begin() + at, samples.begin() + at + kStep,
                    [](std::int16_t s) { return std::abs(s) > 2000; })) {
      ++sounding;
      burst_end = at + kStep;
    }
  const double heard = static_cast<double>(sounding * kStep) / 16000;
  EXPECT_GT(heard, 0.4 - 0.02) << "the whole burst";
  // The file ends with the stop: after the burst it holds the moments until the stop (the player ends once
  // the burst has been heard, its 20 ms after the monitor saw the burst's end; the capture's last fragment
  // may not have come by then), and it runs as long as the clock did, up to the moment the capture saw the
  // stop (a busy machine may let it see the stop a while after it was asked for).
  const double after = static_cast<double>(samples.size() - burst_end) / 16000;
  EXPECT_GT(after, 0.005) << "the file goes on past the burst to the stop";
  EXPECT_LT(after, 0.35 + Seconds(stopped - stop_called).count());
  const double length = static_cast<double>(samples.size()) / 16000;
  const double clock = Seconds(stop_called - started).count();
  EXPECT_GT(length, clock - 0.2);
  EXPECT_LT(length, Seconds(stopped - started).count() + 0.02);
}

}  // namespace
}  // namespace quellary
