// The audio layer on PulseAudio (and on PipeWire's Pulse server): capture endpoints are the sources that do
// not monitor a sink; the system audio is the monitor of the default sink.
//
// Each capture thread has a connection of its own and runs its loop itself while it waits for its packets,
// so a packet wakes that one thread and nothing else; the server's change events keep the default devices
// known without asking for them.
//
// The server is another process, which can stop answering (stopped, or stuck) or go away and come back (a
// restart during an update): every wait for it has a deadline, a connection that missed one is given up, and
// a session replaces a lost connection with a new one when it is next asked for a device.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/system_backend.h"

namespace quellary::platform::audio {
namespace {

struct ServerDefaults {
  std::string sink, source;
};

ServerDefaults defaults_of(const pa_server_info* i) {
  return {i->default_sink_name ? i->default_sink_name : "",
          i->default_source_name ? i->default_source_name : ""};
}

// One connection to the server, with an event loop that only the session's own thread runs, and only while
// it waits: for a packet, for an answer, or for the connection itself. A capture is thus woken once for each
// packet by the packet itself, as a plain recorder is, and no thread of the library's own runs beside it.
// Sessions never share a connection, so nothing here is locked.
class Connection {
 public:
  // How long the server may take over any one answer, the connection itself included. A server that takes
  // longer is taken for stopped: the connection is given up, so that a capture on it fails or reopens on a
  // new one instead of waiting for the server without end.
  static constexpr std::chrono::seconds kPatience{3};

  Connection() {
    loop_ = pa_mainloop_new();
    if (!loop_) {
      error_ = "cannot create the PulseAudio event loop";
      return;
    }
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Quellary");
    if (!context_) {
      error_ = "cannot create the PulseAudio context";
      return;
    }
    pa_context_set_state_callback(context_, &Connection::on_context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error_ = pa_strerror(pa_context_errno(context_));
      return;
    }
    state_ = pa_context_get_state(context_);
    run_until(patience(), [&] { return state_ == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state_); });
    if (error_) return;
    if (PA_CONTEXT_IS_GOOD(state_) && state_ != PA_CONTEXT_READY) {
      give_up(no_answer());
      return;
    }
    if (state_ != PA_CONTEXT_READY) {
      error_ = std::string("cannot connect to the sound server: ") + pa_strerror(pa_context_errno(context_));
      return;
    }
    // The defaults as the server has them now, then each change the server announces.
    pa_context_set_subscribe_callback(context_, &Connection::on_server_event, this);
    if (auto* op = pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
      pa_operation_unref(op);
    wait(pa_context_get_server_info(context_, &Connection::on_server_info, this));
  }

  ~Connection() {
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The connection's failure, or none while it is usable. Asks nothing of the library, as it is called for
  // every packet.
  std::optional<std::string> failure() const {
    if (error_) return error_;
    if (state_ != PA_CONTEXT_READY)
      return std::string("the sound server connection is lost: ") + last_error();
    return std::nullopt;
  }
  std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }
  // Why the last call failed: the connection's failure where it has one, else the library's last error.
  std::string error_text() const { return failure().value_or(last_error()); }

  // The connection can no longer be relied on; the first reason given is kept.
  void give_up(std::string why) {
    if (!error_) error_ = std::move(why);
  }
  static std::string no_answer() {
    return "the sound server did not answer within " + std::to_string(kPatience.count()) + " s";
  }
  static std::chrono::steady_clock::time_point patience() {
    return std::chrono::steady_clock::now() + kPatience;
  }

  // Runs the loop until the operation is done, for as long as the server's patience allows.
  bool wait(pa_operation* op) {
    if (!op) return false;
    run_until(patience(), [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    const auto state = pa_operation_get_state(op);
    if (state == PA_OPERATION_RUNNING) {
      pa_operation_cancel(op);
      give_up(no_answer());
    }
    pa_operation_unref(op);
    return state == PA_OPERATION_DONE;
  }

  // Runs the loop until `done` holds, the deadline has passed or the connection has failed. Each pass
  // sleeps until an event arrives or the deadline comes. Once the deadline has passed, passes that do not
  // sleep go on while they find something to do, so that what arrived meanwhile is taken in: a pass that
  // sends what waits to go out does not also look at what came in.
  template <class Done>
  void run_until(std::optional<std::chrono::steady_clock::time_point> deadline, Done&& done) {
    // Passes after the deadline are bounded, so that a server that keeps something to do at every pass
    // cannot hold the caller in the loop.
    constexpr int kPassesAfterDeadline = 32;
    int late_passes = 0;
    while (!done() && !error_ && PA_CONTEXT_IS_GOOD(state_)) {
      int timeout = -1;
      bool passed = false;
      if (deadline) {
        const auto left =
            std::chrono::ceil<std::chrono::microseconds>(*deadline - std::chrono::steady_clock::now());
        passed = left.count() <= 0;
        timeout =
            passed ? 0 : static_cast<int>(std::min<std::chrono::microseconds::rep>(left.count(), 1000000000));
      }
      int dispatched = -1;
      if (pa_mainloop_prepare(loop_, timeout) < 0 || pa_mainloop_poll(loop_) < 0 ||
          (dispatched = pa_mainloop_dispatch(loop_)) < 0) {
        error_ = "the PulseAudio event loop has failed";
        return;
      }
      if (passed && (dispatched == 0 || ++late_passes >= kPassesAfterDeadline)) return;
    }
  }

  pa_context* context() const { return context_; }

  // The default devices as the server last announced them; none before the first answer.
  const std::optional<ServerDefaults>& known_defaults() const { return defaults_; }

 private:
  static void on_context_state(pa_context* c, void* self) {
    static_cast<Connection*>(self)->state_ = pa_context_get_state(c);
  }
  static void on_server_event(pa_context* c, pa_subscription_event_type_t type, uint32_t, void* self) {
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
    // Inside the loop, which must not wait: the answer arrives in its own callback.
    if (auto* op = pa_context_get_server_info(c, &Connection::on_server_info, self)) pa_operation_unref(op);
  }
  static void on_server_info(pa_context*, const pa_server_info* i, void* self) {
    if (i) static_cast<Connection*>(self)->defaults_ = defaults_of(i);
  }

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_context_state_t state_ = PA_CONTEXT_UNCONNECTED;
  std::optional<std::string> error_;
  std::optional<ServerDefaults> defaults_;
};

using ConnectionHandle = std::shared_ptr<Connection>;

struct DeviceInfo {
  std::string name, description, monitor_source;
  pa_sample_spec format{};
  pa_channel_map map{};
  bool monitor = false;
};

template <class Info>
DeviceInfo device_info(const Info* i) {
  DeviceInfo d;
  d.name = i->name ? i->name : "";
  d.description = i->description ? i->description : "";
  d.format = i->sample_spec;
  d.map = i->channel_map;
  return d;
}

struct ListQuery {
  std::vector<DeviceInfo> found;
};

void on_source(pa_context*, const pa_source_info* i, int eol, void* data) {
  auto* q = static_cast<ListQuery*>(data);
  if (eol == 0 && i) {
    auto d = device_info(i);
    d.monitor = i->monitor_of_sink != PA_INVALID_INDEX;
    q->found.push_back(std::move(d));
  }
}

void on_sink(pa_context*, const pa_sink_info* i, int eol, void* data) {
  auto* q = static_cast<ListQuery*>(data);
  if (eol == 0 && i) {
    auto d = device_info(i);
    d.monitor_source = i->monitor_source_name ? i->monitor_source_name : "";
    q->found.push_back(std::move(d));
  }
}

struct ServerQuery {
  std::optional<ServerDefaults> defaults;
};

void on_server(pa_context*, const pa_server_info* i, void* data) {
  auto* q = static_cast<ServerQuery*>(data);
  if (i) q->defaults = defaults_of(i);
}

base::Result<ServerDefaults> query_defaults(Connection& c) {
  if (auto f = c.failure()) return base::make_error(*f);
  ServerQuery q;
  if (!c.wait(pa_context_get_server_info(c.context(), on_server, &q)) || !q.defaults)
    return base::make_error(c.error_text());
  return *q.defaults;
}

base::Result<DeviceInfo> query_device(Connection& c, Flow flow, const std::string& name) {
  if (auto f = c.failure()) return base::make_error(*f);
  ListQuery q;
  auto* op = flow == Flow::render
                 ? pa_context_get_sink_info_by_name(c.context(), name.c_str(), on_sink, &q)
                 : pa_context_get_source_info_by_name(c.context(), name.c_str(), on_source, &q);
  if (!c.wait(op)) return base::make_error(c.error_text());
  if (q.found.empty()) return base::make_error("no such device: " + name);
  return q.found.front();
}

base::Result<std::vector<DeviceInfo>> query_sources(Connection& c) {
  if (auto f = c.failure()) return base::make_error(*f);
  ListQuery q;
  if (!c.wait(pa_context_get_source_info_list(c.context(), on_source, &q)))
    return base::make_error(c.error_text());
  return q.found;
}

// What the captures read of a device: interleaved floats at the device's own rate and channels, so that the
// recording reduces the device's frames itself. The server keeps at most 4 MiB for a stream, however much is
// asked, and a stream must hold what a held-up server delivers all at once: where ten seconds of the
// device's frames as floats do not fit (more than two channels at 48 kHz, stereo at 96 kHz), the server is
// asked for 16-bit samples at 16 kHz instead, on all of the device's channels. It then resamples, and the
// recording averages the channels as it does for any device; no channel is left to the server's own mixing,
// which a server may have switched off.
constexpr pa_usec_t kBufferUsec = 10000000;
constexpr std::size_t kServerStreamCap = std::size_t{4} << 20;

pa_sample_spec stream_spec(const pa_sample_spec& device) {
  const pa_sample_spec floats{PA_SAMPLE_FLOAT32LE, device.rate, device.channels};
  if (pa_usec_to_bytes(kBufferUsec, &floats) <= kServerStreamCap) return floats;
  return pa_sample_spec{PA_SAMPLE_S16LE, 16000, device.channels};
}

// The device's own channel map, so that the server passes its channels on as they are; a device whose map
// does not fit its channels gets the auxiliary channels the server names for any count.
pa_channel_map stream_map(const DeviceInfo& d) {
  pa_channel_map map = d.map;
  if (pa_channel_map_valid(&map) && map.channels == d.format.channels) return map;
  pa_channel_map_init_extend(&map, d.format.channels, PA_CHANNEL_MAP_DEFAULT);
  return map;
}

std::string describe(const pa_sample_spec& stream, const DeviceInfo& d) {
  char device_format[PA_SAMPLE_SPEC_SNPRINT_MAX];
  char map[PA_CHANNEL_MAP_SNPRINT_MAX];
  pa_sample_spec_snprint(device_format, sizeof device_format, &d.format);
  pa_channel_map_snprint(map, sizeof map, &d.map);
  std::string text = "float32le " + std::to_string(stream.rate) + " Hz " + std::to_string(stream.channels) +
                     " ch, interleaved";
  if (stream.format != PA_SAMPLE_FLOAT32LE) text += ", read as 16-bit";
  return text + " (device " + device_format + ", channels " + map + ")";
}

class PulseClient final : public AudioClient {
 public:
  PulseClient(ConnectionHandle c, Flow flow, std::string device, std::string source)
      : c_(std::move(c)), flow_(flow), device_(std::move(device)), source_(std::move(source)) {}

  ~PulseClient() override {
    if (!stream_) return;
    release_held();
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  base::Result<MixFormat> mix_format() override {
    auto info = query_device(*c_, flow_, device_);
    if (!info) return base::make_error(info.error());
    spec_ = stream_spec(info->format);
    map_ = stream_map(*info);
    MixFormat f;
    f.sample_rate = spec_.rate;
    f.channels = spec_.channels;
    f.block_align = static_cast<std::uint16_t>(spec_.channels * sizeof(float));
    f.sample_type = SampleType::float32;
    f.description = describe(spec_, *info);
    return f;
  }

  base::Status initialize(bool) override {
    if (auto f = c_->failure()) return base::make_error(*f);
    if (!pa_sample_spec_valid(&spec_)) return base::make_error("the device format is not known yet");
    stream_ = pa_stream_new(c_->context(), "Quellary capture", &spec_, &map_);
    if (!stream_) return base::make_error(c_->last_error());
    pa_stream_set_state_callback(stream_, &PulseClient::on_state, this);
    return {};
  }

  base::Status open_capture() override {
    if (!stream_) return base::make_error("the stream is not initialised");
    pa_buffer_attr attr{};
    // Ten seconds: a server held up for a while delivers all that its source captured meanwhile, and the
    // stream keeps it until the capture has taken it. The server caps it at what it allows.
    attr.maxlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec_));
    // Small fragments: a sample reaches the capture at most about a fragment after its source passed it on,
    // more or less by how the fragment lines up with the source's blocks (and a filter source, such as a
    // remapped or echo-cancelled microphone, hands its samples on a fragment late), so that the fragment is
    // how far the moment a sample arrived may stray from the moment it was captured.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec_));
    frame_bytes_ = pa_frame_size(&spec_);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // A stream that may not move fails when its device goes away, which the captures see as a device error.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED |
                                                      PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source_.c_str(), &attr, flags) < 0)
      return base::make_error(c_->last_error());
    state_ = pa_stream_get_state(stream_);
    c_->run_until(Connection::patience(),
                  [&] { return state_ == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state_); });
    if (state_ == PA_STREAM_READY) return {};
    if (PA_STREAM_IS_GOOD(state_)) c_->give_up(Connection::no_answer());
    return base::make_error(c_->error_text());
  }

  base::Status start() override {
    if (auto ok = uncork(); !ok) return ok;
    learn_latency();
    return {};
  }
  // Does not wait for the server's answer: nothing is read from the stream afterwards, and a server held up
  // at the end of a recording must not keep the recording from finishing its file.
  base::Status stop() override {
    release_held();
    if (auto failed = stream_failure()) return base::make_error(*failed);
    pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr);
    if (!op) return base::make_error(c_->error_text());
    pa_operation_unref(op);
    return {};
  }

  // The packet is whatever the stream holds now: what the loop has received for it since the last read.
  base::Result<std::uint32_t> next_packet_size() override {
    release_held();
    if (auto f = failure()) return base::make_error(*f);
    return static_cast<std::uint32_t>(available() / frame_bytes_);
  }

  // The next fragment in place when it is whole frames of floats that fit the buffer; otherwise at most the
  // whole frames that fit, copied from the stream's own memory into the buffer (16-bit samples made floats on
  // the way), and what is left stays for the next read.
  base::Result<PacketInfo> read_packet(std::span<std::byte> buffer) override {
    release_held();
    if (auto f = failure()) return base::make_error(*f);
    const std::size_t out_frame = std::size_t{spec_.channels} * sizeof(float);
    const std::size_t frames_wanted = std::min(available() / frame_bytes_, buffer.size() / out_frame);
    if (frames_wanted == 0) return base::make_error("no packet is waiting");
    const std::size_t whole = frames_wanted * frame_bytes_;
    if (spec_.format != PA_SAMPLE_FLOAT32LE) {
      wire_.resize(whole);
      const std::size_t frames = take_frames(wire_.data(), whole);
      if (frames == 0) return base::make_error("no packet is waiting");
      const std::size_t values = frames * spec_.channels;
      for (std::size_t i = 0; i < values; ++i) {
        std::int16_t v;
        std::memcpy(&v, wire_.data() + i * sizeof v, sizeof v);
        const float f = static_cast<float>(v) / 32768.0f;
        std::memcpy(buffer.data() + i * sizeof f, &f, sizeof f);
      }
      return PacketInfo{static_cast<std::uint32_t>(frames), false, buffer.first(frames * out_frame)};
    }
    // The common case: the next fragment is a whole number of frames that fits, and is handed out where the
    // library keeps it, until the next call.
    if (rest_.empty()) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
        if (data && bytes <= whole && bytes % frame_bytes_ == 0) {
          held_ = true;
          return PacketInfo{static_cast<std::uint32_t>(bytes / frame_bytes_), false,
                            std::span(static_cast<const std::byte*>(data), bytes)};
        }
        // Peeking again below gives the same fragment.
      }
    }
    const std::size_t frames = take_frames(buffer.data(), whole);
    if (frames == 0) return base::make_error("no packet is waiting");
    return PacketInfo{static_cast<std::uint32_t>(frames), false, buffer.first(frames * frame_bytes_)};
  }

  // A connection that failed or missed a deadline is never used again.
  bool service_lost() const override { return c_->failure().has_value(); }

  Clock::duration latency() const override { return latency_; }

  // Runs the connection's loop until a packet has come, the stream has failed or the time is up. With no
  // time at all it only takes in what the server has sent while the loop was not running.
  void wait_for_packet(Clock::duration most) override {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::ceil<std::chrono::steady_clock::duration>(most);
    release_held();
    c_->run_until(deadline, [&] { return available() >= frame_bytes_ || failure_.has_value(); });
  }

 private:
  static constexpr pa_usec_t kFragmentUsec = 10000;

  // A frame reaches the stream once the source has passed it on, which it does a latency of its own after it
  // was captured, and the server sends it on once its fragment is full. Both as the server set them up for
  // this stream; without its answer, the source is taken to wait one fragment, as it is asked to.
  void learn_latency() {
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream_);
    const pa_usec_t fragment = attr ? pa_bytes_to_usec(attr->fragsize, &spec_) : kFragmentUsec;
    pa_usec_t source = fragment;
    if (c_->wait(pa_stream_update_timing_info(stream_, nullptr, nullptr)))
      if (const pa_timing_info* t = pa_stream_get_timing_info(stream_)) source = t->configured_source_usec;
    latency_ = std::chrono::microseconds(fragment + source);
  }

  // Copies up to `whole` bytes of the stream, a whole number of frames, to `to`; gives the frames copied.
  std::size_t take_frames(std::byte* to, std::size_t whole) {
    std::size_t copied = std::min(rest_.size(), whole);
    std::memcpy(to, rest_.data(), copied);
    rest_.erase(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(copied));
    while (copied < whole) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
      const auto* from = static_cast<const std::byte*>(data);
      const std::size_t taken = std::min(bytes, whole - copied);
      // A hole is time the server has no data for: it is delivered as zeros, so that what follows keeps its
      // place in time.
      if (from) {
        std::memcpy(to + copied, from, taken);
        rest_.insert(rest_.end(), from + taken, from + bytes);
      } else {
        std::memset(to + copied, 0, taken);
        rest_.insert(rest_.end(), bytes - taken, std::byte{0});
      }
      pa_stream_drop(stream_);
      copied += taken;
    }
    // A stream that gave less than it said leaves a part frame: it goes back in front of what followed it.
    const std::size_t frames = copied / frame_bytes_;
    rest_.insert(rest_.begin(), to + frames * frame_bytes_, to + copied);
    return frames;
  }

  // Lets the library have back the fragment that the last read handed out in place.
  void release_held() {
    if (!held_) return;
    held_ = false;
    pa_stream_drop(stream_);
  }

  // Bytes waiting: a fragment's part left by the last read, then what the stream holds. The stream's own
  // buffer bounds the latter.
  std::size_t available() const {
    const std::size_t in_stream = pa_stream_readable_size(stream_);
    return rest_.size() + (in_stream == static_cast<std::size_t>(-1) ? 0 : in_stream);
  }

  static void on_state(pa_stream* s, void* self) {
    auto* client = static_cast<PulseClient*>(self);
    client->state_ = pa_stream_get_state(s);
    if (PA_STREAM_IS_GOOD(client->state_) || client->failure_) return;
    client->failure_ =
        std::string("the stream has ended: ") + pa_strerror(pa_context_errno(pa_stream_get_context(s)));
  }

  // Asks nothing of the library: it is called for every packet.
  std::optional<std::string> failure() const {
    if (failure_) return failure_;
    return c_->failure();
  }

  std::optional<std::string> stream_failure() {
    if (auto f = c_->failure()) return f;
    if (!stream_) return std::string("the stream is not open");
    if (state_ != PA_STREAM_READY) return std::string("the stream has ended: ") + c_->last_error();
    return std::nullopt;
  }

  base::Status uncork() {
    release_held();
    if (auto failed = stream_failure()) return base::make_error(*failed);
    if (!c_->wait(pa_stream_cork(stream_, 0, nullptr, nullptr))) return base::make_error(c_->error_text());
    return {};
  }

  ConnectionHandle c_;
  Flow flow_;
  std::string device_;  // the sink or source whose format is reported
  std::string source_;  // what is recorded: the source itself, or a sink's monitor
  pa_sample_spec spec_{PA_SAMPLE_INVALID, 0, 0};
  pa_channel_map map_{};
  pa_stream* stream_ = nullptr;
  pa_stream_state_t state_ = PA_STREAM_UNCONNECTED;
  // The part of a fragment that the last read could not take, and the stream's failure.
  std::vector<std::byte> rest_;
  std::vector<std::byte> wire_;  // 16-bit frames on their way to floats
  bool held_ = false;  // the last read handed out the fragment it peeked, which is still to be dropped
  std::optional<std::string> failure_;
  std::size_t frame_bytes_ = 1;
  Clock::duration latency_{};
};

class PulseEndpoint final : public Endpoint {
 public:
  PulseEndpoint(ConnectionHandle c, Flow flow, DeviceInfo info)
      : c_(std::move(c)), flow_(flow), info_(std::move(info)) {}

  base::Result<std::string> id() override { return info_.name; }
  base::Result<std::string> friendly_name() override {
    if (info_.description.empty()) return base::make_error("the device has no description");
    return info_.description;
  }
  base::Result<std::unique_ptr<AudioClient>> activate() override {
    if (auto f = c_->failure()) return base::make_error(*f);
    const auto& source = flow_ == Flow::render ? info_.monitor_source : info_.name;
    if (source.empty()) return base::make_error("the device has nothing to record from");
    return std::unique_ptr<AudioClient>(std::make_unique<PulseClient>(c_, flow_, info_.name, source));
  }

 private:
  ConnectionHandle c_;
  Flow flow_;
  DeviceInfo info_;
};

class PulseSession final : public AudioSession {
 public:
  base::Result<std::string> default_endpoint_id(Flow flow) override {
    if (!c_) return base::make_error("not connected to the sound server");
    if (auto f = c_->failure()) return base::make_error(*f);
    const auto& known = c_->known_defaults();
    if (!known) return base::make_error("the sound server has not named its default devices");
    const auto& name = flow == Flow::render ? known->sink : known->source;
    if (name.empty()) return base::make_error("the sound server has no default device");
    return name;
  }

  base::Result<std::unique_ptr<Endpoint>> default_endpoint(Flow flow) override {
    auto& c = connection();
    auto defaults = query_defaults(c);
    if (!defaults) return base::make_error(defaults.error());
    const auto& name = flow == Flow::render ? defaults->sink : defaults->source;
    if (name.empty()) return base::make_error("the sound server has no default device");
    auto info = query_device(c, flow, name);
    if (!info) return base::make_error(info.error());
    return std::unique_ptr<Endpoint>(std::make_unique<PulseEndpoint>(c_, flow, std::move(*info)));
  }

  base::Result<EndpointList> active_capture_endpoints() override {
    auto sources = query_sources(connection());
    if (!sources) return base::make_error(sources.error());
    EndpointList list;
    for (auto& d : *sources) {
      if (d.monitor) continue;
      list.items.emplace_back(
          std::unique_ptr<Endpoint>(std::make_unique<PulseEndpoint>(c_, Flow::capture, d)));
    }
    return list;
  }

 private:
  // The session's connection, made when it is first needed; one that was lost is replaced by a new one, as
  // the server may be back. The streams opened on the old one keep it until they are released, and fail.
  Connection& connection() {
    if (!c_ || c_->failure()) c_ = std::make_shared<Connection>();
    return *c_;
  }

  ConnectionHandle c_;
};

class PulseBackend final : public AudioBackend {
 public:
  // Each session has a connection of its own, as it stays on one thread and that thread runs its loop.
  std::unique_ptr<AudioSession> open_session() override { return std::make_unique<PulseSession>(); }
};

}  // namespace

AudioBackendHandle make_system_backend() { return std::make_shared<PulseBackend>(); }

}  // namespace quellary::platform::audio
