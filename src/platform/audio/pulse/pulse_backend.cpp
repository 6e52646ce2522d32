// The audio layer on PulseAudio (and on PipeWire's Pulse server): capture endpoints are the sources that do
// not monitor a sink; the system audio is the monitor of the default sink.
//
// All captures of the process share one connection, so one event thread reads every stream (the system audio
// and the microphone mixed into it arrive on the same loop). A stream's read callback wakes the capture that
// waits for it, and the server's change events keep the default devices known without asking for them.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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

// One connection to the server with its own event thread. Every call into libpulse holds the thread's lock.
class Connection {
 public:
  Connection() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
      error_ = "cannot create the PulseAudio event loop";
      return;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Quellary");
    if (!context_) {
      error_ = "cannot create the PulseAudio context";
      return;
    }
    pa_context_set_state_callback(context_, &Connection::on_context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error_ = pa_strerror(pa_context_errno(context_));
      return;
    }
    Lock lock(*this);
    if (pa_threaded_mainloop_start(loop_) < 0) {
      error_ = "cannot start the PulseAudio event loop";
      return;
    }
    running_ = true;
    for (;;) {
      auto state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) {
        error_ =
            std::string("cannot connect to the sound server: ") + pa_strerror(pa_context_errno(context_));
        return;
      }
      pa_threaded_mainloop_wait(loop_);
    }
    // The defaults as the server has them now, then each change the server announces.
    pa_context_set_subscribe_callback(context_, &Connection::on_server_event, this);
    if (auto* op = pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
      pa_operation_unref(op);
    wait(pa_context_get_server_info(context_, &Connection::on_server_info, this));
  }

  ~Connection() {
    if (context_) {
      if (running_) pa_threaded_mainloop_lock(loop_);
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      if (running_) pa_threaded_mainloop_unlock(loop_);
    }
    if (loop_) {
      if (running_) pa_threaded_mainloop_stop(loop_);
      pa_threaded_mainloop_free(loop_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  class Lock {
   public:
    explicit Lock(Connection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // The connection's failure, or none while it is usable. Lock held.
  std::optional<std::string> failure() const {
    if (error_) return error_;
    if (pa_context_get_state(context_) != PA_CONTEXT_READY)
      return std::string("the sound server connection is lost: ") + pa_strerror(pa_context_errno(context_));
    return std::nullopt;
  }
  std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }

  // Waits, lock held, until the operation is done.
  bool wait(pa_operation* op) {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
  }
  void wait_for_event() { pa_threaded_mainloop_wait(loop_); }
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }

  pa_context* context() const { return context_; }

  // The default devices as the server last announced them; none before the first answer. Lock held.
  const std::optional<ServerDefaults>& known_defaults() const { return defaults_; }

 private:
  static void on_context_state(pa_context*, void* self) { static_cast<Connection*>(self)->signal(); }
  static void on_server_event(pa_context* c, pa_subscription_event_type_t type, uint32_t, void* self) {
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
    // On the event thread, which must not wait: the answer arrives in its own callback.
    if (auto* op = pa_context_get_server_info(c, &Connection::on_server_info, self)) pa_operation_unref(op);
  }
  static void on_server_info(pa_context*, const pa_server_info* i, void* self) {
    auto* connection = static_cast<Connection*>(self);
    if (i) connection->defaults_ = defaults_of(i);
    connection->signal();
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool running_ = false;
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
  Connection* connection;
  std::vector<DeviceInfo> found;
};

void on_source(pa_context*, const pa_source_info* i, int eol, void* data) {
  auto* q = static_cast<ListQuery*>(data);
  if (eol == 0 && i) {
    auto d = device_info(i);
    d.monitor = i->monitor_of_sink != PA_INVALID_INDEX;
    q->found.push_back(std::move(d));
  }
  q->connection->signal();
}

void on_sink(pa_context*, const pa_sink_info* i, int eol, void* data) {
  auto* q = static_cast<ListQuery*>(data);
  if (eol == 0 && i) {
    auto d = device_info(i);
    d.monitor_source = i->monitor_source_name ? i->monitor_source_name : "";
    q->found.push_back(std::move(d));
  }
  q->connection->signal();
}

struct ServerQuery {
  Connection* connection;
  std::optional<ServerDefaults> defaults;
};

void on_server(pa_context*, const pa_server_info* i, void* data) {
  auto* q = static_cast<ServerQuery*>(data);
  if (i) q->defaults = defaults_of(i);
  q->connection->signal();
}

// Lock held for all of these.
base::Result<ServerDefaults> query_defaults(Connection& c) {
  if (auto f = c.failure()) return base::make_error(*f);
  ServerQuery q{&c, std::nullopt};
  if (!c.wait(pa_context_get_server_info(c.context(), on_server, &q)) || !q.defaults)
    return base::make_error(c.last_error());
  return *q.defaults;
}

base::Result<DeviceInfo> query_device(Connection& c, Flow flow, const std::string& name) {
  if (auto f = c.failure()) return base::make_error(*f);
  ListQuery q{&c, {}};
  auto* op = flow == Flow::render
                 ? pa_context_get_sink_info_by_name(c.context(), name.c_str(), on_sink, &q)
                 : pa_context_get_source_info_by_name(c.context(), name.c_str(), on_source, &q);
  if (!c.wait(op) || q.found.empty()) return base::make_error("no such device: " + name);
  return q.found.front();
}

base::Result<std::vector<DeviceInfo>> query_sources(Connection& c) {
  if (auto f = c.failure()) return base::make_error(*f);
  ListQuery q{&c, {}};
  if (!c.wait(pa_context_get_source_info_list(c.context(), on_source, &q)))
    return base::make_error(c.last_error());
  return q.found;
}

std::string describe(const DeviceInfo& d) {
  char format_text[PA_SAMPLE_SPEC_SNPRINT_MAX];
  char map[PA_CHANNEL_MAP_SNPRINT_MAX];
  pa_sample_spec_snprint(format_text, sizeof format_text, &d.format);
  pa_channel_map_snprint(map, sizeof map, &d.map);
  return "float32le " + std::to_string(d.format.rate) + " Hz " + std::to_string(d.format.channels) +
         " ch, interleaved (device " + format_text + ", channels " + map + ")";
}

class PulseClient final : public AudioClient {
 public:
  PulseClient(ConnectionHandle c, Flow flow, std::string device, std::string source)
      : c_(std::move(c)), flow_(flow), device_(std::move(device)), source_(std::move(source)) {}

  ~PulseClient() override {
    if (!stream_) return;
    Connection::Lock lock(*c_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  base::Result<MixFormat> mix_format() override {
    Connection::Lock lock(*c_);
    auto info = query_device(*c_, flow_, device_);
    if (!info) return base::make_error(info.error());
    spec_ = pa_sample_spec{PA_SAMPLE_FLOAT32LE, info->format.rate, info->format.channels};
    MixFormat f;
    f.sample_rate = spec_.rate;
    f.channels = spec_.channels;
    f.block_align = static_cast<std::uint16_t>(spec_.channels * sizeof(float));
    f.sample_type = SampleType::float32;
    f.description = describe(*info);
    return f;
  }

  base::Status initialize(bool) override {
    Connection::Lock lock(*c_);
    if (auto f = c_->failure()) return base::make_error(*f);
    if (!pa_sample_spec_valid(&spec_)) return base::make_error("the device format is not known yet");
    stream_ = pa_stream_new(c_->context(), "Quellary capture", &spec_, nullptr);
    if (!stream_) return base::make_error(c_->last_error());
    pa_stream_set_state_callback(stream_, &PulseClient::on_state, this);
    pa_stream_set_read_callback(stream_, &PulseClient::on_readable, this);
    return {};
  }

  base::Status open_capture() override {
    Connection::Lock lock(*c_);
    if (!stream_) return base::make_error("the stream is not initialised");
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(pa_usec_to_bytes(1000000, &spec_));  // one second
    // Fragments as large as the captures' timing allows: well inside the system capture's 200 ms lag
    // allowance and the mix queue's 200 ms, so that neither the silence fill nor the queue's bound mistakes
    // a fragment still on its way for a gap.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec_));
    frame_bytes_ = pa_frame_size(&spec_);
    max_bytes_ = attr.maxlength;
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // A stream that may not move fails when its device goes away, which the captures see as a device error.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED |
                                                      PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source_.c_str(), &attr, flags) < 0)
      return base::make_error(c_->last_error());
    for (;;) {
      auto state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return {};
      if (!PA_STREAM_IS_GOOD(state)) return base::make_error(c_->last_error());
      c_->wait_for_event();
    }
  }

  base::Status start() override { return cork(false); }
  base::Status stop() override { return cork(true); }

  // The packet is whatever the event thread has taken from the stream since the last read.
  base::Result<std::uint32_t> next_packet_size() override {
    std::lock_guard lock(data_mutex_);
    if (failure_) return base::make_error(*failure_);
    return static_cast<std::uint32_t>(pending_.size() / frame_bytes_);
  }

  base::Result<PacketInfo> read_packet(std::span<std::byte> buffer) override {
    std::lock_guard lock(data_mutex_);
    if (failure_) return base::make_error(*failure_);
    const std::size_t whole = pending_.size() / frame_bytes_ * frame_bytes_;
    if (whole == 0) return base::make_error("no packet is waiting");
    if (whole > buffer.size()) {
      pending_.clear();
      return base::make_error("the packet is larger than the buffer");
    }
    std::memcpy(buffer.data(), pending_.data(), whole);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    return PacketInfo{static_cast<std::uint32_t>(whole / frame_bytes_), false};
  }

  void wait_for_packet(Clock::duration most) override {
    std::unique_lock lock(data_mutex_);
    wake_.wait_for(lock, most, [&] { return woken_; });
    woken_ = false;
  }

 private:
  static constexpr pa_usec_t kFragmentUsec = 50000;

  // On the event thread, lock held. The data is taken from the stream here, so the capture never calls into
  // the sound library for its packets (each such call from another thread would wake the event thread as
  // well). The capture takes them at its own pace and is woken early only when they pile up towards the
  // stream's buffer, or when the stream fails.
  static void on_readable(pa_stream* s, std::size_t, void* self) {
    auto* client = static_cast<PulseClient*>(self);
    bool wake = false;
    {
      std::lock_guard lock(client->data_mutex_);
      while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
        const auto* from = static_cast<const std::byte*>(data);
        // A hole is time the server has no data for, not a packet that the device marked silent (which the
        // microphone capture drops): it is delivered as zeros, so that what follows keeps its place in time.
        if (from) {
          client->pending_.insert(client->pending_.end(), from, from + bytes);
        } else {
          client->pending_.insert(client->pending_.end(), bytes, std::byte{0});
        }
        pa_stream_drop(s);
      }
      // Never more than the stream's own buffer: the oldest whole frames give way, as they would there.
      if (client->pending_.size() > client->max_bytes_) {
        const auto over = (client->pending_.size() - client->max_bytes_ + client->frame_bytes_ - 1) /
                          client->frame_bytes_ * client->frame_bytes_;
        client->pending_.erase(client->pending_.begin(),
                               client->pending_.begin() + static_cast<std::ptrdiff_t>(over));
      }
      wake = client->pending_.size() >= client->max_bytes_ / 2;
      if (wake) client->woken_ = true;
    }
    if (wake) client->wake_.notify_one();
  }
  static void on_state(pa_stream* s, void* self) {
    auto* client = static_cast<PulseClient*>(self);
    client->c_->signal();
    const auto state = pa_stream_get_state(s);
    if (PA_STREAM_IS_GOOD(state)) return;
    {
      std::lock_guard lock(client->data_mutex_);
      if (!client->failure_)
        client->failure_ =
            std::string("the stream has ended: ") + pa_strerror(pa_context_errno(pa_stream_get_context(s)));
      client->woken_ = true;
    }
    client->wake_.notify_one();
  }

  std::optional<std::string> stream_failure() {
    if (auto f = c_->failure()) return f;
    if (!stream_) return std::string("the stream is not open");
    if (pa_stream_get_state(stream_) != PA_STREAM_READY)
      return std::string("the stream has ended: ") + c_->last_error();
    return std::nullopt;
  }

  base::Status cork(bool pause) {
    Connection::Lock lock(*c_);
    if (auto failed = stream_failure()) return base::make_error(*failed);
    if (!c_->wait(pa_stream_cork(stream_, pause ? 1 : 0, &PulseClient::on_done, c_.get())))
      return base::make_error(c_->last_error());
    return {};
  }
  static void on_done(pa_stream*, int, void* connection) { static_cast<Connection*>(connection)->signal(); }

  ConnectionHandle c_;
  Flow flow_;
  std::string device_;  // the sink or source whose format is reported
  std::string source_;  // what is recorded: the source itself, or a sink's monitor
  pa_sample_spec spec_{PA_SAMPLE_INVALID, 0, 0};
  pa_stream* stream_ = nullptr;
  // What the event thread has taken from the stream, its failure, and the capture's wake-up, under one lock.
  std::mutex data_mutex_;
  std::vector<std::byte> pending_;
  std::optional<std::string> failure_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::size_t frame_bytes_ = 1;
  std::size_t max_bytes_ = 0;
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
    {
      Connection::Lock lock(*c_);
      if (auto f = c_->failure()) return base::make_error(*f);
    }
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
  explicit PulseSession(ConnectionHandle c) : c_(std::move(c)) {}

  base::Result<std::string> default_endpoint_id(Flow flow) override {
    Connection::Lock lock(*c_);
    if (auto f = c_->failure()) return base::make_error(*f);
    const auto& known = c_->known_defaults();
    if (!known) return base::make_error("the sound server has not named its default devices");
    const auto& name = flow == Flow::render ? known->sink : known->source;
    if (name.empty()) return base::make_error("the sound server has no default device");
    return name;
  }

  base::Result<std::unique_ptr<Endpoint>> default_endpoint(Flow flow) override {
    Connection::Lock lock(*c_);
    auto defaults = query_defaults(*c_);
    if (!defaults) return base::make_error(defaults.error());
    const auto& name = flow == Flow::render ? defaults->sink : defaults->source;
    if (name.empty()) return base::make_error("the sound server has no default device");
    auto info = query_device(*c_, flow, name);
    if (!info) return base::make_error(info.error());
    return std::unique_ptr<Endpoint>(std::make_unique<PulseEndpoint>(c_, flow, std::move(*info)));
  }

  base::Result<EndpointList> active_capture_endpoints() override {
    Connection::Lock lock(*c_);
    auto sources = query_sources(*c_);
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
  ConnectionHandle c_;
};

class PulseBackend final : public AudioBackend {
 public:
  // The connection that the running captures share, or a new one when none runs or it was lost.
  std::unique_ptr<AudioSession> open_session() override {
    std::lock_guard lock(mutex_);
    auto connection = shared_.lock();
    if (connection) {
      Connection::Lock held(*connection);
      if (connection->failure()) connection.reset();
    }
    if (!connection) {
      connection = std::make_shared<Connection>();
      shared_ = connection;
    }
    return std::make_unique<PulseSession>(std::move(connection));
  }

 private:
  std::mutex mutex_;
  std::weak_ptr<Connection> shared_;
};

}  // namespace

AudioBackendHandle make_system_backend() { return std::make_shared<PulseBackend>(); }

}  // namespace quellary::platform::audio
