#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capture_rig.h"
#include "pulse_support.h"
#include "recording/mic_capture.h"
#include "recording/recording_state.h"
#include "recording/sample_reduction.h"
#include "recording/system_capture.h"
#include "recording/system_mic_capture.h"

// Capture threads on the real sound server, each writing a WAV of the test's own so that what it wrote can be
// compared sample for sample, and the server's own recorder (parec) beside them as the reference.
namespace quellary::testing {

inline std::future<base::Result<platform::ProcessOutput>> play(const std::filesystem::path& tone,
                                                               const char* sink,
                                                               const char* latency_ms = nullptr) {
  std::vector<std::string> args{std::string("--device=") + sink};
  if (latency_ms) args.push_back(std::string("--latency-msec=") + latency_ms);
  args.push_back(tone.string());
  return std::async(std::launch::async, [args] { return platform::run_to_completion({"paplay", args}); });
}

// A recording's capture threads, writing one WAV, and stopped as the stop commands stop them: by clearing
// the recording's flag.
class CaptureThreads {
 public:
  ~CaptureThreads() { stop(); }
  CaptureThreads(const CaptureThreads&) = delete;
  CaptureThreads& operator=(const CaptureThreads&) = delete;

  // Clears the recording flag and waits for the threads to end.
  void stop() {
    stop_flag_only();
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  void stop_flag_only() { (*state_->lock()).*flag_ = false; }
  std::vector<std::int16_t> samples() const { return read_wav(wav_).samples; }

 protected:
  CaptureThreads(std::filesystem::path wav, bool recording::RecordingState::*flag)
      : wav_(std::move(wav)), flag_(flag) {
    (*state_->lock()).*flag_ = true;
  }

  // Everything the threads use is here, so that it outlives them.
  std::filesystem::path wav_;
  bool recording::RecordingState::*flag_;
  recording::SharedRecordingState state_ =
      recording::create_recording_state(std::make_shared<recording::MixQueue>());
  recording::CaptureFinishedHandle finished_ = std::make_shared<recording::CaptureFinished>();
  std::vector<std::thread> threads_;
};

// Captures stopped at one moment: every flag cleared first, then each waited for.
template <class... Captures>
void stop_together(Captures&... captures) {
  (captures.stop_flag_only(), ...);
  (captures.stop(), ...);
}

// A system recording's capture thread, with a microphone (the default one unless named) mixed in when asked.
class SystemCapture : public CaptureThreads {
 public:
  explicit SystemCapture(std::filesystem::path wav, bool mix = false, std::string mic = "")
      : CaptureThreads(std::move(wav), &recording::RecordingState::is_system_recording) {
    std::uint64_t generation = 0;
    {
      auto s = state_->lock();
      s->system_mic_enabled = mix;
      if (mix) generation = recording::begin_mix_generation(*s);
    }
    threads_.emplace_back([this] {
      recording::system_capture_thread(
          {nullptr, wav_, state_, recording::system_capture_environment(), finished_});
    });
    if (mix)
      threads_.emplace_back([this, generation, mic = std::move(mic)] {
        recording::system_mic_thread(
            {nullptr, mic, state_, recording::system_capture_environment(), generation, finished_});
      });
  }
};

// A microphone recording's capture thread on the default microphone.
class MicCapture : public CaptureThreads {
 public:
  explicit MicCapture(std::filesystem::path wav)
      : CaptureThreads(std::move(wav), &recording::RecordingState::is_mic_recording) {
    threads_.emplace_back([this] {
      recording::mic_capture_thread({wav_, "", state_, recording::system_capture_environment(), nullptr});
    });
  }
};

// The server's own recorder on `source`, as 48 kHz floats of `channels`.
inline std::vector<std::string> parec_args(const std::string& source, unsigned channels) {
  return {"parec",        "-d",
          source,         "--format=float32le",
          "--rate=48000", "--channels=" + std::to_string(channels),
          "--raw",        "--latency-msec=50"};
}

// What parec recorded (48 kHz floats of `channels`), reduced as the capture reduces, once for each of the
// three frames that a sample may start from.
inline std::array<std::vector<std::int16_t>, 3> reduced_parec(const std::filesystem::path& raw,
                                                              unsigned channels = 2) {
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::array<std::vector<std::int16_t>, 3> reduced;
  const std::size_t frame = channels * sizeof(float);
  for (std::size_t skip = 0; skip < 3; ++skip) {
    if (bytes.size() < skip * frame) continue;
    const std::span<const std::byte> data(reinterpret_cast<const std::byte*>(bytes.data()) + skip * frame,
                                          (bytes.size() / frame - skip) * frame);
    recording::Reducer reducer(channels, recording::downsample_ratio(48000));
    reducer.reduce_into(data, static_cast<std::uint32_t>(data.size() / frame), reduced[skip]);
  }
  return reduced;
}

// Where parec's reduced samples hold `window`, exactly: which of the three first frames, and where.
struct Place {
  std::size_t phase = 0, at = 0;
  bool operator==(const Place&) const = default;
};

inline std::optional<Place> find_in(const std::array<std::vector<std::int16_t>, 3>& reference,
                                    std::span<const std::int16_t> window) {
  for (std::size_t phase = 0; phase < 3; ++phase) {
    const auto& r = reference[phase];
    auto found = std::search(r.begin(), r.end(), window.begin(), window.end());
    if (found != r.end()) return Place{phase, static_cast<std::size_t>(found - r.begin())};
  }
  return std::nullopt;
}

// A window of a capture that is not where parec's samples of the window before would put it, and how many
// samples later parec has it, if parec has it at all.
struct OutOfPlace {
  std::size_t at = 0;
  std::optional<long> later_in_parec;

  // For a failure's message.
  std::string described() const {
    return "the samples from " + std::to_string(at) +
           (later_in_parec ? " are " + std::to_string(*later_in_parec) +
                                 " samples later in parec's recording than those before them"
                           : std::string(" are nowhere in parec's recording"));
  }
};

struct WalkBesideParec {
  std::optional<std::size_t> first_found_at;  // the first window that sounds and that parec holds
  std::vector<OutOfPlace> out_of_place;
};

// Walks `samples` window by window, from the first window from `from` on that sounds and that parec's
// recording holds, each against where parec's samples of the window before would put it; stops at the end of
// parec's recording, at a window parec has nothing like, or after `most` windows out of place.
inline WalkBesideParec walk_beside_parec(std::span<const std::int16_t> samples, std::size_t from,
                                         const std::array<std::vector<std::int16_t>, 3>& reference,
                                         std::size_t most = SIZE_MAX) {
  constexpr std::size_t kWindow = 800;
  const auto sounding = [](std::span<const std::int16_t> w) {
    return std::any_of(w.begin(), w.end(), [](std::int16_t s) { return std::abs(s) > 2000; });
  };
  WalkBesideParec walk;
  std::optional<Place> place;
  std::size_t at = from;
  for (; at + kWindow <= samples.size() && !place; at += kWindow)
    if (const auto window = samples.subspan(at, kWindow); sounding(window)) {
      place = find_in(reference, window);
      if (place) walk.first_found_at = at;
    }
  if (!place) return walk;
  for (; at + kWindow <= samples.size() && walk.out_of_place.size() < most; at += kWindow) {
    place->at += kWindow;
    const auto& r = reference[place->phase];
    if (place->at + kWindow > r.size()) break;
    if (std::equal(r.begin() + place->at, r.begin() + place->at + kWindow, samples.begin() + at)) continue;
    const auto found = find_in(reference, samples.subspan(at, kWindow));
    walk.out_of_place.push_back(
        {at, found ? std::optional<long>(static_cast<long>(found->at) - static_cast<long>(place->at))
                   : std::nullopt});
    if (!found) break;
    place = found;
  }
  return walk;
}

}  // namespace quellary::testing
