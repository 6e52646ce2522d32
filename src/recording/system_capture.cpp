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
#include "recording/pause_timeline.h"
#include "recording/recording_tail.h"
#include "recording/sample_reduction.h"
#include "recording/stream_placement.h"
#include "recording/wav_writer.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;
using Clock = platform::audio::Clock;
using Side = RecordingTail::Side;

// After a failure to learn or read a packet.
constexpr auto kIdleSleep = 10ms;
// The longest wait for a packet between turns, which a packet's arrival ends: half the lag allowance, so the
// fill keeps a quiet device's file at real time, and a stop is seen soon.
constexpr auto kLongestWait = 100ms;
// After a turn that read packets, the next one waits this long and then takes all that came meanwhile,
// without waking for each: ten of the sound server's fragments, so the thread wakes once for all of them.
// Data keeps its place in time, as the fill looks at the clock only once the waiting packets are in; and it
// is no longer than the longest wait, so a stop is seen as soon.
constexpr auto kGatherWait = 100ms;
// The longest the end of a recording waits for what was captured before the stop was seen.
constexpr auto kLongestDrain = 300ms;
constexpr auto kDeviceCheckInterval = 1s;
constexpr auto kReopenInterval = 500ms;
constexpr auto kLossDelay = 5s;
// How long accepted samples may wait in the writer before they reach the file.
constexpr auto kFlushInterval = 500ms;
// How long system audio waits for the microphone's samples of the same moments while the mix is on: the
// microphone's stream may run a little behind the system audio's, and a sound server that was held up lets
// the two go on one after the other.
constexpr auto kMicPatience = 1s;
constexpr std::size_t kInitialBufferFrames = 1000;
// The file may lag by this much beyond the stream's latency before silence is written (200 ms).
constexpr std::uint64_t kLagAllowance = 3200;
// The most silence written in one turn (1 s), so a long gap is closed over several turns.
constexpr std::uint64_t kLargestFill = 16000;
// How long a stream that comes back behind the clock is given to deliver what its server held: a held-up
// server hands it all over within moments of going on.
constexpr auto kCatchUpWait = 1s;
// While the system audio catches up, the longest a turn goes on taking what comes, so that a stop is seen.
constexpr auto kLongestCatchUp = 200ms;
// How long a new stream's packets are watched before its samples are placed by the one that came soonest:
// a score of the sound server's fragments.
constexpr auto kLearnFor = 200ms;

// Samples that `active` of recording time should have produced.
std::uint64_t expected_samples(Clock::duration active) {
  const double seconds = std::chrono::duration<double>(active).count() * kOutputRate;
  if (!(seconds > 0.0)) return 0;
  if (seconds >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(seconds);
}

// One system recording's loop and what it carries from turn to turn.
//
// The system audio and the microphone each have a place on the wall clock (StreamPlacement), which the
// recording's pauses map to its own time (PauseTimeline), and the recording's last seconds stay open to both
// (RecordingTail): whatever comes late is added to its own moments, and what was captured while paused is
// left out, whenever it comes. The file is written up to where both sides have come, up to where the system
// audio has waited its patience for the microphone, and, with silence, up to the clock when the device
// delivers too little.
class SystemRecorder {
 public:
  SystemRecorder(const SystemCaptureInputs& in, std::unique_ptr<platform::audio::AudioSession> session,
                 LoopbackCapture capture, WavWriter writer, MixQueueHandle queue)
      : in_(in),
        clock_(*in.env.clock),
        session_(std::move(session)),
        capture_(std::move(capture)),
        writer_(std::move(writer)),
        tail_(writer_),
        queue_(std::move(queue)),
        reducer_(capture_.channels, capture_.ratio),
        buffer_(std::size_t{capture_.bytes_per_frame} * kInitialBufferFrames),
        start_(clock_.now()),
        last_reopen_(start_),
        last_check_(start_),
        last_flush_(start_) {
    system_.begin(expected_samples(capture_.client->latency()));
  }

  fw::Status run() {
    Turn last = turn();
    const bool recorded = last == Turn::go_on;
    while (last == Turn::go_on) last = turn();
    if (last == Turn::stopped && recorded && !paused_) {
      finish();
    } else if (last == Turn::stopped && !commit_placed(clock_.now())) {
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
    std::optional<Clock::time_point> pause_changed_at;
    {
      auto state = in_.state->lock();
      if (!system_capture_is_current(*state, in_.capture_id)) return Turn::stopped;
      paused_ = state->system_paused;
      mix_ = state->system_mic_enabled;
      pause_changed_at = state->system_pause_changed_at;
    }
    account_pause(paused_, pause_changed_at);

    // Every packet that waits, before the file's end is decided: a packet already here is no gap.
    const auto taken = take_waiting_packets();
    if (taken == Taken::failed || !take_microphone() || !settle_due()) return write_failed();
    if (!commit(!paused_)) return write_failed();
    const bool capture_error = taken == Taken::capture_error, read_data = taken == Taken::data;
    if (!flush_when_due()) return write_failed();
    if (!(capture_error ? reopen() : check_device())) return write_failed();
    if (capture_error) {
      clock_.sleep_for(kIdleSleep);
    } else if (read_data && system_.anchored()) {
      // A stream still learning its place is read as its packets come instead, so that each carries the
      // moment it arrived.
      clock_.sleep_for(kGatherWait);
      capture_.client->wait_for_packet(Clock::duration::zero());
    } else {
      capture_.client->wait_for_packet(kLongestWait);
    }
    return Turn::go_on;
  }

  enum class Taken { nothing, data, capture_error, failed };

  // Reads every packet that waits, and places it: what was captured before a pause keeps its moments, though
  // it comes during the pause. While the system audio catches up, what its server sends meanwhile is taken in
  // too.
  Taken take_waiting_packets() {
    Taken taken = Taken::nothing;
    const auto until = clock_.now() + kLongestCatchUp;
    for (;;) {
      bool read = false;
      for (;;) {
        auto polled = poll_packet(*capture_.client, buffer_, capture_.bytes_per_frame, kCapturePacketTexts);
        if (polled.result == PollResult::size_failed || polled.result == PollResult::read_failed) {
          taken = Taken::capture_error;
          break;
        }
        if (polled.result != PollResult::packet) break;
        read = true;
        if (taken == Taken::nothing) taken = Taken::data;
        reduce(polled.packet);
      }
      if (!deliver_system_audio()) return Taken::failed;
      if (!read || taken == Taken::capture_error || !system_.catching_up() || clock_.now() >= until) break;
      capture_.client->wait_for_packet(Clock::duration::zero());
    }
    return taken;
  }

  // The packet's samples, behind the others of this turn. A silent packet stands for as many samples of
  // silence.
  void reduce(const platform::audio::PacketInfo& packet) {
    if (packet.silent) {
      delivery_.insert(delivery_.end(), reducer_.skip_silent(packet.frames), std::int16_t{0});
    } else if (delivery_.empty()) {
      // Most turns take one packet: it is reduced where the turn's samples go.
      reducer_.reduce_into(packet.data, packet.frames, delivery_);
    } else {
      reducer_.reduce_into(packet.data, packet.frames, reduced_);
      delivery_.insert(delivery_.end(), reduced_.begin(), reduced_.end());
    }
  }

  bool deliver_system_audio() {
    if (delivery_.empty()) return true;
    const auto now = clock_.now();
    const bool ok = put_system_audio(system_.deliver(delivery_, now, wall_at(now)), now);
    delivery_.clear();
    return ok;
  }

  bool put_system_audio(const StreamPlacement::Placements& placed, Clock::time_point now) {
    if (placed.count == 0) return true;
    const auto& last = placed.runs[placed.count - 1];
    const std::uint64_t end = timeline_.recording(last.position + last.samples.size());
    if (end > tail_.end()) held_.push_back({end, now});
    return put(Side::system, placed);
  }

  // Each sample at its moment of the recording, but for those captured while it was paused.
  bool put(Side side, const StreamPlacement::Placements& placed) {
    for (const auto& run : placed) {
      fw::Status ok;
      timeline_.unpaused(run.position, run.samples.size(),
                         [&](std::uint64_t at, std::size_t from, std::size_t n) {
                           if (ok) ok = tail_.put(side, at, run.samples.subspan(from, n));
                         });
      if (!ok) return write_failure("Failed to write sample: ", ok);
    }
    return true;
  }

  // The microphone's samples that came since the last turn, while the mix is on, each batch by the moment it
  // arrived.
  bool take_microphone() {
    const auto now = clock_.now();
    if (!mix_) {
      // What the microphone's stream comes with next, once the mix is on again, does not follow on.
      const bool placed = put(Side::microphone, microphone_.settle(now, true));
      microphone_.begin(0);
      return placed;
    }
    queue_->take_all(mic_take_);
    std::size_t at = 0;
    for (const auto& batch : mic_take_.batches) {
      if (batch.stream_latency) {
        if (!put(Side::microphone, microphone_.settle(now, true))) return false;
        microphone_.begin(expected_samples(*batch.stream_latency));
      }
      microphone_.skip(batch.skipped);
      const auto samples = std::span<const std::int16_t>(mic_take_.samples).subspan(at, batch.samples);
      at += batch.samples;
      if (!put(Side::microphone, microphone_.deliver(samples, batch.arrived, wall_at(batch.arrived))))
        return false;
    }
    return true;
  }

  // Samples that waited their while to catch up go to the moments of their arrival.
  bool settle_due() {
    const auto now = clock_.now();
    return put_system_audio(system_.settle(now, false), now) &&
           put(Side::microphone, microphone_.settle(now, false));
  }

  // Moments that the microphone has reached, while the mix is on; every moment otherwise.
  std::uint64_t microphone_reached() const {
    if (!mix_) return std::numeric_limits<std::uint64_t>::max();
    return reached(microphone_);
  }
  std::uint64_t system_reached() const { return reached(system_); }
  // Where a stream has come in the recording's time; the file's end before its first sample.
  std::uint64_t reached(const StreamPlacement& stream) const {
    const auto cursor = stream.cursor();
    return cursor ? timeline_.recording(*cursor) : tail_.end();
  }

  // Writes the moments that both sides have reached, and the system audio that waited its patience for the
  // microphone; with `fill`, silence up to the clock when the device delivers too little.
  bool commit(bool fill) {
    const auto now = clock_.now();
    std::uint64_t target = std::max(tail_.end(), std::min(system_reached(), microphone_reached()));
    while (!held_.empty() && held_.front().end <= tail_.end()) held_.pop_front();
    for (const auto& held : held_) {
      if (now - held.since < kMicPatience) break;
      target = std::max(target, held.end);
    }
    if (auto ok = tail_.commit_to(target); !ok) return write_failure("Failed to write sample: ", ok);
    if (!fill) return true;
    // Keeps the file at real time while the device delivers nothing, or too little. System audio that waits
    // for the microphone counts as delivered.
    const std::uint64_t arrival = timeline_.recording(system_.arrival(wall_at(now)));
    const std::uint64_t covered = std::max(tail_.end(), system_reached());
    if (arrival <= covered + kLagAllowance) return true;
    if (auto ok = tail_.commit_to(std::min(arrival, covered + kLargestFill)); !ok)
      return write_failure("Failed to write silence sample: ", ok);
    return true;
  }

  // Writes every moment up to the stop that either side has reached: what a stream delivers while the end
  // waits for it was captured before the stop, and after it.
  bool commit_placed(Clock::time_point stop_seen) {
    const std::uint64_t stop = due_at(stop_seen);
    const std::uint64_t microphone =
        mix_ && microphone_.anchored() ? std::min(reached(microphone_), stop) : 0;
    auto ok = tail_.commit_to(std::max({std::min(system_reached(), stop), microphone, tail_.end()}));
    return ok ? true : write_failure("Failed to write sample: ", ok);
  }

  // The recording ends where the stop was seen. The frames captured before are on their way for up to the
  // stream's latency: they belong to it. What has not come by then never will.
  void finish() {
    const auto seen = clock_.now();
    const auto until = seen + std::min(capture_.client->latency(), Clock::duration(kLongestDrain));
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
    if (!put_system_audio(system_.settle(clock_.now(), true), clock_.now())) {
      (void)write_failed();
      return;
    }
    // The microphone's last samples come through a stream of their own, which the mix thread drains
    // meanwhile.
    while (mix_) {
      if (!take_microphone() || !put(Side::microphone, microphone_.settle(clock_.now(), false))) {
        (void)write_failed();
        return;
      }
      const bool caught_up =
          microphone_.anchored() && !microphone_.catching_up() && microphone_reached() >= system_reached();
      if (caught_up || clock_.now() >= until + kMicPatience) break;
      clock_.sleep_for(kIdleSleep);
    }
    if (!put(Side::microphone, microphone_.settle(clock_.now(), true)) || !commit_placed(seen)) {
      (void)write_failed();
      return;
    }
    // Nothing can come late any more: a file behind the clock by more than the allowance is filled.
    const std::uint64_t due = due_at(seen);
    if (due > tail_.end() + kLagAllowance) {
      if (auto ok = tail_.commit_to(due); !ok) {
        (void)write_failure("Failed to write silence sample: ", ok);
        (void)write_failed();
      }
    }
  }

  // The samples of the wall clock up to `now`, since the start.
  std::uint64_t wall_at(Clock::time_point now) const { return expected_samples(now - start_); }
  // The samples of recording time up to `now`: since the start, less the pauses.
  std::uint64_t due_at(Clock::time_point now) const { return timeline_.recording(wall_at(now)); }

  // A pause or resume takes effect at the moment it was asked for, though this turn is the first to see it.
  void account_pause(bool paused, std::optional<Clock::time_point> asked_at) {
    if (paused == timeline_.paused()) return;
    auto moment = clock_.now();
    if (asked_at && *asked_at <= moment && *asked_at >= last_pause_change_) moment = *asked_at;
    last_pause_change_ = moment;
    if (paused) {
      timeline_.pause(wall_at(moment));
    } else {
      timeline_.resume(wall_at(moment));
    }
  }

  bool write_failure(const char* failure_text, const fw::Status& failed) {
    log_error_line(failure_text + failed.error());
    report_capture_failure(in_.finished, failure_text + failed.error());
    return false;
  }

  bool flush_when_due() {
    const auto now = clock_.now();
    if (now - last_flush_ < kFlushInterval) return true;
    last_flush_ = now;
    auto flushed = writer_.flush();
    if (flushed) return true;
    return write_failure("Failed to write sample: ", flushed);
  }

  // Both false only when what waited could not be written.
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
    // What the old stream delivered goes before the new stream's first sample.
    const bool placed = put_system_audio(system_.settle(now, true), now);
    system_.begin(expected_samples(capture_.client->latency()));
    outage_start_.reset();
    lost_sent_ = false;
    return placed;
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
  RecordingTail tail_;
  MixQueueHandle queue_;
  Reducer reducer_;
  std::vector<std::byte> buffer_;
  // One packet's samples, and this turn's system audio, kept from turn to turn.
  std::vector<std::int16_t> reduced_, delivery_;
  MicTake mic_take_;
  StreamPlacement system_{{kLagAllowance, kCatchUpWait, kLearnFor}};
  StreamPlacement microphone_{{kLagAllowance, kCatchUpWait, kLearnFor}};
  PauseTimeline timeline_;
  // System audio placed beyond the file's end, which waits for the microphone: up to where, and since when.
  struct Held {
    std::uint64_t end;
    Clock::time_point since;
  };
  std::deque<Held> held_;
  Clock::time_point start_;
  Clock::time_point last_pause_change_{};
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
  if (in.finished) in.finished->report_opened();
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
    // A start that still waits answers the failure itself: no recording began, and none is lost.
    if (in.finished && in.finished->report_open_failure(text)) return;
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
