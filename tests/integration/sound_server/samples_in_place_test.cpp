// Every sample of a system recording at its own moment, on a real sound server beside parec of the same
// sources: a recording in which nothing goes wrong keeps all that the server delivers; outputs of one to
// eight channels at 44.1, 48 and 96 kHz are recorded, and held up for seconds; a microphone that joins a
// recording at any time sits beside the system audio; a pause during a hold-up leaves out what it should and
// nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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
using fw::Json;
using Seconds = std::chrono::duration<double>;
using testing::find_in;
using testing::kMicTone;
using testing::kSystemTone;
using testing::kToneWindow;
using testing::Place;
using testing::run_or_fail;
using testing::SystemCapture;

constexpr double kToneAmplitude = 0.375;

std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// A module of the test's own on the sound server, unloaded at the end.
class ServerModule {
 public:
  explicit ServerModule(std::vector<std::string> args) {
    args.insert(args.begin(), "load-module");
    auto out = platform::run_to_completion({"pactl", args});
    if (out && out->succeeded()) {
      index_ = trimmed(out->out);
    } else {
      ADD_FAILURE() << "pactl load-module " << args[1] << ": " << (out ? out->err : out.error());
    }
  }
  ~ServerModule() {
    if (!index_.empty()) (void)platform::run_to_completion({"pactl", {"unload-module", index_}});
  }
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

 private:
  std::string index_;
};

// An output of the test's own, the default for its life: the system recording records the default output.
class Output {
 public:
  Output(std::string name, unsigned channels, unsigned rate, std::string map)
      : name_(std::move(name)),
        module_({"module-null-sink", "sink_name=" + name_, "rate=" + std::to_string(rate),
                 "channels=" + std::to_string(channels), "channel_map=" + map}) {
    run_or_fail("pactl", {"set-default-sink", name_});
  }
  ~Output() { (void)platform::run_to_completion({"pactl", {"set-default-sink", "spk"}}); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  const std::string& name() const { return name_; }
  std::string monitor() const { return name_ + ".monitor"; }

 private:
  std::string name_;
  ServerModule module_;
};

// A steady tone of `hz` on every channel, for paplay.
std::filesystem::path steady_tone(const std::filesystem::path& dir, double hz, unsigned rate,
                                  unsigned channels, const std::string& layout, double seconds) {
  return testing::signal_file(
      dir, "steady" + std::to_string(static_cast<int>(hz)) + "-" + std::to_string(channels), rate, channels,
      layout, seconds, [&](std::uint64_t f, unsigned) {
        return kToneAmplitude * std::sin(2 * M_PI * hz * static_cast<double>(f) / rate);
      });
}

// A steady tone judged in a recording: from its first window at full strength, no window breaks, up to the
// recording's end.
void expect_steady(std::span<const std::int16_t> samples, double hz, const std::string& what,
                   double within_seconds = 1.0) {
  const auto breaks = testing::tone_breaks(testing::tone_windows(samples, hz), kToneAmplitude);
  ASSERT_TRUE(breaks.first) << what << ": the tone is never there";
  EXPECT_LE(static_cast<double>(*breaks.first * kToneWindow) / 16000, within_seconds)
      << what << ": the tone from the recording's first moments";
  if (!breaks.at.empty())
    ADD_FAILURE() << what << ": " << breaks.at.size() << " of " << breaks.windows
                  << " windows break the tone, the first at " << breaks.at.front() * kToneWindow / 16000.0
                  << " s";
  // The file's last moments, past the last whole window: the phase there follows from the first window's.
  if (samples.size() >= kToneWindow && *breaks.first + 1 < breaks.windows) {
    const std::size_t from = *breaks.first * kToneWindow, last = samples.size() - kToneWindow;
    const auto first = testing::tone_windows(samples.subspan(from, kToneWindow), hz).front();
    const auto end = testing::tone_windows(samples.subspan(last, kToneWindow), hz).front();
    const double expected = first.phase + 360.0 * hz * static_cast<double>(last - from) / 16000;
    EXPECT_LT(std::abs(std::remainder(end.phase - expected, 360.0)), 3.0) << what << ": the recording's end";
    EXPECT_NEAR(end.strength, kToneAmplitude, 0.1 * kToneAmplitude) << what << ": the recording's end";
  }
}

void expect_clock_length(std::size_t samples, Seconds wall, const std::string& what) {
  EXPECT_NEAR(static_cast<double>(samples) / 16000, wall.count(), 0.1)
      << what << ": the file against the clock";
}

class SamplesInPlaceTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::SoundServer server;
};

// How many windows of `samples`, from the first one from `from` on that sounds and that parec's recording
// holds, are not where parec's samples of the window before would put them.
std::size_t windows_out_of_place(std::span<const std::int16_t> samples, std::size_t from,
                                 const std::array<std::vector<std::int16_t>, 3>& reference,
                                 const char* what) {
  const auto walk = testing::walk_beside_parec(samples, from, reference);
  if (!walk.first_found_at) {
    ADD_FAILURE() << what << ": parec's recording holds none of it";
    return 1;
  }
  for (const auto& window : walk.out_of_place) ADD_FAILURE() << what << ": " << window.described();
  return walk.out_of_place.size();
}

TEST_F(SamplesInPlaceTest, ARecordingInWhichNothingGoesWrongKeepsEverySampleTheServerDelivers) {
  // Noise that never repeats, so that a window of either is found in parec's recording in one place only
  // (low enough that the two never add up past full scale); the microphone's begins four seconds into its
  // file, so that the mixed recording's system audio is first found alone.
  constexpr double kSeconds = 30;
  const auto speaker_noise = testing::noise_file(dir.path(), 1, 2, kSeconds + 4, 0.25);
  const auto mic_noise = testing::noise_file(dir.path(), 2, 1, kSeconds + 4, 0.25, 48000 * 4);
  // parec before the players: the outputs then run at parec's latency from the first, rather than render
  // a player's buffer ahead all at once before any recorder is there to take it.
  std::optional<testing::Child> parec_speaker, parec_mic;
  parec_speaker.emplace(testing::parec_args("spk.monitor", 2), (dir.path() / "spk.raw").string());
  parec_mic.emplace(testing::parec_args("testmic", 1), (dir.path() / "mic.raw").string());
  std::this_thread::sleep_for(300ms);
  auto speaker = testing::play(speaker_noise, "spk");
  auto mic_feed = testing::play(mic_noise, "micfeed");
  std::this_thread::sleep_for(1s);

  const auto started = std::chrono::steady_clock::now();
  SystemCapture system(dir.path() / "system.wav");
  SystemCapture mixed(dir.path() / "mixed.wav", true);
  std::this_thread::sleep_until(started + Seconds(kSeconds));
  const auto stopped = std::chrono::steady_clock::now();
  testing::stop_together(system, mixed);
  std::this_thread::sleep_for(500ms);
  parec_speaker->end();
  parec_mic->end();
  (void)speaker.get();
  (void)mic_feed.get();

  const auto speaker_ref = testing::reduced_parec(dir.path() / "spk.raw", 2);
  const auto mic_ref = testing::reduced_parec(dir.path() / "mic.raw", 1);
  const Seconds wall = stopped - started;
  {
    SCOPED_TRACE("system audio");
    const auto samples = system.samples();
    expect_clock_length(samples.size(), wall, "system");
    // From its first sound, every window follows the one before in parec's: the end included.
    EXPECT_EQ(windows_out_of_place(samples, 0, speaker_ref, "system"), 0u);
  }
  {
    SCOPED_TRACE("system audio with the microphone mixed in");
    const auto samples = mixed.samples();
    expect_clock_length(samples.size(), wall, "mixed");
    // The system audio alone while the microphone is quiet, where it is found in parec's; then each sample
    // less the system audio's is the microphone's, window after window.
    std::optional<Place> system_place;
    std::size_t found_at = 0;
    for (std::size_t at = 0; at + 800 <= samples.size() && at < 16000 * 3 && !system_place; at += 800) {
      const auto window = std::span(samples).subspan(at, 800);
      if (std::any_of(window.begin(), window.end(), [](std::int16_t s) { return std::abs(s) > 2000; }))
        system_place = find_in(speaker_ref, window), found_at = at;
    }
    ASSERT_TRUE(system_place) << "the mixed recording's system audio in parec's";
    const auto& sys = speaker_ref[system_place->phase];
    // Sample i of the recording is parec's i + shift.
    const auto shift = static_cast<std::ptrdiff_t>(system_place->at) - static_cast<std::ptrdiff_t>(found_at);
    std::vector<std::int16_t> mic_side(samples.size());
    std::size_t beyond = samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const auto r = static_cast<std::ptrdiff_t>(i) + shift;
      if (r < 0) continue;
      if (static_cast<std::size_t>(r) >= sys.size()) {
        beyond = i;
        break;
      }
      mic_side[i] = static_cast<std::int16_t>(samples[i] - sys[static_cast<std::size_t>(r)]);
    }
    mic_side.resize(beyond);
    EXPECT_GT(mic_side.size(), samples.size() - 16000) << "parec's system audio covers the mixed recording";
    EXPECT_EQ(windows_out_of_place(mic_side, 16000 * 3, mic_ref, "the microphone"), 0u);
  }
}

TEST_F(SamplesInPlaceTest, OutputsOfOneToEightChannelsAtAnyRateAreRecordedAloneAndMixed) {
  struct Case {
    unsigned channels, rate;
    const char* map;
    const char* layout;
  };
  for (const Case c : {Case{8, 48000, "surround-71", "7.1"}, Case{8, 44100, "surround-71", "7.1"},
                       Case{8, 96000, "surround-71", "7.1"}, Case{6, 44100, "surround-51", "5.1"},
                       Case{1, 96000, "mono", "mono"}, Case{2, 96000, "stereo", "stereo"}}) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
    Output output("out" + std::to_string(c.channels) + "x" + std::to_string(c.rate), c.channels, c.rate,
                  c.map);
    // parec on both sources before the players, so that the outputs run at its latency from the first.
    testing::Child parec_output(testing::parec_args(output.monitor(), 1));
    testing::Child parec_mic(testing::parec_args("testmic", 1));
    std::this_thread::sleep_for(300ms);
    auto tone = testing::play(steady_tone(dir.path(), kSystemTone, c.rate, c.channels, c.layout, 6),
                              output.name().c_str());
    auto mic_feed = testing::play(steady_tone(dir.path(), kMicTone, 48000, 1, "mono", 6), "micfeed");
    std::this_thread::sleep_for(1s);
    const auto started = std::chrono::steady_clock::now();
    SystemCapture system(dir.path() / "system.wav");
    SystemCapture mixed(dir.path() / "mixed.wav", true);
    std::this_thread::sleep_for(4s);
    const auto stopped = std::chrono::steady_clock::now();
    testing::stop_together(system, mixed);
    (void)tone.get();
    (void)mic_feed.get();
    parec_output.end();
    parec_mic.end();
    const auto alone = system.samples();
    expect_clock_length(alone.size(), stopped - started, "system");
    expect_steady(alone, kSystemTone, "system");
    const auto both = mixed.samples();
    expect_clock_length(both.size(), stopped - started, "mixed");
    expect_steady(both, kSystemTone, "mixed, its system audio");
    expect_steady(both, kMicTone, "mixed, its microphone");
  }
}

TEST_F(SamplesInPlaceTest, HoldUpsOfOutputsOfManyChannelsOrAHighRateKeepEverySample) {
  // Markers on every channel of the output and on the microphone, each recording judged against parec of
  // the same source: parec records the output's channels mixed to one, whose buffer holds all of a hold-up.
  struct Case {
    unsigned channels, rate;
    const char* map;
    const char* layout;
    std::chrono::milliseconds held;
  };
  constexpr double kSystemHz = 1000, kMicHz = 1700;
  for (const Case c :
       {Case{6, 48000, "surround-51", "5.1", 3000ms}, Case{6, 48000, "surround-51", "5.1", 8000ms},
        Case{2, 96000, "stereo", "stereo", 3000ms}, Case{2, 96000, "stereo", "stereo", 8000ms}}) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz, held up for " +
                 std::to_string(c.held.count()) + " ms");
    Output output("held" + std::to_string(c.channels) + "x" + std::to_string(c.rate), c.channels, c.rate,
                  c.map);
    const double seconds = 1.5 + 2.5 + Seconds(c.held).count() + 3 + 1.5;
    std::optional<testing::Child> parec_output, parec_mic;
    parec_output.emplace(testing::parec_args(output.monitor(), 1), (dir.path() / "out.raw").string());
    parec_mic.emplace(testing::parec_args("testmic", 1), (dir.path() / "mic.raw").string());
    std::this_thread::sleep_for(300ms);
    const testing::BurstSchedule bursts(7, c.rate, seconds);
    auto markers = testing::play(
        testing::signal_file(dir.path(), "markers-" + output.name(), c.rate, c.channels, c.layout, seconds,
                             [&](std::uint64_t f, unsigned) {
                               return bursts.sounds(f) ? 0.3 * std::sin(2 * M_PI * kSystemHz * f / c.rate)
                                                       : 0.0;
                             }),
        output.name().c_str());
    auto mic_feed = testing::play(testing::marker_tone(dir.path(), kMicHz, 1, seconds, 11), "micfeed");
    std::this_thread::sleep_for(1500ms);

    const auto started = std::chrono::steady_clock::now();
    SystemCapture system(dir.path() / "system.wav");
    SystemCapture mixed(dir.path() / "mixed.wav", true);
    std::this_thread::sleep_for(2500ms);
    const auto hold_at = std::chrono::steady_clock::now();
    server.hold();
    std::this_thread::sleep_for(c.held);
    server.release();
    std::this_thread::sleep_for(3s);
    const auto stopped = std::chrono::steady_clock::now();
    testing::stop_together(system, mixed);
    std::this_thread::sleep_for(500ms);
    parec_output->end();
    parec_mic->end();
    (void)markers.get();
    (void)mic_feed.get();

    const auto output_ref = testing::reduced_parec(dir.path() / "out.raw", 1)[0];
    const auto mic_ref = testing::reduced_parec(dir.path() / "mic.raw", 1)[0];
    const double wall = Seconds(stopped - started).count(), hold = Seconds(hold_at - started).count();
    const auto judged = [&](std::span<const std::int16_t> file, std::span<const std::int16_t> ref,
                            double hz) {
      return testing::judge_markers(
          testing::Markers{testing::Envelope(file, hz).onsets(), testing::Envelope(ref, hz).onsets()}, hold,
          0.5, wall);
    };
    {
      SCOPED_TRACE("system audio");
      const auto samples = system.samples();
      expect_clock_length(samples.size(), stopped - started, "system");
      const auto j = judged(samples, output_ref, kSystemHz);
      EXPECT_EQ(j.out_of_place + j.missing, 0u);
      EXPECT_GT(j.matched_after, 5u);
      EXPECT_EQ(testing::tone_gaps(samples, output_ref, kSystemHz, j.before, 0.5, wall - 0.3), 0u)
          << "the tone wherever parec has it";
    }
    {
      SCOPED_TRACE("system audio with the microphone mixed in");
      const auto samples = mixed.samples();
      expect_clock_length(samples.size(), stopped - started, "mixed");
      const auto sys = judged(samples, output_ref, kSystemHz);
      const auto mic = judged(samples, mic_ref, kMicHz);
      EXPECT_EQ(sys.out_of_place + sys.missing, 0u) << "the system audio";
      EXPECT_EQ(mic.out_of_place + mic.missing, 0u) << "the microphone";
      EXPECT_NEAR(mic.after - sys.after, mic.before - sys.before, 0.02)
          << "the microphone beside the system audio, after the hold-up as before it";
      EXPECT_EQ(testing::tone_gaps(samples, output_ref, kSystemHz, sys.before, 0.5, wall - 0.3), 0u)
          << "the system audio's tone wherever parec has it";
      EXPECT_EQ(testing::tone_gaps(samples, mic_ref, kMicHz, mic.before, 0.5, wall - 0.3), 0u)
          << "the microphone's tone wherever parec has it";
    }
  }
}

// An output whose front-left channel carries the microphone's signal and whose front-right carries it
// inverted, with the system audio's own on the centre: the system recording, which averages the three, hears
// the centre alone, while a microphone made of the front-left channel (a source remapped from the output's
// monitor) hears its own signal alone, on the one timeline of the server. Where the microphone sits against
// the system audio in a recording can so be measured to the sample.
class MicrophoneBesideTheOutput {
 public:
  static constexpr unsigned kRate = 32000;
  static constexpr const char* kMic = "trio_mic";

  explicit MicrophoneBesideTheOutput(const testing::TempDir& dir, double seconds)
      : listened_(dir.path() / "trio-served.raw"),
        listener_(testing::parec_args("trio.monitor", 1), listened_.string()),
        schedule_(17, kRate, seconds),
        signal_(
            testing::signal_file(dir.path(), "trio", kRate, 3, "3.0", seconds,
                                 [this](std::uint64_t f, unsigned channel) { return value(f, channel); })) {}

  // Starts the player and returns once the server delivers its signal (a loaded machine may take its time
  // to start a player): a recording started after this hears the signal from its first moments on, as the
  // server's own recorder does.
  std::future<base::Result<platform::ProcessOutput>> play() const {
    auto player = testing::play(signal_, "trio");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!heard() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    return player;
  }

  // The microphone's burst onsets and the system audio's, in seconds of a recording.
  static std::vector<double> mic_onsets(std::span<const std::int16_t> samples) {
    return testing::Envelope(samples, kMicTone).onsets();
  }
  static std::vector<double> system_onsets(std::span<const std::int16_t> samples) {
    return testing::Envelope(samples, kSystemTone).onsets();
  }
  // The system audio's onsets in what the server delivered to a recorder of its own, in seconds of that
  // recording, once it has had a recording's last moments too: the moments that a recording's bursts
  // belong at, however late the player filled its stream again after a hold-up.
  std::vector<double> served_onsets() {
    std::this_thread::sleep_for(500ms);
    listener_.end();
    return system_onsets(testing::reduced_parec(listened_, 1)[0]);
  }

 private:
  bool heard() const {
    std::ifstream in(listened_, std::ios::binary);
    float v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
      if (std::abs(v) > 0.01f) return true;
    return false;
  }
  double value(std::uint64_t f, unsigned channel) const {
    if (!schedule_.sounds(f)) return 0.0;
    const double t = static_cast<double>(f) / kRate;
    // The centre at three times the strength, as the recording averages three channels.
    if (channel == 2) return 0.9 * std::sin(2 * M_PI * kSystemTone * t);
    const double mic = 0.3 * std::sin(2 * M_PI * kMicTone * t);
    return channel == 0 ? mic : -mic;
  }
  Output output_{"trio", 3, kRate, "front-left,front-right,front-center"};
  ServerModule mic_{{"module-remap-source", std::string("source_name=") + kMic, "master=trio.monitor",
                     "channels=1", "master_channel_map=front-left", "channel_map=mono", "remix=no"}};
  // A reader from before the player on: the output runs at its latency from the first, rather than render
  // the player's buffer ahead all at once before any recorder is there to take it.
  std::filesystem::path listened_;
  testing::Child listener_;
  testing::BurstSchedule schedule_;
  std::filesystem::path signal_;
};

std::vector<std::int16_t> decoded_samples(const std::string& file) {
  std::vector<std::int16_t> samples;
  for (double v : testing::decode(file)) samples.push_back(static_cast<std::int16_t>(std::lround(v * 32768)));
  return samples;
}

// How far each of the system audio's onsets within [from, to) of a recording is from the microphone's
// nearest, in seconds; none where the microphone has no onset within half a second.
std::vector<double> mic_against_system(std::span<const std::int16_t> samples, double from, double to) {
  const auto mic = MicrophoneBesideTheOutput::mic_onsets(samples);
  std::vector<double> offsets;
  for (double s : MicrophoneBesideTheOutput::system_onsets(samples)) {
    if (s < from || s >= to) continue;
    const double* m = testing::nearest(mic, s);
    offsets.push_back(m && std::abs(*m - s) < 0.5 ? *m - s : 1.0);
  }
  return offsets;
}

void expect_beside(std::span<const std::int16_t> samples, double from, double to, const std::string& what) {
  const auto offsets = mic_against_system(samples, from, to);
  EXPECT_GE(offsets.size(), static_cast<std::size_t>((to - from) * 2))
      << what << ": the system audio's bursts";
  std::size_t apart = 0;
  for (double d : offsets)
    if (std::abs(d) > 0.02 && apart++ == 0)
      ADD_FAILURE() << what << ": the microphone " << d * 1000 << " ms from the system audio";
  EXPECT_EQ(apart, 0u) << what << ": of " << offsets.size() << " bursts";
}

TEST_F(SamplesInPlaceTest, TheMicrophoneSitsBesideTheSystemAudioWheneverItJoins) {
  // One recording mixes the microphone from its start; the program's own mixes it in two seconds into its
  // recording, switches it off three seconds later and on again a second after that.
  MicrophoneBesideTheOutput rig(dir, 14);
  testing::TempHome home;
  testing::HeadlessProgram program{recording::system_capture_environment()};
  auto player = rig.play();
  std::this_thread::sleep_for(1s);
  SystemCapture from_start(dir.path() / "from-start.wav", true, MicrophoneBesideTheOutput::kMic);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(program
                  .invoke("start_system_recording",
                          Json{{"micEnabled", false}, {"micDeviceId", MicrophoneBesideTheOutput::kMic}})
                  .ok);
  const auto at = [&](Seconds s) { std::this_thread::sleep_until(started + s); };
  const auto mic_enabled = [&](bool on) {
    ASSERT_TRUE(program
                    .invoke("set_system_mic_enabled",
                            Json{{"enabled", on}, {"micDeviceId", MicrophoneBesideTheOutput::kMic}})
                    .ok);
  };
  at(2s);
  mic_enabled(true);
  at(5s);
  mic_enabled(false);
  at(6s);
  mic_enabled(true);
  at(10s);
  auto stopped = program.invoke("stop_system_recording");
  from_start.stop();
  (void)player.get();
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();

  expect_beside(from_start.samples(), 0.5, 9, "mixed from the start");
  const auto samples = decoded_samples(stopped.value.get<std::string>());
  expect_beside(samples, 2.3, 4.9, "switched on");
  expect_beside(samples, 6.3, 9.8, "switched off and on again");
  EXPECT_TRUE(
      MicrophoneBesideTheOutput::mic_onsets(std::span(samples).subspan(16000 * 53 / 10, 16000 * 6 / 10))
          .empty())
      << "no microphone while it is off";
}

TEST_F(SamplesInPlaceTest, APauseAndAResumeDuringAHoldUpLeaveOutWhatWasCapturedWhilePausedAndNothingElse) {
  // Held up 2.5 s into the recording for 3 s; paused half a second into the hold-up and resumed 2 s into it.
  MicrophoneBesideTheOutput rig(dir, 14);
  testing::TempHome home;
  testing::HeadlessProgram program{recording::system_capture_environment()};
  auto player = rig.play();
  std::this_thread::sleep_for(1s);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(program
                  .invoke("start_system_recording",
                          Json{{"micEnabled", true}, {"micDeviceId", MicrophoneBesideTheOutput::kMic}})
                  .ok);
  const auto at = [&](Seconds s) { std::this_thread::sleep_until(started + s); };
  at(2500ms);
  server.hold();
  at(3000ms);
  const auto paused = std::chrono::steady_clock::now();
  ASSERT_TRUE(program.invoke("pause_system_recording").ok);
  at(4500ms);
  const auto resumed = std::chrono::steady_clock::now();
  ASSERT_TRUE(program.invoke("resume_system_recording").ok);
  at(5500ms);
  server.release();
  at(9000ms);
  const auto stop_called = std::chrono::steady_clock::now();
  auto stopped = program.invoke("stop_system_recording");
  (void)player.get();
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();

  const auto samples = decoded_samples(stopped.value.get<std::string>());
  const double pause = Seconds(resumed - paused).count();
  const double paused_at = Seconds(paused - started).count();
  const double length = static_cast<double>(samples.size()) / 16000;
  EXPECT_NEAR(length, Seconds(stop_called - started).count() - pause, 0.1) << "the file less the pause";

  // Each of the system audio's bursts at its moment in what the server delivered: where the server's stream
  // stands against the recording before the pause, that less the pause after it, and none of what it
  // delivered for the moments while paused.
  const auto served = rig.served_onsets();
  const auto onsets = MicrophoneBesideTheOutput::system_onsets(samples);
  const auto off_served = [&](double t) {
    const double* s = testing::nearest(served, t);
    return s ? std::abs(t - *s) : 1e9;
  };
  // The stream's offset: the one that puts most of the bursts before the pause where the server has them.
  const auto [before, fitting] = testing::Markers{onsets, served}.offset(0.5, paused_at - 0.05);
  ASSERT_GE(fitting, 3u) << "bursts before the pause where the server has them";
  std::size_t out_of_place = 0, counted_after = 0;
  for (double t : onsets) {
    if (t < 0.5 || std::abs(t - paused_at) < 0.05 || t > length - 0.2) continue;
    if (t < paused_at) {
      if (off_served(t - before) > 0.01 && out_of_place++ == 0)
        ADD_FAILURE() << "the burst at " << t << " s, before the pause, is " << off_served(t - before) * 1000
                      << " ms from its moment";
    } else {
      ++counted_after;
      if (off_served(t - before + pause) > 0.02 && out_of_place++ == 0)
        ADD_FAILURE() << "the burst at " << t << " s, after the resume, is "
                      << off_served(t - before + pause) * 1000 << " ms from its moment";
    }
  }
  EXPECT_GT(counted_after, 10u) << "bursts after the resume";
  EXPECT_EQ(out_of_place, 0u);
  expect_beside(samples, 0.5, paused_at - 0.05, "before the pause");
  expect_beside(samples, paused_at + 0.05, length - 0.2, "after the resume");
}

}  // namespace
}  // namespace quellary
