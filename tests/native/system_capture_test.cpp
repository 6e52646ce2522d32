// The system-audio loopback loop on the fake audio layer and a fake clock: silence fill, pauses, the mix,
// default-device changes, outages and write failures.
#include "recording/system_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture_rig.h"
#include "temp_home.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;
using platform::audio::Flow;
using testing::CaptureRig;
using testing::device;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::read_wav;
using Event = CaptureEvent;

struct SystemRun {
  fw::Status outcome;
  std::string out, err;
};

class SystemCaptureTest : public ::testing::Test {
 protected:
  SystemCaptureTest() { rig.state->lock()->is_system_recording = true; }

  void add_speakers(std::optional<testing::LiveSignal> live = std::nullopt, std::string id = "spk") {
    rig.audio->add(Flow::render, device(id, "Speakers " + id, std::move(live)));
    rig.audio->set_default(Flow::render, id);
  }
  void stop_at(std::chrono::steady_clock::duration when) {
    rig.at(when, [](RecordingState& s) { s.is_system_recording = false; });
  }
  SystemRun run(std::uint64_t limit = kMaxWavDataBytes, std::uint64_t capture_id = 0) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto outcome = run_system_capture({rig.sink(), wav(), rig.state, rig.env(limit), nullptr, capture_id});
    auto out = ::testing::internal::GetCapturedStdout();
    auto err = ::testing::internal::GetCapturedStderr();
    return {std::move(outcome), std::move(out), std::move(err)};
  }
  // A rig whose speakers play silence, and whose recording mixes in the microphone: what the recording holds
  // is what the microphone's queue is given.
  static MixQueue& mix_into_silence(CaptureRig& local) {
    local.audio->add(Flow::render, device("spk", "Speakers", testing::constant_signal({0.0f, 0.0f})));
    local.audio->set_default(Flow::render, "spk");
    local.state->lock()->is_system_recording = true;
    local.state->lock()->system_mic_enabled = true;
    return *local.state->lock()->system_mic_buffer;
  }
  // A recording on a rig of the test's own, which has no sink: its samples, none if it failed.
  std::vector<std::int16_t> recorded_by(CaptureRig& local) {
    ::testing::internal::CaptureStdout();
    auto outcome = run_system_capture({nullptr, wav(), local.state, local.env(), nullptr, 0});
    ::testing::internal::GetCapturedStdout();
    if (!outcome) {
      ADD_FAILURE() << outcome.error();
      return {};
    }
    return read_wav(wav()).samples;
  }
  std::filesystem::path wav() const { return dir.path() / "Desktop_05-Mar_09-07.wav"; }
  MixQueue& queue() { return *rig.state->lock()->system_mic_buffer; }

  testing::TempDir dir;
  CaptureRig rig;
};

TEST_F(SystemCaptureTest, TenSilentSecondsAreFilledToWallClockLength) {
  add_speakers();
  stop_at(10s);
  auto r = run();
  ASSERT_TRUE(r.outcome) << r.outcome.error();
  auto file = read_wav(wav());
  // Topped up whenever it lags more than 3,200 samples behind the clock, at turns at most 50 ms apart while
  // the device is quiet.
  EXPECT_GE(file.samples.size(), 160000u - 3200u - 800u);
  EXPECT_LE(file.samples.size(), 160000u);
  EXPECT_TRUE(testing::all_equal(file.samples, 0));
  EXPECT_EQ(r.out,
            "Starting system audio recording: " + wav().string() +
                "\nSystem audio: device 48000Hz 2ch, downsample ratio 3.00\nSystem audio recording started\n"
                "System audio recording stopped\n");
  EXPECT_TRUE(rig.events.empty());
}

TEST_F(SystemCaptureTest, TheFillCarriesTheMicrophoneWhileTheMixIsOn) {
  add_speakers();
  rig.state->lock()->system_mic_enabled = true;
  // The recording's first 100 ms of the microphone, which arrive at its first turn.
  rig.clock->at(100ms, [this] { queue().append(std::vector<std::int16_t>(1600, 7), rig.clock->now()); });
  stop_at(1s);
  ASSERT_TRUE(run().outcome);
  auto file = read_wav(wav());
  ASSERT_GT(file.samples.size(), 1600u);
  EXPECT_TRUE(testing::all_equal({file.samples.begin(), file.samples.begin() + 1600}, 7));
  EXPECT_TRUE(testing::all_equal({file.samples.begin() + 1600, file.samples.end()}, 0));
}

TEST_F(SystemCaptureTest, APauseAddsNothingAndIsNotFilledAfterwards) {
  add_speakers(testing::constant_signal({0.5f, 0.25f}));
  rig.at(5s, [](RecordingState& s) { s.system_paused = true; });
  rig.at(15s, [](RecordingState& s) { s.system_paused = false; });
  stop_at(20s);
  ASSERT_TRUE(run().outcome);
  auto file = read_wav(wav());
  EXPECT_NEAR(static_cast<double>(file.samples.size()), 160000.0, 3400.0);
  EXPECT_EQ(std::count(file.samples.begin(), file.samples.end(), 0), 0)
      << "no silence stands in for the pause";
}

TEST_F(SystemCaptureTest, AHeldUpServerDeliversLateAndWhatItDeliversKeepsItsPlace) {
  add_speakers(testing::constant_signal({0.5f, 0.5f}));
  struct Hold {
    std::chrono::milliseconds at, held;
  };
  for (const Hold h : {Hold{1000ms, 150ms}, Hold{3000ms, 300ms}, Hold{5000ms, 400ms}}) {
    rig.clock->at(h.at, [this] { rig.audio->hold("spk", true); });
    rig.clock->at(h.at + h.held, [this] { rig.audio->hold("spk", false); });
  }
  stop_at(7s);
  ASSERT_TRUE(run().outcome);
  auto file = read_wav(wav());
  EXPECT_EQ(std::count(file.samples.begin(), file.samples.end(), 0), 0)
      << "no silence stands in for what came late";
  EXPECT_NEAR(static_cast<double>(file.samples.size()), 112000.0, 400.0) << "all of it, once";
}

TEST_F(SystemCaptureTest, TheMixKeepsTheMicrophoneInPlaceAcrossAGap) {
  add_speakers(testing::constant_signal({0.0f, 0.0f}));
  rig.state->lock()->system_mic_enabled = true;
  // The microphone counts, one a sample, delivered 10 ms at a time and 50 ms ahead of the system audio, as
  // the mix-capture thread would leave it in the queue.
  auto next = std::make_shared<std::int16_t>(1);
  auto deliver = [this, next](std::size_t n) {
    std::vector<std::int16_t> samples(n);
    for (auto& v : samples) {
      v = *next;
      *next = static_cast<std::int16_t>(*next % 30000 + 1);
    }
    queue().append(samples, rig.clock->now());
  };
  deliver(800);
  for (int i = 1; i <= 600; ++i) rig.clock->at(i * 10ms, [deliver] { deliver(160); });
  // The output device is gone for a second, while the microphone goes on.
  rig.clock->at(2s, [&] {
    rig.audio->remove("spk");
    rig.audio->set_default(Flow::render, std::nullopt);
  });
  rig.clock->at(3s, [&] { add_speakers(testing::constant_signal({0.0f, 0.0f})); });
  stop_at(5s);
  ASSERT_TRUE(run().outcome);
  const auto samples = read_wav(wav()).samples;
  ASSERT_NEAR(static_cast<double>(samples.size()), 80000.0, 400.0);
  // Each sample carries the microphone's next count: none lost, none taken twice, no silence between.
  std::size_t out_of_step = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i] != samples[i - 1] % 30000 + 1) ++out_of_step;
  EXPECT_EQ(out_of_step, 0u);
}

TEST_F(SystemCaptureTest, AHeldUpServerLetsTheMicrophoneGoLateAndTheMixKeepsItInStep) {
  // The server held up from 1 s lets the two streams go one after the other: the system audio at
  // `system_back`, and the microphone, whose samples count one by one and otherwise keep time with it, at
  // `mic_back`; one that comes back 300 ms late brings more than 200 ms of backlog at once, one 1.5 s late
  // comes after the system audio stopped waiting for it, and after 8 s both bring all they held. A
  // microphone whose stream runs `lag` behind the system audio's keeps some of it waiting all the time, but
  // none for long: its samples go to the moments of their arrival, after `lag` of silence.
  struct Case {
    const char* label;
    std::chrono::milliseconds system_back, mic_back;
    std::chrono::milliseconds lag = 0ms;
    std::chrono::seconds stop = 4s;
  };
  for (const Case c : {Case{"the microphone after the system audio", 1060ms, 1100ms},
                       Case{"the microphone 300 ms late", 1100ms, 1300ms},
                       Case{"the microphone beyond the system audio's patience", 1010ms, 2500ms},
                       Case{"a microphone 150 ms behind all the time", 1010ms, 1000ms, 150ms},
                       Case{"both back after 8 s", 9000ms, 9000ms, 0ms, 12s},
                       Case{"both back after 8 s, the microphone last", 9000ms, 9400ms, 0ms, 12s}}) {
    SCOPED_TRACE(c.label);
    testing::CaptureRig local;
    MixQueue& mic = mix_into_silence(local);
    auto next = std::make_shared<std::int16_t>(1);
    auto deliver = [&mic, &local, next](std::size_t n) {
      std::vector<std::int16_t> samples(n);
      for (auto& v : samples) {
        v = *next;
        *next = static_cast<std::int16_t>(*next % 30000 + 1);
      }
      mic.append(samples, local.clock->now());
    };
    for (auto at = 10ms; at <= c.stop + 200ms; at += 10ms)
      local.clock->at((at >= 1000ms && at < c.mic_back ? c.mic_back : at) + c.lag,
                      [deliver] { deliver(160); });
    local.clock->at(1000ms, [&] { local.audio->hold("spk", true); });
    local.clock->at(c.system_back, [&] { local.audio->hold("spk", false); });
    local.at(c.stop, [](RecordingState& s) { s.is_system_recording = false; });
    const auto samples = recorded_by(local);
    ASSERT_FALSE(samples.empty());
    ASSERT_NEAR(static_cast<double>(samples.size()), 16000.0 * static_cast<double>(c.stop.count()), 400.0);
    // Every sample carries the count of its own moment: nothing the microphone delivered is lost, however
    // late it came.
    const auto first = static_cast<std::size_t>(
        std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }) -
        samples.begin());
    ASSERT_LT(first, samples.size());
    EXPECT_NEAR(static_cast<double>(first), 16.0 * static_cast<double>(c.lag.count()), 160.0);
    std::size_t out_of_step = 0, silent = 0;
    for (std::size_t i = first; i < samples.size(); ++i) {
      if (samples[i] == 0) {
        ++silent;
      } else if ((samples[i] - samples[first] - static_cast<long>(i - first)) % 30000 != 0) {
        ++out_of_step;
      }
    }
    EXPECT_EQ(out_of_step, 0u);
    EXPECT_EQ(silent, 0u);
  }
}

// A microphone whose every sample tells the moment it was captured: the one of moment m (in samples of the
// wall clock) carries m % 1000 + 1, and each 10 ms packet arrives as its last sample is captured. Streams
// come and go as the mix-capture thread's would, each opened with its latency.
class TimedMicrophone {
 public:
  TimedMicrophone(testing::CaptureRig& rig, MixQueue& queue) : rig_(rig), queue_(queue) {}

  // A stream that captures from `from` to `to`.
  void stream(std::chrono::milliseconds from, std::chrono::milliseconds to) {
    rig_.clock->at(from, [this] { queue_.begin_stream(10ms); });
    for (auto at = from + 10ms; at <= to; at += 10ms)
      rig_.clock->at(at, [this, at] {
        std::vector<std::int16_t> samples(160);
        const auto end = static_cast<long>(at.count()) * 16;
        for (long i = 0; i < 160; ++i)
          samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((end - 160 + i) % 1000 + 1);
        queue_.append(samples, rig_.clock->now());
      });
  }

  // How far from its own moment the microphone's sample at each position of `samples` is, in samples, where
  // the microphone is heard; the system audio a constant `system` where it is heard.
  static std::vector<std::pair<std::size_t, long>> offsets(const std::vector<std::int16_t>& samples,
                                                           std::int16_t system) {
    std::vector<std::pair<std::size_t, long>> found;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      long mic = samples[i] > system ? samples[i] - system : samples[i];
      if (mic < 1 || mic > 1000) continue;
      const long off = ((mic - 1 - static_cast<long>(i % 1000)) % 1000 + 1500) % 1000 - 500;
      found.emplace_back(i, off);
    }
    return found;
  }

 private:
  testing::CaptureRig& rig_;
  MixQueue& queue_;
};

TEST_F(SystemCaptureTest, ANewMicrophoneStreamGoesToTheMomentsItCaptured) {
  // The microphone switched off and on, or reopened after a device change: a new stream after a gap; or a
  // sound server that stops for half a second, after which the microphone comes back before the system
  // audio or after it. Wherever it is heard, the microphone is within 20 ms of its own moment.
  struct Case {
    const char* label;
    std::chrono::milliseconds gap_from, gap_to;
    bool server_stops = false;
  };
  for (const Case c : {Case{"a gap of 0.1 s", 2000ms, 2100ms}, Case{"a gap of 0.3 s", 2000ms, 2300ms},
                       Case{"a gap of 0.6 s", 2000ms, 2600ms},
                       Case{"back before the system audio after a restart", 2000ms, 2300ms, true},
                       Case{"back after the system audio after a restart", 2000ms, 3400ms, true}}) {
    SCOPED_TRACE(c.label);
    testing::CaptureRig local;
    local.audio->add(Flow::render, device("spk", "Speakers", testing::constant_signal({0.5f, 0.5f})));
    local.audio->set_default(Flow::render, "spk");
    local.state->lock()->is_system_recording = true;
    local.state->lock()->system_mic_enabled = true;
    TimedMicrophone mic(local, *local.state->lock()->system_mic_buffer);
    mic.stream(0ms, c.gap_from);
    mic.stream(c.gap_to, 5000ms);
    if (c.server_stops) {
      local.clock->at(2000ms, [&] { local.audio->stop_service(); });
      local.clock->at(2500ms, [&] { local.audio->start_service(); });
    }
    local.at(5s, [](RecordingState& s) { s.is_system_recording = false; });
    const auto samples = recorded_by(local);
    ASSERT_NEAR(static_cast<double>(samples.size()), 80000.0, 400.0);
    const auto heard = TimedMicrophone::offsets(samples, 16383);
    std::size_t before = 0, after = 0, astray = 0;
    for (const auto& [at, off] : heard) {
      (at < 32000 ? before : after) += 1;
      if (std::abs(off) > 320 && astray++ == 0)
        ADD_FAILURE() << "at " << at << " the microphone is " << off << " samples from its moment";
    }
    EXPECT_EQ(astray, 0u);
    EXPECT_GT(before, 30000u) << "the first stream";
    const auto second = static_cast<std::size_t>(16 * (5000 - c.gap_to.count()));
    EXPECT_NEAR(static_cast<double>(after), static_cast<double>(second), 400.0) << "all of the second stream";
    // The system audio is there again after the restart.
    EXPECT_GE(samples[16 * 4500], 16383);
  }
}

TEST_F(SystemCaptureTest, AMicrophoneRunningFastIsKeptNearItsOwnTime) {
  // A microphone whose clock runs a quarter fast hands over 200 samples every 10 ms: over 8 s it brings 2 s
  // more than the file has room for. The file keeps the clock, and no sample is mixed in before it came nor
  // more than the allowed 1.2 s after: the oldest give way instead of letting the lag grow.
  testing::CaptureRig local;
  MixQueue& mic = mix_into_silence(local);
  // Each sample carries its place in the microphone's own stream, counted in eighths to fit 16 bits.
  auto taken = std::make_shared<long>(0);
  for (auto at = 10ms; at <= 8200ms; at += 10ms)
    local.clock->at(at, [&mic, &local, taken] {
      std::vector<std::int16_t> samples(200);
      for (auto& v : samples) v = static_cast<std::int16_t>((*taken)++ / 8 + 1);
      mic.append(samples, local.clock->now());
    });
  local.at(8s, [](RecordingState& s) { s.is_system_recording = false; });
  const auto samples = recorded_by(local);
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(static_cast<double>(samples.size()), 128000.0, 400.0) << "the file keeps the clock";
  std::size_t silent = 0, before_it_came = 0, too_late = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) {
      ++silent;
      continue;
    }
    // Sample k of the stream came with the packet handed over at (k / 200 + 1) * 10 ms.
    const long k = (samples[i] - 1) * 8;
    const long came = (k / 200 + 1) * 160;
    const long late = static_cast<long>(i) - came;
    if (late < -160) ++before_it_came;
    if (late > 19200 + 400) ++too_late;
  }
  EXPECT_EQ(silent, 0u);
  EXPECT_EQ(before_it_came, 0u);
  EXPECT_EQ(too_late, 0u);
}

TEST_F(SystemCaptureTest, WhatWaitsForASilentMicrophoneIsKeptThroughAStopWhilePaused) {
  // The mix is on, but the microphone delivers nothing: the system audio waits for it, up to its patience.
  add_speakers(testing::constant_signal({0.5f, 0.5f}));
  rig.state->lock()->system_mic_enabled = true;
  rig.at(1500ms, [](RecordingState& s) { s.system_paused = true; });
  stop_at(2s);
  ASSERT_TRUE(run().outcome);
  const auto samples = read_wav(wav()).samples;
  // The pause takes effect where the first turn to see it stands, no earlier: what was captured before is
  // kept, though the turn finds it only then.
  EXPECT_NEAR(static_cast<double>(samples.size()), 24000.0, 400.0) << "all that came before the pause";
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), 0);
}

TEST_F(SystemCaptureTest, AStreamThatStartsLateKeepsTheWholeAllowanceForAServerHeldUpLater) {
  // A device whose first packet comes 190 ms into the recording, 10 ms of audio every 10 ms; from 1 s on its
  // server passes each packet on 60 ms later than before (held up once, it stays behind).
  add_speakers();
  for (int i = 0; i < 280; ++i) {
    const auto due = 190ms + i * 10ms;
    rig.clock->at(due >= 1s ? due + 60ms : due, [this] {
      rig.audio->queue("spk", {testing::packet_of(480, {0.5f, 0.5f})});
    });
  }
  stop_at(3s);
  ASSERT_TRUE(run().outcome);
  const auto samples = read_wav(wav()).samples;
  const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
  ASSERT_NE(first, samples.end());
  EXPECT_NEAR(static_cast<double>(first - samples.begin()), 3040.0, 160.0)
      << "the first packet at its own time: what the device never captured is silence before it";
  EXPECT_EQ(std::count(first, samples.end(), 0), 0) << "no silence stands in for what came late";
}

TEST_F(SystemCaptureTest, AStreamThatComesBackAtThePaceOfTheClockIsPutAtItsArrival) {
  // A device that plays from 0 to 1 s, is quiet (delivers nothing, as a loopback device does when nothing
  // plays) until 2.5 s, and plays again, each 10 ms packet handed over as it ends: what it plays after the
  // quiet was not held back by anyone and belongs at its own moments, not right behind the first second.
  // One that runs a little ahead of the clock (its 10 ms packets come every 9.9 ms) loses some of its oldest
  // samples now and then rather than push the file past the clock.
  struct Case {
    const char* label;
    std::chrono::microseconds period;
    std::chrono::milliseconds quiet_from, quiet_to;
  };
  for (const Case c :
       {Case{"quiet for 1.5 s", 10000us, 1000ms, 2500ms}, Case{"a device running ahead", 9900us, 0ms, 0ms}}) {
    SCOPED_TRACE(c.label);
    testing::CaptureRig local;
    local.audio->add(Flow::render, device("spk", "Speakers"));
    local.audio->set_default(Flow::render, "spk");
    local.state->lock()->is_system_recording = true;
    for (auto at = std::chrono::microseconds(c.period); at <= 4s; at += c.period) {
      if (at > c.quiet_from && at <= c.quiet_to) continue;
      local.clock->at(at, [&local] { local.audio->queue("spk", {testing::packet_of(480, {0.5f, 0.5f})}); });
    }
    local.at(4s, [](RecordingState& s) { s.is_system_recording = false; });
    const auto samples = recorded_by(local);
    ASSERT_FALSE(samples.empty());
    EXPECT_NEAR(static_cast<double>(samples.size()), 64000.0, 400.0) << "the file keeps the clock";
    const auto silent = static_cast<std::size_t>(std::count(samples.begin(), samples.end(), 0));
    if (c.quiet_to > c.quiet_from) {
      // The quiet stretch is silence, and all that played around it is there.
      ASSERT_GT(samples.size(), 40000u);
      EXPECT_TRUE(testing::all_equal({samples.begin() + 16400, samples.begin() + 39600}, 0));
      EXPECT_EQ(std::count(samples.begin() + 40400, samples.end(), 0), 0);
      EXPECT_NEAR(static_cast<double>(silent), 24000.0, 400.0);
    } else {
      EXPECT_EQ(silent, 0u) << "no silence in a device that always delivers";
    }
  }
}

TEST_F(SystemCaptureTest, WhatAServerKeptOfAHoldUpLongerThanItsBufferGoesToItsMoments) {
  // A server held up from 1 s to 4 s that kept only the first second of it: it delivers that second at
  // once when it goes on, then live audio again. What it kept follows on from the first second, what it
  // could not keep is silence, and the live audio is at its own moments.
  add_speakers();
  const auto packets = [this](float value, std::size_t count) {
    rig.audio->queue("spk", std::vector<testing::FakePacket>(count, testing::packet_of(480, {value, value})));
  };
  for (auto at = 10ms; at <= 1000ms; at += 10ms) rig.clock->at(at, [=] { packets(0.5f, 1); });
  rig.clock->at(4000ms, [=] { packets(0.25f, 100); });
  for (auto at = 4010ms; at <= 6000ms; at += 10ms) rig.clock->at(at, [=] { packets(0.125f, 1); });
  stop_at(6s);
  ASSERT_TRUE(run().outcome);
  const auto samples = read_wav(wav()).samples;
  ASSERT_NEAR(static_cast<double>(samples.size()), 96000.0, 400.0);
  const auto count = [&](std::size_t from, std::size_t to, std::int16_t value) {
    return std::count(samples.begin() + static_cast<std::ptrdiff_t>(from),
                      samples.begin() + static_cast<std::ptrdiff_t>(std::min(to, samples.size())), value);
  };
  EXPECT_EQ(count(0, 16000, 16383), 16000) << "the first second";
  EXPECT_EQ(count(16000, 32000, 8191), 16000) << "what the server kept, right after it";
  EXPECT_EQ(count(32000, 64000, 0), 32000) << "what it could not keep";
  EXPECT_GE(count(64000, 96000, 4095), 32000 - 400) << "the live audio from its own moment on";
}

TEST_F(SystemCaptureTest, WhatArrivedBeforeTheStopIsKept) {
  add_speakers(testing::constant_signal({0.5f, 0.5f}));
  // In the middle of the wait after a turn with packets.
  stop_at(2050ms);
  ASSERT_TRUE(run().outcome);
  const auto samples = read_wav(wav()).samples.size();
  EXPECT_GE(samples, 32800u - 160u) << "up to the stop, but for the packet still being filled";
  EXPECT_LE(samples, 32800u + 1600u + 320u) << "at most what came until the stop was seen";
}

TEST_F(SystemCaptureTest, AThreadWhoseRecordingWasStoppedWhileItOpenedWritesNothing) {
  add_speakers(testing::constant_signal({0.5f, 0.5f}));
  {
    // A later start took over, and with it the file name and the mix queue.
    auto s = rig.state->lock();
    s->system_capture_id = 2;
    s->system_mic_enabled = true;
    s->system_mic_buffer->append(std::vector<std::int16_t>(100, 7), rig.clock->now());
  }
  stop_at(1s);
  auto r = run(kMaxWavDataBytes, 1);
  ASSERT_TRUE(r.outcome) << r.outcome.error();
  EXPECT_FALSE(std::filesystem::exists(wav()));
  EXPECT_EQ(queue().size(), 100u);
  EXPECT_THAT(r.out,
              HasSubstr("System audio recording ended: it was stopped while its device was opening\n"));
  EXPECT_EQ(rig.audio->stats("spk").starts, 1);
}

TEST_F(SystemCaptureTest, TheMixAddsOneMicrophoneSamplePerSampleAndSaturates) {
  add_speakers();
  rig.state->lock()->system_mic_enabled = true;
  // Two packets of 6 frames at 48 kHz: two samples each, full scale up and down; the second packet is silent.
  rig.audio->queue("spk", {testing::packet_of(3, {1.0f, 1.0f}),
                           testing::packet_of(3, {-1.0f, -1.0f}),
                           testing::packet_of(3, {0.0f, 0.0f}),
                           {6, true, {}},
                           testing::packet_of(3, {0.5f, 0.5f})});
  queue().append(std::vector<std::int16_t>{10000, -10000, 100, 42, 43}, rig.clock->now());
  stop_at(5ms);
  ASSERT_TRUE(run().outcome);
  // 32767+10000 and -32767-10000 saturate; 0+100; the silent packet carries the queued samples; the queue is
  // empty for the last one.
  EXPECT_EQ(read_wav(wav()).samples, (std::vector<std::int16_t>{32767, -32768, 100, 42, 43, 16383}));
}

TEST_F(SystemCaptureTest, AChangedDefaultOutputIsFollowedWithinASecond) {
  add_speakers(testing::constant_signal({0.5f, 0.5f}), "spk");
  rig.audio->add(Flow::render, device("hdmi", "HDMI", testing::constant_signal({0.25f, 0.25f})));
  rig.clock->at(3s, [&] { rig.audio->set_default(Flow::render, "hdmi"); });
  stop_at(6s);
  auto r = run();
  ASSERT_TRUE(r.outcome);
  EXPECT_THAT(r.out, HasSubstr("System audio: default render device changed\n"
                               "System audio: device 48000Hz 2ch, downsample ratio 3.00\n"
                               "System audio: reopened capture on current output device\n"));
  ASSERT_EQ(rig.events.size(), 1u);
  EXPECT_EQ(rig.events[0].event, Event::system_audio_device_changed);
  EXPECT_GE(rig.events[0].at, 3s);
  EXPECT_LE(rig.events[0].at, 4s + 20ms);
  EXPECT_EQ(rig.audio->stats("spk").stops, 1) << "the old stream is stopped";
  auto file = read_wav(wav());
  EXPECT_GT(std::count(file.samples.begin(), file.samples.end(), 8191), 16000 * 1.5)
      << "the new device is recorded";
  EXPECT_NEAR(static_cast<double>(file.samples.size()), 96000.0, 3400.0) << "the file keeps real time";
}

TEST_F(SystemCaptureTest, AnUnpluggedOutputIsReopenedAndALongOutageReported) {
  add_speakers(testing::constant_signal({0.5f, 0.5f}));
  rig.clock->at(2s, [&] {
    rig.audio->remove("spk");
    rig.audio->set_default(Flow::render, std::nullopt);
  });
  rig.clock->at(12s, [&] { add_speakers(testing::constant_signal({0.5f, 0.5f})); });
  stop_at(14s);
  auto r = run();
  ASSERT_TRUE(r.outcome);
  EXPECT_NEAR(static_cast<double>(testing::count_lines_with(r.err, "Error getting packet size: ")), 1000.0,
              3.0);
  // Attempts at most every 500 ms: 2.0 s, 2.5 s, ..., 11.5 s.
  EXPECT_NEAR(static_cast<double>(testing::count_lines_with(
                  r.err, "System audio: reopen failed: Failed to get default render device: ")),
              20.0, 1.0);
  ASSERT_EQ(rig.events.size(), 2u);
  EXPECT_EQ(rig.events[0].event, Event::system_audio_device_lost);
  EXPECT_GT(rig.events[0].at, 7s) << "only an outage of more than 5 s is a lost device";
  EXPECT_LE(rig.events[0].at, 7600ms);
  EXPECT_EQ(rig.events[1].event, Event::system_audio_device_changed) << "even with the same id";
  EXPECT_NEAR(static_cast<double>(read_wav(wav()).samples.size()), 224000.0, 3400.0)
      << "real time throughout";
}

TEST_F(SystemCaptureTest, AShortOutageReportsOnlyAChangedDevice) {
  struct Case {
    const char* label;
    std::string back_as;
    std::vector<Event> events;
  };
  const Case cases[] = {{"the same device is back", "spk", {}},
                        {"another device is back", "usb", {Event::system_audio_device_changed}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir d;
    CaptureRig local;
    local.state->lock()->is_system_recording = true;
    local.audio->add(Flow::render, device("spk", "Speakers"));
    local.audio->set_default(Flow::render, "spk");
    local.clock->at(1s, [&] {
      local.audio->remove("spk");
      local.audio->set_default(Flow::render, std::nullopt);
    });
    local.clock->at(4s, [&] {
      local.audio->add(Flow::render, device(c.back_as, "Back"));
      local.audio->set_default(Flow::render, c.back_as);
    });
    local.at(7s, [](RecordingState& s) { s.is_system_recording = false; });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto outcome = run_system_capture({local.sink(), d.path() / "x.wav", local.state, local.env(), nullptr});
    (void)::testing::internal::GetCapturedStdout();
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(local.event_kinds(), c.events);
  }
}

TEST_F(SystemCaptureTest, AFailedWriteEndsTheRecordingWithAFinalisedFile) {
  struct Case {
    const char* label;
    bool packets;
    std::string line;
  };
  const Case cases[] = {{"a captured sample", true, "Failed to write sample: "},
                        {"a silence sample", false, "Failed to write silence sample: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir d;
    CaptureRig local;
    local.state->lock()->is_system_recording = true;
    local.audio->add(Flow::render, device("spk", "Speakers",
                                          c.packets ? std::optional(testing::constant_signal({0.5f, 0.5f}))
                                                    : std::nullopt));
    local.audio->set_default(Flow::render, "spk");
    // Nobody stops it: the write failure alone must end the loop.
    auto path = d.path() / "x.wav";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto outcome = run_system_capture({local.sink(), path, local.state, local.env(32000), nullptr});
    auto out = ::testing::internal::GetCapturedStdout();
    auto err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(testing::count_lines_with(err, "Failed to write"), 1u);
    EXPECT_THAT(err, HasSubstr(c.line));
    EXPECT_EQ(local.event_kinds(), std::vector<Event>{Event::system_audio_write_failed});
    EXPECT_THAT(out, HasSubstr("System audio recording stopped\n"));
    auto file = read_wav(path);
    EXPECT_EQ(file.data_size, 32000u);
    EXPECT_EQ(file.samples.size(), 16000u);
    EXPECT_LT(local.clock->elapsed(), 3s);
  }
}

TEST_F(SystemCaptureTest, StartFailuresAreReportedAsALostDevice) {
  struct Case {
    const char* label;
    bool speakers;
    std::filesystem::path path;
    std::string error;
  };
  testing::TempDir d;
  const Case cases[] = {
      {"no output device", false, d.path() / "a.wav",
       "System recording error: Failed to get default render device: "},
      {"the file cannot be created", true, d.path() / "missing" / "a.wav",
       "System recording error: Failed to create WAV file: No such file or directory (os error 2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CaptureRig local;
    if (c.speakers) {
      local.audio->add(Flow::render, device("spk", "Speakers"));
      local.audio->set_default(Flow::render, "spk");
    }
    local.state->lock()->is_system_recording = true;
    auto finished = std::make_shared<CaptureFinished>();
    ::testing::internal::CaptureStderr();
    system_capture_thread({local.sink(), c.path, local.state, local.env(), finished});
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::StartsWith(c.error));
    EXPECT_EQ(local.event_kinds(), std::vector<Event>{Event::system_audio_device_lost});
    EXPECT_FALSE(std::filesystem::exists(c.path));
    EXPECT_TRUE(finished->wait_for(0ms));
  }
}

}  // namespace
}  // namespace quellary::recording
