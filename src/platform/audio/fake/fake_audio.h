#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/clock.h"

// A scripted audio layer for the tests: endpoints, formats, packets, silent packets, failures, unplugging and
// changes of the default devices, with live audio that arrives as a Clock advances.
namespace quellary::platform::audio::fake {

struct FakePacket {
  std::uint32_t frames = 0;
  bool silent = false;
  std::vector<float> samples;  // frames × channels, interleaved; ignored for a silent packet
};

// Audio that a device produces on its own while time passes: `period` frames at a time, at its rate.
struct LiveSignal {
  std::function<float(std::uint64_t frame, unsigned channel)> value;
  std::uint32_t period = 480;
  std::function<bool(std::uint64_t frame)> silent;  // marks whole packets by their first frame; may be empty
};

enum class SetupStep { none, activate, mix_format, initialize, capture_client, start };

struct FakeDevice {
  std::string id;
  std::string name;
  MixFormat format = float_format(48000, 2);
  bool id_fails = false;
  bool name_fails = false;
  SetupStep fails_at = SetupStep::none;
  std::optional<LiveSignal> live;

  static MixFormat float_format(std::uint32_t rate, std::uint16_t channels);
};

// What the test reads back about one device.
struct DeviceStats {
  int activations = 0;
  int starts = 0;
  int stops = 0;
  bool loopback = false;
};

class FakeAudio final : public AudioBackend {
 public:
  explicit FakeAudio(ClockHandle clock);

  void add(Flow flow, FakeDevice device);
  // Unplugs the device: it leaves the lists and the streams opened on it fail from now on.
  void remove(const std::string& id);
  void set_default(Flow flow, std::optional<std::string> id);
  // Packets for the device, delivered before its live signal to whichever of its streams reads next.
  void queue(const std::string& id, std::vector<FakePacket> packets);
  // A held-up server: the device's live signal goes on, but nothing of it is delivered until it is let go,
  // and then all of it at once.
  void hold(const std::string& id, bool held);
  // Packet sizes keep coming, but reading them fails.
  void fail_reads(const std::string& id, bool fail);
  void fail_listing(bool fail);
  // The audio service goes away: every stream opened so far is lost for good, and every call of a session
  // fails until the service is back. Devices, defaults and scripted packets stay as they are.
  void stop_service();
  void start_service();
  // Called inside every stop of a stream on the device, before the stop returns.
  void on_stop(std::function<void(const std::string& id)> hook);

  DeviceStats stats(const std::string& id);
  std::unique_ptr<AudioSession> open_session() override;

  struct Device;
  struct World;

 private:
  std::shared_ptr<World> world_;
};

}  // namespace quellary::platform::audio::fake
