/*
 * Gives capture tests fake devices and signals, a rig that ties a clock, an audio layer and a
 * recording state together, and readers for what a capture leaves behind. A test adds devices to
 * the rig's audio layer, hands env() and sink() to the code under test and schedules state changes
 * with at(). The audio layer, the environment and the event stamps share one clock, so their times
 * can be compared. The rig's mutex guards the event list, while the state has its own lock.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/fake/fake_audio.h"
#include "platform/audio/fake/fake_clock.h"
#include "recording/capture_environment.h"
#include "recording/capture_events.h"
#include "recording/recording_state.h"

// A fake audio layer, a fake clock and a recording state for driving the capture loops.
namespace quellary::testing {

using namespace std::chrono_literals;
using platform::audio::Flow;
using platform::audio::fake::FakeAudio;
using platform::audio::fake::FakeClock;
using platform::audio::fake::FakeDevice;
using platform::audio::fake::FakePacket;
using platform::audio::fake::LiveSignal;

// A signal of constant channel values.
inline LiveSignal constant_signal(std::vector<float> channel_values) {
  // Channel numbers wrap around the values, so {0.5} serves both channels of a stereo device. The
  // vector must not be empty, as its size is the divisor.
  return LiveSignal{
      [v = std::move(channel_values)](std::uint64_t, unsigned c) { return v[c % v.size()]; }, 480, {}};
}

inline FakeDevice device(std::string id, std::string name, std::optional<LiveSignal> live = std::nullopt,
                         std::uint32_t rate = 48000, std::uint16_t channels = 2) {
  FakeDevice d;
  d.id = std::move(id);
  d.name = std::move(name);
  d.format = FakeDevice::float_format(rate, channels);
  d.live = std::move(live);
  return d;
}

// A packet whose frames all carry the same channel values.
inline FakePacket packet_of(std::uint32_t frames, std::vector<float> channel_values) {
  FakePacket p{frames, false, {}};
  for (std::uint32_t f = 0; f < frames; ++f)
    p.samples.insert(p.samples.end(), channel_values.begin(), channel_values.end());
  return p;
}

struct EventAt {
  recording::CaptureEvent event;
  std::chrono::steady_clock::duration at;
};

struct CaptureRig {
  explicit CaptureRig(std::chrono::milliseconds real_pause = 0ms)
      : clock(std::make_shared<FakeClock>(real_pause)), audio(std::make_shared<FakeAudio>(clock)) {}

  recording::CaptureEnvironment env(std::uint64_t max_wav_data_bytes = recording::kMaxWavDataBytes) const {
    return {audio, clock, max_wav_data_bytes};
  }

  recording::CaptureEventSink sink() {
    return [this](recording::CaptureEvent e) {
      std::lock_guard lock(mutex);
      events.push_back({e, clock->elapsed()});
    };
  }
  std::vector<recording::CaptureEvent> event_kinds() {
    std::lock_guard lock(mutex);
    std::vector<recording::CaptureEvent> kinds;
    for (auto& e : events) kinds.push_back(e.event);
    return kinds;
  }

  // Changes the state at a moment of the fake clock.
  template <class Change>
  void at(std::chrono::steady_clock::duration when, Change change) {
    // The change runs under the state's lock, because the temporary from lock() lives until the
    // statement ends. The callback captures this, so the rig must still exist when the clock runs
    // it.
    clock->at(when, [this, change] { change(*state->lock()); });
  }

  // Declared before audio because members are initialised in this order and audio's initialiser
  // reads clock.
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<FakeAudio> audio;
  recording::SharedRecordingState state =
      recording::create_recording_state(std::make_shared<recording::MixQueue>());
  std::mutex mutex;
  std::vector<EventAt> events;
};

struct WavFile {
  std::uint32_t riff_size = 0;
  std::uint32_t data_size = 0;
  std::vector<unsigned char> header;
  std::vector<std::int16_t> samples;
};

inline WavFile read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WavFile wav;
  // Too short for the 44-byte header: the result stays empty with zero sizes, as it does for a
  // file that cannot be opened.
  if (bytes.size() < 44) return wav;
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
  };
  wav.riff_size = u32(4);
  wav.data_size = u32(40);
  wav.header.assign(bytes.begin(), bytes.begin() + 44);
  // Samples are counted from the bytes present, not from data_size, so a test can compare the two.
  // An odd last byte is dropped.
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    wav.samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  return wav;
}

inline std::size_t count_lines_with(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Matches do not overlap: "aa" counts once in "aaa". The part must not be empty, or the search
  // would not advance.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Also true for an empty vector, so a caller that expects sound has to check the size as well.
inline bool all_equal(const std::vector<std::int16_t>& samples, std::int16_t value) {
  return std::all_of(samples.begin(), samples.end(), [&](std::int16_t s) { return s == value; });
}

}  // namespace quellary::testing
