// The whole program on a real PulseAudio server (started by with_pulse.sh) and the real converter: a system
// recording with the microphone mixed in, and a switch of the default output during a recording.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "headless_app.h"
#include "platform/os/process.h"
#include "recording/program_folders.h"
#include "temp_home.h"

namespace quellary {
namespace {

using namespace std::chrono_literals;
using fw::Json;
using ::testing::EndsWith;
using ::testing::HasSubstr;

void run_or_fail(const std::string& program, std::vector<std::string> args) {
  auto out = platform::run_to_completion({program, std::move(args)});
  ASSERT_TRUE(out) << program << ": " << out.error();
  ASSERT_TRUE(out->succeeded()) << program << ": " << out->err;
}

// Whether a recording's WAV file is in the recordings folder yet, holding more than `more_than` bytes if
// given.
bool recording_wav_found(std::optional<std::uintmax_t> more_than = std::nullopt) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(recording::get_recordings_dir(), ec))
    if (e.path().extension() == ".wav" && (!more_than || e.file_size(ec) > *more_than)) return true;
  return false;
}
// The start reserves the file empty; the capture writes its header once it has opened its device.
bool recording_wav_begun() { return recording_wav_found(43); }
// Audio beyond its 44-byte header: the device is delivering.
bool recording_wav_holds_audio() { return recording_wav_found(44); }

// A tone as a 48 kHz WAV for paplay.
std::filesystem::path make_tone(const std::filesystem::path& dir, int hz, int channels, double seconds) {
  auto path = dir / ("tone" + std::to_string(hz) + ".wav");
  run_or_fail("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=" + std::to_string(hz) +
                             ":sample_rate=48000:duration=" + std::to_string(seconds),
                         "-af", "volume=3", "-ac", std::to_string(channels), path.string()});
  return path;
}

// The decoded MP3 as 16 kHz mono samples.
std::vector<double> decode(const std::filesystem::path& mp3) {
  auto out = platform::run_to_completion({"ffmpeg",
                                          {"-hide_banner", "-loglevel", "error", "-i", mp3.string(), "-f",
                                           "s16le", "-ac", "1", "-ar", "16000", "-"}});
  std::vector<double> samples;
  if (!out || !out->succeeded()) return samples;
  for (std::size_t i = 0; i + 1 < out->out.size(); i += 2) {
    std::int16_t s;
    std::memcpy(&s, out->out.data() + i, 2);
    samples.push_back(s / 32768.0);
  }
  return samples;
}

// The signal's power at one frequency (Goertzel).
double power_at(const std::vector<double>& x, double hz) {
  const double w = 2.0 * M_PI * hz / 16000.0, coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / static_cast<double>(x.size());
}

template <class Condition>
bool within(std::chrono::milliseconds patience, Condition condition) {
  for (auto end = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

class PulseRecordingTest : public ::testing::Test {
 protected:
  bool saw(const std::string& event) const {
    for (const auto& e : program.driver.recorder().events())
      if (e.event == event) return true;
    return false;
  }

  testing::TempDir tones;
  testing::TempHome home;
  testing::HeadlessProgram program{recording::system_capture_environment()};
};

TEST_F(PulseRecordingTest, ASystemRecordingWithTheMixHoldsBothTonesAt16kHzMono) {
  auto mics = program.invoke("get_microphones");
  ASSERT_TRUE(mics.ok);
  EXPECT_THAT(mics.value.dump(), HasSubstr(R"j({"name":"TestMic (Default)","id":"testmic"})j"));
  EXPECT_THAT(mics.value.dump(), ::testing::Not(HasSubstr("monitor"))) << "monitors are not microphones";

  auto speaker_tone = make_tone(tones.path(), 440, 2, 5);
  auto mic_tone = make_tone(tones.path(), 1000, 1, 5);
  auto started = program.invoke("start_system_recording", Json{{"micEnabled", true}});
  ASSERT_TRUE(started.ok) << started.value.dump();
  // A monitor may deliver little in its first second: the tones start once the capture runs.
  std::this_thread::sleep_for(1s);
  auto speaker = std::async(std::launch::async, [&] {
    return platform::run_to_completion({"paplay", {"--device=spk", speaker_tone.string()}});
  });
  auto mic = std::async(std::launch::async, [&] {
    return platform::run_to_completion({"paplay", {"--device=micfeed", mic_tone.string()}});
  });
  auto played = speaker.get();
  auto fed = mic.get();
  ASSERT_TRUE(played && played->succeeded()) << "paplay into the speaker";
  ASSERT_TRUE(fed && fed->succeeded()) << "paplay into the microphone";
  auto stopped = program.invoke("stop_system_recording");
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();
  const std::filesystem::path mp3 = stopped.value.get<std::string>();
  ASSERT_THAT(mp3.string(), EndsWith(".mp3"));

  auto probe =
      platform::run_to_completion({"ffprobe",
                                   {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                    "-of", "csv=p=0", mp3.string()}});
  ASSERT_TRUE(probe);
  EXPECT_THAT(probe->out, HasSubstr("mp3,16000,1"));

  auto samples = decode(mp3);
  ASSERT_GT(samples.size(), 16000u * 3) << "seconds of audio, however many the monitor missed at its start";
  const double p440 = power_at(samples, 440), p1k = power_at(samples, 1000);
  double noise = 0;
  for (double hz : {250.0, 700.0, 1500.0, 2500.0, 3500.0}) noise = std::max(noise, power_at(samples, hz));
  EXPECT_GT(p440, 100 * noise) << "the system audio's tone";
  EXPECT_GT(p1k, 100 * noise) << "the mixed microphone's tone";
  EXPECT_FALSE(saw("system-mic-failed"));
  EXPECT_FALSE(saw("system-audio-device-lost"));
}

TEST_F(PulseRecordingTest, ASecondOfMicrophoneRecordingHoldsItsSecondOfAudio) {
  auto mic_tone = make_tone(tones.path(), 1000, 1, 6);
  // A player that keeps little ahead, so the microphone hears it at once.
  auto feed = std::async(std::launch::async, [&] {
    return platform::run_to_completion(
        {"paplay", {"--latency-msec=20", "--device=micfeed", mic_tone.string()}});
  });
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(program.invoke("start_mic_recording", Json{{"deviceId", ""}}).ok);
  // The second is counted from the device's first audio in the file: opening the device on its own thread
  // after the start has answered takes a busy machine's sound server a good part of a second, which is the
  // start's benchmark's to show. What this holds is that from then on nothing is dropped, up to the stop.
  ASSERT_TRUE(within(10s, recording_wav_holds_audio));
  std::this_thread::sleep_for(1s);
  auto stopped = program.invoke("stop_mic_recording");
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();
  auto samples = decode(stopped.value.get<std::string>());
  EXPECT_GT(samples.size(), 16000u * 3 / 4) << "nothing dropped between the first audio and the stop";
  EXPECT_GT(power_at(samples, 1000), 100 * power_at(samples, 2500)) << "the microphone's tone";
  (void)feed.get();
}

TEST_F(PulseRecordingTest, RecordingsStoppedAtOnceAnswerAnMp3WithAudioOrAnErrorAndLeaveNoFile) {
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto started = program.invoke("start_mic_recording", Json{{"deviceId", ""}});
    ASSERT_TRUE(started.ok) << started.value.dump();
    const auto name =
        started.value.get<std::string>().substr(std::string("Microphone recording started: ").size());
    std::this_thread::sleep_for(150ms);
    ::testing::internal::CaptureStderr();
    auto stopped = program.invoke("stop_mic_recording");
    ::testing::internal::GetCapturedStderr();
    if (stopped.ok) {
      // The device delivered in time: an MP3 that holds it.
      const std::filesystem::path mp3 = stopped.value.get<std::string>();
      EXPECT_EQ(mp3.extension(), ".mp3");
      EXPECT_FALSE(decode(mp3).empty());
    } else {
      EXPECT_EQ(stopped.value, Json("Recording stopped before any audio was recorded"));
    }
    EXPECT_FALSE(std::filesystem::exists(recording::get_recordings_dir() / name)) << "no WAV is left";
  }
}

TEST_F(PulseRecordingTest, SwitchingTheDefaultOutputIsFollowedAndReported) {
  auto started = program.invoke("start_system_recording", Json{{"micEnabled", false}});
  ASSERT_TRUE(started.ok) << started.value.dump();
  std::this_thread::sleep_for(1500ms);
  run_or_fail("pactl", {"set-default-sink", "spk2"});
  EXPECT_TRUE(within(10s, [&] { return saw("system-audio-device-changed"); }));
  auto stopped = program.invoke("stop_system_recording");
  run_or_fail("pactl", {"set-default-sink", "spk"});
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();
  EXPECT_FALSE(saw("system-audio-device-lost"));
}

TEST_F(PulseRecordingTest, SwitchingOutputAndMicrophoneKeepsTheFileAtWallClockLength) {
  using Seconds = std::chrono::duration<double>;
  auto speaker_tone = make_tone(tones.path(), 440, 2, 9);
  auto mic_tone = make_tone(tones.path(), 1000, 1, 9);
  auto speaker = std::async(std::launch::async, [&] {
    return platform::run_to_completion({"paplay", {"--device=spk", speaker_tone.string()}});
  });
  auto mic = std::async(std::launch::async, [&] {
    return platform::run_to_completion({"paplay", {"--device=micfeed", mic_tone.string()}});
  });
  const auto start_called = std::chrono::steady_clock::now();
  ASSERT_TRUE(program.invoke("start_system_recording", Json{{"micEnabled", true}}).ok);
  // The capture opens its device, writes its file's header and starts its clock on its own thread after the
  // start has answered: the header's appearance marks the clock's start.
  ASSERT_TRUE(within(10s, recording_wav_begun));
  const auto file_created = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1500ms);
  // The default output changes and the mix starts again on the named microphone.
  run_or_fail("pactl", {"set-default-sink", "spk2"});
  ASSERT_TRUE(
      program.invoke("set_system_mic_enabled", Json{{"enabled", true}, {"micDeviceId", "testmic"}}).ok);
  EXPECT_TRUE(within(10s, [&] { return saw("system-audio-device-changed"); }));
  std::this_thread::sleep_for(1500ms);
  const auto stop_called = std::chrono::steady_clock::now();
  auto stopped = program.invoke("stop_system_recording");
  run_or_fail("pactl", {"set-default-sink", "spk"});
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();
  EXPECT_FALSE(saw("system-audio-device-lost"));
  EXPECT_FALSE(saw("system-mic-failed"));

  // The file runs from the capture's start to the stop, which the capture sees within its turn of 100 ms;
  // at its end it may trail the clock by no more than the 200 ms that the silence fill allows. The file's
  // appearance is seen within 20 ms, and the MP3's framing adds a few milliseconds.
  const auto samples = decode(stopped.value.get<std::string>());
  const double seconds = static_cast<double>(samples.size()) / 16000.0;
  const double shortest = Seconds(stop_called - file_created).count() - 0.2 - 0.1;
  const double longest = Seconds(stop_called - start_called).count() + 0.1 + 0.05;
  EXPECT_GE(seconds, shortest) << "no time lost across the switches";
  EXPECT_LE(seconds, longest) << "no time counted twice across the switches";
  // The microphone was mixed in again after the switch: its tone is in the last second.
  ASSERT_GT(samples.size(), 16000u);
  const std::vector<double> last(samples.end() - 16000, samples.end());
  EXPECT_GT(power_at(last, 1000), 100 * power_at(last, 2500)) << "the microphone's tone after the switch";
  (void)speaker.get();
  (void)mic.get();
}

}  // namespace
}  // namespace quellary
