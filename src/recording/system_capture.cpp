#include "recording/system_capture.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "recording/capture_log.h"
#include "recording/capture_setup.h"
#include "recording/packet_poll.h"
#include "recording/sample_reduction.h"
#include "recording/silence_fill.h"
#include "recording/wav_writer.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;
using Clock = platform::audio::Clock;

// After a failure to learn or read a packet.
constexpr auto kIdleSleep = 10ms;
// The longest wait for a packet between turns, which a packet's arrival ends: half the lag allowance, so the
// fill keeps a quiet device's file at real time, and a stop is seen soon.
constexpr auto kLongestWait = 100ms;
// After a turn that read packets, the next one waits this long and then takes all that came meanwhile,
// without waking for each: two of the sound server's fragments, so the thread wakes once for both. Data keeps
// its place in time, as the fill looks at the clock only once the waiting packets are in; and it is no longer
// than the longest wait, so a stop is seen as soon.
constexpr auto kGatherWait = 100ms;
// The longest the end of a recording waits for what was captured before the stop was seen.
constexpr auto kLongestDrain = 300ms;
constexpr auto kDeviceCheckInterval = 1s;
constexpr auto kReopenInterval = 500ms;
constexpr auto kLossDelay = 5s;
// How long accepted samples may wait in the writer before they reach the file.
constexpr auto kFlushInterval = 500ms;
// How long system audio waits for the microphone's samples of the same moments while the mix is on: a sound
// server that was held up for a moment lets the microphone's stream go on well after the system audio's.
constexpr auto kMicPatience = 1s;
constexpr std::size_t kInitialBufferFrames = 1000;

// Samples that `active` of recording time should have produced.
std::uint64_t expected_samples(Clock::duration active) {
  const double seconds = std::chrono::duration<double>(active).count() * kOutputRate;
  if (!(seconds > 0.0)) return 0;
  if (seconds >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(seconds);
}

// One system recording's loop and what it carries from turn to turn.
class SystemRecorder {
 public:
  SystemRecorder(const SystemCaptureInputs& in, std::unique_ptr<platform::audio::AudioSession> session,
                 LoopbackCapture capture, WavWriter writer, MixQueueHandle queue)
      : in_(in),
        clock_(*in.env.clock),
        session_(std::move(session)),
        capture_(std::move(capture)),
        writer_(std::move(writer)),
        queue_(std::move(queue)),
        reducer_(capture_.channels, capture_.ratio),
        buffer_(std::size_t{capture_.bytes_per_frame} * kInitialBufferFrames),
        start_(clock_.now()),
        silence_(start_),
        last_reopen_(start_),
        last_check_(start_),
        last_flush_(start_) {
    silence_.set_latency(capture_.client->latency());
  }

  fw::Status run() {
    Turn last = turn();
    const bool recorded = last == Turn::go_on;
    while (last == Turn::go_on) last = turn();
    if (last == Turn::stopped && recorded && !paused_) {
      finish();
    } else if (last == Turn::stopped && !release_held_back(true)) {
      (void)write_failed();
    }
    (void)capture_.client->stop();
    if (auto ok = writer_.finalize(); !ok) return fw::make_error("Failed to finalize WAV: " + ok.error());
    log_line("System audio recording stopped");
    return {};
  }

 private:
  enum class Turn { go_on, stopped, failed };

  Turn turn() {
    {
      auto state = in_.state->lock();
      if (!system_capture_is_current(*state, in_.capture_id)) return Turn::stopped;
      paused_ = state->system_paused;
      mix_ = state->system_mic_enabled;
    }
    account_pause(paused_);

    // Every packet that waits, before the fill looks at the clock: a packet already here is no gap.
    auto taken = take_waiting_packets();
    if (taken == Taken::failed || !release_held_back(!mix_)) return write_failed();
    const bool capture_error = taken == Taken::capture_error, read_data = taken == Taken::data;
    if (!paused_ && !fill(mix_)) return write_failed();
    if (!flush_when_due()) return write_failed();
    if (!(capture_error ? reopen() : check_device())) return write_failed();
    if (capture_error) {
      clock_.sleep_for(kIdleSleep);
    } else if (read_data) {
      clock_.sleep_for(kGatherWait);
      capture_.client->wait_for_packet(Clock::duration::zero());
    } else {
      capture_.client->wait_for_packet(kLongestWait);
    }
    return Turn::go_on;
  }

  enum class Taken { nothing, data, capture_error, failed };

  // Reads every packet that waits, processing it unless the recording is paused.
  Taken take_waiting_packets() {
    Taken taken = Taken::nothing;
    bool processed = false;
    for (;;) {
      auto polled = poll_packet(*capture_.client, buffer_, capture_.bytes_per_frame, kCapturePacketTexts);
      if (polled.result == PollResult::size_failed || polled.result == PollResult::read_failed)
        return Taken::capture_error;
      if (polled.result != PollResult::packet) break;
      taken = Taken::data;
      if (paused_) continue;
      if (!process(polled.packet, mix_)) return Taken::failed;
      processed = true;
    }
    if (processed && silence_.awaiting_first_delivery() && !start_stream()) return Taken::failed;
    if (taken == Taken::data) silence_.delivered(mic_queued());
    return taken;
  }

  // A stream's first packets, which wait in the held-back samples, follow the silence of the time that the
  // stream did not capture.
  bool start_stream() {
    const auto now = clock_.now();
    const auto k = silence_.first_delivery(expected_samples(active_time(now)), written_ + held_back_.size());
    return write_silence(k, mix_) && release_held_back(!mix_);
  }

  // `k` samples of silence, with the microphone's next samples while the mix is on.
  bool write_silence(std::uint64_t k, bool mix) {
    if (k == 0) return true;
    mic_.assign(static_cast<std::size_t>(k), 0);
    if (mix) queue_->take_into(mic_);
    return write_all(mic_, "Failed to write silence sample: ");
  }

  // The recording ends where the stop was seen. The frames captured before are on their way for up to the
  // stream's latency: they belong to it. What has not come by then never will.
  void finish() {
    const auto seen = clock_.now();
    const auto until = seen + std::min(silence_.latency(), Clock::duration(kLongestDrain));
    capture_.client->wait_for_packet(Clock::duration::zero());
    for (;;) {
      const auto taken = take_waiting_packets();
      if (taken == Taken::failed) {
        (void)write_failed();
        return;
      }
      const auto now = clock_.now();
      if (taken == Taken::capture_error || now >= until) break;
      capture_.client->wait_for_packet(until - now);
    }
    // The microphone's last samples come through a stream of their own, which the mix thread drains
    // meanwhile.
    while (!held_back_.empty() && clock_.now() < until + kMicPatience) {
      if (!release_held_back(false)) {
        (void)write_failed();
        return;
      }
      if (!held_back_.empty()) clock_.sleep_for(kIdleSleep);
    }
    const auto k = silence_.due_at_end(expected_samples(active_time(seen)), written_ + held_back_.size());
    if (!release_held_back(true) || !write_silence(k, mix_)) (void)write_failed();
  }

  // Recording time up to `now`: since the start, less the pauses.
  Clock::duration active_time(Clock::time_point now) const {
    const auto active = now - start_;
    return active > paused_total_ ? active - paused_total_ : Clock::duration::zero();
  }

  // The microphone's samples beyond those that system audio held back waits for.
  std::optional<std::size_t> mic_queued() const {
    if (!mix_) return std::nullopt;
    const std::size_t in_step = queue_->in_step();
    return in_step - std::min(in_step, held_back_.size());
  }

  void account_pause(bool paused) {
    if (paused && !pause_start_) pause_start_ = clock_.now();
    if (!paused && pause_start_) {
      paused_total_ += clock_.now() - *pause_start_;
      pause_start_.reset();
    }
  }

  // The samples in order; the first that cannot be written ends the recording, as a single one would.
  bool write_all(std::span<const std::int16_t> samples, const char* failure_text) {
    std::size_t accepted = 0;
    auto ok = writer_.write_samples(samples, accepted);
    written_ += accepted;
    if (!ok) return write_failure(failure_text, ok);
    return true;
  }

  bool write_failure(const char* failure_text, const fw::Status& failed) {
    log_error_line(failure_text + failed.error());
    report_capture_failure(in_.finished, failure_text + failed.error());
    return false;
  }

  bool process(const platform::audio::PacketInfo& packet, bool mix) {
    // The packet's samples first, so that the microphone's matching ones are taken under one lock. A silent
    // packet stands for as many samples of silence.
    if (packet.silent) {
      std::size_t samples = 0;
      reducer_.skip_silent(packet.frames, [&] {
        ++samples;
        return true;
      });
      reduced_.assign(samples, 0);
    } else {
      reducer_.reduce_into(packet.data, packet.frames, reduced_);
    }
    // The common case: nothing waits, and the microphone, when mixed in, has delivered these moments already.
    const bool first = silence_.awaiting_first_delivery();
    if (!first && held_back_.empty() && (!mix || queue_->in_step() >= reduced_.size())) {
      if (mix) mix_in(reduced_);
      return write_all(reduced_, "Failed to write sample: ");
    }
    held_back_.insert(held_back_.end(), reduced_.begin(), reduced_.end());
    held_packets_.push_back({reduced_.size(), clock_.now()});
    return first || release_held_back(!mix);
  }

  // Adds the microphone's next samples to `samples`, one to each; with `owing_late`, those that have not
  // come are late, and are dropped when they come.
  void mix_in(std::span<std::int16_t> samples, bool owing_late = false) {
    mic_.resize(samples.size());
    owing_late ? queue_->take_into_owing_late(mic_) : queue_->take_into(mic_);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = mix_samples(samples[i], mic_[i]);
  }

  // Writes the system audio held back for the microphone, as far as the microphone has caught up, and at
  // least the packets that have waited their patience; all of it when `all` is set. Silence stands for the
  // microphone's samples that have not come. A stream's first packets wait for start_stream().
  bool release_held_back(bool all) {
    if (held_back_.empty() || silence_.awaiting_first_delivery()) return true;
    // Each packet's own wait counts: a microphone that keeps a little behind the system audio always leaves
    // some of it waiting, but none of it for long.
    std::size_t overdue = 0;
    if (all) {
      overdue = held_back_.size();
    } else {
      const auto now = clock_.now();
      for (const auto& held : held_packets_) {
        if (now - held.since < kMicPatience) break;
        overdue += held.samples;
      }
    }
    const std::size_t n = std::max(overdue, std::min(held_back_.size(), queue_->in_step()));
    if (n == 0) return true;
    const auto released = std::span(held_back_).first(n);
    // Only overdue packets can go beyond what the microphone has delivered: the microphone's samples of their
    // moments are late, not missing, and must not push the microphone's later ones back.
    if (mix_) mix_in(released, !all);
    const bool ok = write_all(released, "Failed to write sample: ");
    held_back_.erase(held_back_.begin(), held_back_.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t left = n; left > 0;) {
      auto& oldest = held_packets_.front();
      const std::size_t taken = std::min(left, oldest.samples);
      oldest.samples -= taken;
      left -= taken;
      if (oldest.samples == 0) held_packets_.pop_front();
    }
    return ok;
  }

  // Keeps the file at real time while the device delivers nothing, or too little.
  bool fill(bool mix) {
    const auto now = clock_.now();
    const auto k =
        silence_.due(now, expected_samples(active_time(now)), written_ + held_back_.size(), mic_queued());
    if (k == 0) return true;
    // What was delivered comes before the silence after it.
    return release_held_back(true) && write_silence(k, mix);
  }

  bool flush_when_due() {
    const auto now = clock_.now();
    if (now - last_flush_ < kFlushInterval) return true;
    last_flush_ = now;
    auto flushed = writer_.flush();
    if (flushed) return true;
    return write_failure("Failed to write sample: ", flushed);
  }

  // Both false only when what was held back could not be written.
  bool check_device() {
    const auto now = clock_.now();
    if (now - last_check_ < kDeviceCheckInterval) return true;
    last_check_ = now;
    auto id = session_->default_endpoint_id(platform::audio::Flow::render);
    if (!id || *id == capture_.endpoint_id) return true;
    log_line("System audio: default render device changed");
    return reopen();
  }

  bool reopen() {
    const auto now = clock_.now();
    if (!outage_start_) outage_start_ = now;
    if (now - last_reopen_ < kReopenInterval) return true;
    last_reopen_ = now;
    auto fresh = open_loopback_capture(*session_);
    if (!fresh) {
      log_error_line("System audio: reopen failed: " + fresh.error());
      if (!lost_sent_ && now - *outage_start_ > kLossDelay) {
        emit(CaptureEvent::system_audio_device_lost);
        lost_sent_ = true;
      }
      return true;
    }
    (void)capture_.client->stop();
    const bool changed = fresh->endpoint_id != capture_.endpoint_id || lost_sent_;
    capture_ = std::move(*fresh);
    const std::size_t wanted = std::size_t{capture_.bytes_per_frame} * kInitialBufferFrames;
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    if (changed) emit(CaptureEvent::system_audio_device_changed);
    log_line("System audio: reopened capture on current output device");
    reducer_ = Reducer(capture_.channels, capture_.ratio);
    // What the old stream delivered goes before the new stream's first silence.
    const bool written = release_held_back(true);
    silence_.set_latency(capture_.client->latency());
    outage_start_.reset();
    lost_sent_ = false;
    return written;
  }

  void emit(CaptureEvent event) {
    if (in_.emit) in_.emit(event);
  }

  Turn write_failed() {
    emit(CaptureEvent::system_audio_write_failed);
    return Turn::failed;
  }

  const SystemCaptureInputs& in_;
  Clock& clock_;
  std::unique_ptr<platform::audio::AudioSession> session_;
  LoopbackCapture capture_;
  WavWriter writer_;
  MixQueueHandle queue_;
  Reducer reducer_;
  std::vector<std::byte> buffer_;
  // One packet's samples and the microphone's to mix into them, kept from packet to packet.
  std::vector<std::int16_t> reduced_, mic_;
  // System audio that waits for the microphone's samples of its moments, and when each of its packets came.
  struct HeldPacket {
    std::size_t samples;
    Clock::time_point since;
  };
  std::vector<std::int16_t> held_back_;
  std::deque<HeldPacket> held_packets_;
  Clock::time_point start_;
  SilenceFill silence_;
  Clock::duration paused_total_{};
  std::optional<Clock::time_point> pause_start_;
  std::uint64_t written_ = 0;
  std::optional<Clock::time_point> outage_start_;
  Clock::time_point last_reopen_;
  Clock::time_point last_check_;
  Clock::time_point last_flush_;
  bool lost_sent_ = false;
  // The flags as the current turn read them.
  bool paused_ = false, mix_ = false;
};

}  // namespace

fw::Status run_system_capture(const SystemCaptureInputs& in) {
  auto session = in.env.backend->open_session();
  log_line("Starting system audio recording: " + in.wav_path.string());
  auto capture = open_loopback_capture(*session);
  if (!capture) return fw::make_error(capture.error());
  // Opening the device may have taken long enough for the recording to be stopped, its stop to have answered
  // and a later recording to have started, perhaps with the same file name: the file and the mix queue are
  // then no longer this thread's.
  if (!system_capture_is_current(*in.state->lock(), in.capture_id)) {
    (void)capture->client->stop();
    log_line("System audio recording ended: it was stopped while its device was opening");
    return {};
  }
  auto created = WavWriter::create(in.wav_path, in.env.max_wav_data_bytes);
  if (!created) return fw::make_error("Failed to create WAV file: " + created.error());
  log_line("System audio recording started");
  MixQueueHandle queue = in.state->lock()->system_mic_buffer;
  SystemRecorder recorder(in, std::move(session), std::move(*capture), std::move(created).value(),
                          std::move(queue));
  return recorder.run();
}

void system_capture_thread(SystemCaptureInputs in) noexcept {
  SignalOnExit signal(in.finished);
  auto fail = [&](const std::string& text) {
    log_error_line("System recording error: " + text);
    report_capture_failure(in.finished, text);
    if (in.emit) in.emit(CaptureEvent::system_audio_device_lost);
  };
  try {
    if (auto ok = run_system_capture(in); !ok) fail(ok.error());
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown failure");
  }
}

}  // namespace quellary::recording
