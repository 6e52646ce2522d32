/*
 * Plays an audio layer from memory. One shared World holds the devices, the defaults and the state
 * of the service; the test's calls change it, and sessions, endpoints and clients read it under
 * its single mutex. A session finds a device, the endpoint activates a client, and the client
 * serves scripted packets first, then a live signal worked out from the time since its start. The
 * clock is read before that mutex is taken and slept on without it, because a clock may run test
 * actions that call back into this World.
 */
#include "platform/audio/fake/fake_audio.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace quellary::platform::audio::fake {

// A device as the test described it, with what changes later. The World, endpoints and clients
// share it, so an unplugged device stays valid for those still holding it. `described` is not
// written after add(), which is why stop() can read the id without the lock.
struct FakeAudio::Device {
  FakeDevice described;
  Flow flow = Flow::capture;
  bool removed = false;
  bool held = false;
  bool reads_fail = false;
  std::deque<FakePacket> queued;
  DeviceStats stats;
};

struct FakeAudio::World {
  ClockHandle clock;
  std::mutex mutex;
  std::vector<std::shared_ptr<Device>> devices;  // in the order they were added
  std::optional<std::string> default_render;
  std::optional<std::string> default_capture;
  bool listing_fails = false;
  std::function<void(const std::string&)> stop_hook;
  // Raised by each stop of the service: a stream opened under an older value has lost its service.
  std::uint64_t service_run = 0;
  // Blocks sessions and activate() only. Open streams compare `service_run` instead, so clearing
  // this flag does not revive them.
  bool service_down = false;

  // Gives the first plugged-in device with this id, or null. Passing over removed ones lets a test
  // add the same id again, as if replugged. The caller holds the mutex.
  std::shared_ptr<Device> find(const std::string& id) {
    for (auto& d : devices)
      if (d->described.id == id && !d->removed) return d;
    return nullptr;
  }
};

namespace {

using World = FakeAudio::World;
using Device = FakeAudio::Device;

base::Error removed() { return base::make_error("the device has been removed (fake)"); }

base::Error step_failure(const char* step) { return base::make_error(std::string(step) + " refused (fake)"); }

base::Error service_gone() { return base::make_error("the audio service has stopped (fake)"); }

// One stream on a device. The start time and the live position are its own, but the queue belongs
// to the device: two streams share out the scripted packets, while each gets the live signal from
// its own start.
class FakeClient final : public AudioClient {
 public:
  FakeClient(std::shared_ptr<World> world, std::shared_ptr<Device> device, std::uint64_t service_run)
      : world_(std::move(world)), device_(std::move(device)), service_run_(service_run) {}

  bool service_lost() const override {
    std::lock_guard lock(world_->mutex);
    return lost();
  }

  // A live packet is handed over the moment its last frame has passed.
  Clock::duration latency() const override {
    std::lock_guard lock(world_->mutex);
    const auto& live = device_->described.live;
    if (!live) return Clock::duration::zero();
    // One period as time: 480 frames at 48000 Hz give 10 ms.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(live->period) / device_->described.format.sample_rate));
  }

  base::Result<MixFormat> mix_format() override {
    std::lock_guard lock(world_->mutex);
    // Removal is tested before the scripted failure, here and in the steps below, so an unplugged
    // device reports its removal whichever step it was set to fail at.
    if (device_->removed) return removed();
    if (device_->described.fails_at == SetupStep::mix_format) return step_failure("mix format");
    return device_->described.format;
  }
  base::Status initialize(bool loopback) override {
    std::lock_guard lock(world_->mutex);
    if (device_->removed) return removed();
    if (device_->described.fails_at == SetupStep::initialize) return step_failure("initialize");
    device_->stats.loopback = loopback;
    return {};
  }
  base::Status open_capture() override {
    std::lock_guard lock(world_->mutex);
    if (device_->removed) return removed();
    if (device_->described.fails_at == SetupStep::capture_client) return step_failure("capture client");
    return {};
  }
  base::Status start() override {
    auto now = world_->clock->now();
    std::lock_guard lock(world_->mutex);
    if (device_->removed) return removed();
    if (device_->described.fails_at == SetupStep::start) return step_failure("start");
    ++device_->stats.starts;
    // Frame 0 of the live signal falls here; before this is set no live frames are due.
    started_at_ = now;
    return {};
  }
  // Succeeds even on a removed device or a lost service, and counts every call.
  base::Status stop() override {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(world_->mutex);
      ++device_->stats.stops;
      // Copied under the lock and called after it is released: the hook may call FakeAudio's
      // methods, which take the same non-recursive mutex.
      hook = world_->stop_hook;
    }
    if (hook) hook(device_->described.id);
    return {};
  }

  base::Result<std::uint32_t> next_packet_size() override {
    auto now = world_->clock->now();
    std::lock_guard lock(world_->mutex);
    if (lost()) return service_gone();
    if (device_->removed) return removed();
    // A held device looks idle, not failed. Live frames go on accruing by the clock: 55 ms of
    // holding at 10 ms a period leaves five packets to read one after another.
    if (device_->held) return 0u;
    if (!device_->queued.empty()) return device_->queued.front().frames;
    return live_frames_waiting(now);
  }

  base::Result<PacketInfo> read_packet(std::span<std::byte> buffer) override {
    auto now = world_->clock->now();
    std::lock_guard lock(world_->mutex);
    if (lost()) return service_gone();
    if (device_->removed) return removed();
    const auto& format = device_->described.format;
    FakePacket packet;
    if (!device_->queued.empty()) {
      packet = std::move(device_->queued.front());
      device_->queued.pop_front();
    } else if (auto frames = live_frames_waiting(now); frames > 0) {
      packet = live_packet(frames);
    } else {
      return base::make_error("no packet is waiting (fake)");
    }
    // Tested after the packet was taken, so a refused read still uses it up, as does one too large
    // for the buffer.
    if (device_->reads_fail) return base::make_error("read refused (fake)");
    const std::size_t bytes = std::size_t{packet.frames} * format.block_align;
    if (bytes > buffer.size()) return base::make_error("the packet is larger than the buffer (fake)");
    if (packet.silent) return PacketInfo{packet.frames, true, {}};
    // Keeps the copy inside `samples` when a script lists fewer values than frames × channels.
    const std::size_t have = std::min(bytes, packet.samples.size() * sizeof(float));
    std::memcpy(buffer.data(), packet.samples.data(), have);
    return PacketInfo{packet.frames, false, buffer.first(bytes)};
  }

  // Sleeps on the world's clock until the live signal has its next packet ready, or for `most`.
  void wait_for_packet(Clock::duration most) override {
    // Nothing has to be fetched here, as live frames are computed from the clock when they are
    // asked for.
    if (most <= Clock::duration::zero()) return;
    auto wait = most;
    {
      auto now = world_->clock->now();
      std::lock_guard lock(world_->mutex);
      // Each of these already shows in next_packet_size, so sleeping would only delay the caller.
      if (lost() || device_->removed || !device_->queued.empty()) return;
      const auto& live = device_->described.live;
      // Without a running live signal, or while held, there is no moment to aim for and the whole
      // of `most` is slept.
      if (live && started_at_ && !device_->held) {
        if (live_frames_waiting(now) > 0) return;
        const double seconds = std::chrono::duration<double>(now - *started_at_).count();
        const double rate = device_->described.format.sample_rate;
        // Seconds until the next period is complete. With 960 frames delivered, a period of 480 at
        // 48000 Hz and 0.025 s gone, 1440 / 48000 - 0.025 leaves 0.005 s.
        const double due = static_cast<double>(delivered_ + live->period) / rate - seconds;
        const auto until = std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(due));
        // Rounding can make the due time zero or negative while the frame count is still short; at
        // least one tick is slept, since a sleep of zero would not move a FakeClock and the caller
        // would loop in place.
        wait = std::min(wait, std::max(until, Clock::duration(1)));
      }
    }
    world_->clock->sleep_for(wait);
  }

 private:
  // Stays true after the service is back: a client opened in run 0 is lost once the counter reads
  // 1. The caller holds the mutex.
  bool lost() const { return service_run_ != world_->service_run; }

  // Gives a full period or 0, never a part. At 0.03125 s and 48000 Hz, 1500 frames exist; with 960
  // delivered, 540 remain, so one period of 480 is ready. The caller holds the mutex.
  std::uint32_t live_frames_waiting(Clock::time_point now) const {
    const auto& live = device_->described.live;
    if (!live || !started_at_) return 0;
    const double seconds = std::chrono::duration<double>(now - *started_at_).count();
    const auto produced = static_cast<std::uint64_t>(seconds * device_->described.format.sample_rate);
    return produced - delivered_ >= live->period ? live->period : 0;
  }

  FakePacket live_packet(std::uint32_t frames) {
    const auto& live = *device_->described.live;
    const unsigned channels = device_->described.format.channels;
    // The `silent` function is tested first because calling an empty std::function throws. It is
    // asked once, with the packet's first frame.
    FakePacket packet{frames, live.silent && live.silent(delivered_), {}};
    if (!packet.silent) {
      packet.samples.reserve(std::size_t{frames} * channels);
      for (std::uint32_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) packet.samples.push_back(live.value(delivered_ + f, c));
    }
    // Silent packets advance the position too, so the signal after them keeps its place in time.
    delivered_ += frames;
    return packet;
  }

  std::shared_ptr<World> world_;
  std::shared_ptr<Device> device_;
  std::uint64_t service_run_;
  std::optional<Clock::time_point> started_at_;
  // Live frames read by this client. Queued packets are not counted, so they do not shift the live
  // signal.
  std::uint64_t delivered_ = 0;
};

// Holds the device itself, not its id, so the id and name stay readable after an unplug, while
// activate() then fails.
class FakeEndpoint final : public Endpoint {
 public:
  FakeEndpoint(std::shared_ptr<World> world, std::shared_ptr<Device> device)
      : world_(std::move(world)), device_(std::move(device)) {}

  base::Result<std::string> id() override {
    std::lock_guard lock(world_->mutex);
    if (device_->described.id_fails) return base::make_error("id unreadable (fake)");
    return device_->described.id;
  }
  base::Result<std::string> friendly_name() override {
    std::lock_guard lock(world_->mutex);
    if (device_->described.name_fails) return base::make_error("name unreadable (fake)");
    return device_->described.name;
  }
  base::Result<std::unique_ptr<AudioClient>> activate() override {
    std::lock_guard lock(world_->mutex);
    if (world_->service_down) return service_gone();
    if (device_->removed) return removed();
    if (device_->described.fails_at == SetupStep::activate) return step_failure("activate");
    ++device_->stats.activations;
    // The client keeps the service's current run, which lost() later compares.
    return std::unique_ptr<AudioClient>(std::make_unique<FakeClient>(world_, device_, world_->service_run));
  }

 private:
  std::shared_ptr<World> world_;
  std::shared_ptr<Device> device_;
};

// Looks at the service flag on each call, so a session opened before an outage works again
// afterwards without being reopened.
class FakeSession final : public AudioSession {
 public:
  explicit FakeSession(std::shared_ptr<World> world) : world_(std::move(world)) {}

  base::Result<std::unique_ptr<Endpoint>> default_endpoint(Flow flow) override {
    std::lock_guard lock(world_->mutex);
    if (world_->service_down) return service_gone();
    const auto& id = flow == Flow::render ? world_->default_render : world_->default_capture;
    auto device = id ? world_->find(*id) : nullptr;
    // The default is only a stored id: it may name a device not yet added, since removed, or of
    // the other flow, and all of these count as missing.
    if (!device || device->flow != flow) return base::make_error("no such device (fake)");
    return std::unique_ptr<Endpoint>(std::make_unique<FakeEndpoint>(world_, device));
  }

  base::Result<std::string> default_endpoint_id(Flow flow) override {
    std::lock_guard lock(world_->mutex);
    if (world_->service_down) return service_gone();
    const auto& id = flow == Flow::render ? world_->default_render : world_->default_capture;
    auto device = id ? world_->find(*id) : nullptr;
    if (!device || device->flow != flow) return base::make_error("no such device (fake)");
    // Fails just as the endpoint's own id() would, so both ways of asking agree.
    if (device->described.id_fails) return base::make_error("id unreadable (fake)");
    return device->described.id;
  }

  base::Result<EndpointList> active_capture_endpoints() override {
    std::lock_guard lock(world_->mutex);
    if (world_->service_down) return service_gone();
    if (world_->listing_fails) return base::make_error("the endpoint list is unavailable (fake)");
    EndpointList list;
    for (auto& d : world_->devices) {
      if (d->flow == Flow::capture && !d->removed)
        list.items.emplace_back(std::unique_ptr<Endpoint>(std::make_unique<FakeEndpoint>(world_, d)));
    }
    return list;
  }

 private:
  std::shared_ptr<World> world_;
};

}  // namespace

MixFormat FakeDevice::float_format(std::uint32_t rate, std::uint16_t channels) {
  MixFormat f;
  f.sample_rate = rate;
  f.channels = channels;
  // Four bytes for each float, so a stereo frame takes 8.
  f.block_align = static_cast<std::uint16_t>(channels * 4);
  f.sample_type = SampleType::float32;
  f.description = "float32le " + std::to_string(rate) + " Hz " + std::to_string(channels) + " ch (fake)";
  return f;
}

FakeAudio::FakeAudio(ClockHandle clock) : world_(std::make_shared<World>()) {
  world_->clock = std::move(clock);
}

// Ids are not checked for duplicates; where two plugged-in devices share one, find() gives the one
// added first.
void FakeAudio::add(Flow flow, FakeDevice device) {
  std::lock_guard lock(world_->mutex);
  auto d = std::make_shared<Device>();
  d->described = std::move(device);
  d->flow = flow;
  world_->devices.push_back(std::move(d));
}

void FakeAudio::remove(const std::string& id) {
  std::lock_guard lock(world_->mutex);
  // Marked, not erased, so that stats() can still count the device.
  for (auto& d : world_->devices)
    if (d->described.id == id) d->removed = true;
}

// The id is looked up only when a session asks, so the order of this call and add() does not
// matter. No value means no default.
void FakeAudio::set_default(Flow flow, std::optional<std::string> id) {
  std::lock_guard lock(world_->mutex);
  (flow == Flow::render ? world_->default_render : world_->default_capture) = std::move(id);
}

void FakeAudio::queue(const std::string& id, std::vector<FakePacket> packets) {
  std::lock_guard lock(world_->mutex);
  // An id that is unknown or unplugged is ignored without an error, here and in hold() and
  // fail_reads().
  if (auto d = world_->find(id))
    for (auto& p : packets) d->queued.push_back(std::move(p));
}

void FakeAudio::hold(const std::string& id, bool held) {
  std::lock_guard lock(world_->mutex);
  if (auto d = world_->find(id)) d->held = held;
}

void FakeAudio::fail_reads(const std::string& id, bool fail) {
  std::lock_guard lock(world_->mutex);
  if (auto d = world_->find(id)) d->reads_fail = fail;
}

void FakeAudio::fail_listing(bool fail) {
  std::lock_guard lock(world_->mutex);
  world_->listing_fails = fail;
}

void FakeAudio::stop_service() {
  std::lock_guard lock(world_->mutex);
  // The raised counter loses the streams already open; the flag below refuses new ones.
  ++world_->service_run;
  world_->service_down = true;
}

void FakeAudio::start_service() {
  std::lock_guard lock(world_->mutex);
  // The counter stays raised, so only streams activated from now on work.
  world_->service_down = false;
}

// Replaces the earlier hook; an empty function removes it.
void FakeAudio::on_stop(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(world_->mutex);
  world_->stop_hook = std::move(hook);
}

DeviceStats FakeAudio::stats(const std::string& id) {
  std::lock_guard lock(world_->mutex);
  DeviceStats total;
  // Adds up all devices that have had this id, removed ones included: one start before an unplug
  // and two after adding it again give 3. An unknown id gives zeros.
  for (auto& d : world_->devices) {
    if (d->described.id != id) continue;
    total.activations += d->stats.activations;
    total.starts += d->stats.starts;
    total.stops += d->stats.stops;
    total.loopback = total.loopback || d->stats.loopback;
  }
  return total;
}

std::unique_ptr<AudioSession> FakeAudio::open_session() { return std::make_unique<FakeSession>(world_); }

}  // namespace quellary::platform::audio::fake
