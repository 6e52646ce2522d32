#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/audio/clock.h"

// Shared-mode audio capture: what the recording engine asks of the operating system's audio layer. A capture
// reads its packets when they arrive: it waits for the next one rather than asking again and again.
// Every failure carries the layer's own description of what went wrong; callers put their fixed text before
// it.
namespace quellary::platform::audio {

enum class Flow { render, capture };

enum class SampleType { float32, int16, int24, int32, other };

// The device's shared-mode format. The captures read interleaved little-endian 32-bit floats, so a format of
// any other kind is refused at set-up.
struct MixFormat {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t block_align = 0;  // bytes per frame
  SampleType sample_type = SampleType::other;
  std::string description;  // every field, for the log
};

struct PacketInfo {
  std::uint32_t frames = 0;
  bool silent = false;  // the data is silence and was not copied
  // The packet's frames: in the caller's buffer, or in the layer's own memory, where they stay until the next
  // call on the client. Empty for a silent packet.
  std::span<const std::byte> data;
};

// One opened stream on an endpoint. The steps run in their fixed order: mix_format, initialize,
// open_capture, start; then the packet calls; stop at the end. Releasing the object does not stop the stream
// (the owner does that first where it must).
class AudioClient {
 public:
  virtual ~AudioClient() = default;
  virtual base::Result<MixFormat> mix_format() = 0;
  // Shared mode, with ten seconds of buffer, so that what a held-up audio service delivers late all at once
  // is kept; loopback captures what a render endpoint plays.
  virtual base::Status initialize(bool loopback) = 0;
  virtual base::Status open_capture() = 0;
  virtual base::Status start() = 0;
  virtual base::Status stop() = 0;
  // Frames in the next waiting packet; 0 when none waits. A removed device shows as an error here.
  virtual base::Result<std::uint32_t> next_packet_size() = 0;
  // Gives the next packet (frames × bytes per frame): copied into `buffer`, or, where the layer holds it
  // whole in memory of its own, in place, so that the caller reads it without a copy. A packet larger than
  // the buffer is released and reported as a failure.
  virtual base::Result<PacketInfo> read_packet(std::span<std::byte> buffer) = 0;
  // Waits until a packet may be waiting, the stream has failed, or `most` has passed on the capture's clock,
  // whichever comes first. It may return early; the caller asks for the packet size afterwards. With `most`
  // zero it does not wait, but what has reached the layer meanwhile is then waiting.
  virtual void wait_for_packet(Clock::duration most) = 0;
  // True once the audio service that the stream was opened on is gone (it stopped answering, or ended and
  // may have started again): the stream will never deliver again, and a new one must be opened through the
  // session, which connects to the service anew. A removed device is not this.
  virtual bool service_lost() const = 0;
  // How long after its capture a frame can be read at the latest while the stream runs as it should: the
  // device's own latency and the packet it is still filling. Zero before the stream is started.
  virtual Clock::duration latency() const = 0;
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual base::Result<std::string> id() = 0;
  virtual base::Result<std::string> friendly_name() = 0;
  virtual base::Result<std::unique_ptr<AudioClient>> activate() = 0;
};

// The active capture endpoints in the system's order. An item that cannot be fetched is an error in its slot;
// `count_failed` says the list exists but its length could not be read.
struct EndpointList {
  std::vector<base::Result<std::unique_ptr<Endpoint>>> items;
  bool count_failed = false;
};

// The audio layer as one thread sees it. Every object it hands out stays on the thread that opened the
// session. No call waits for the audio service without end: one that does not answer within a few seconds
// fails.
class AudioSession {
 public:
  virtual ~AudioSession() = default;
  virtual base::Result<std::unique_ptr<Endpoint>> default_endpoint(Flow flow) = 0;
  virtual base::Result<EndpointList> active_capture_endpoints() = 0;
  // The id of the default endpoint, as its endpoint's id() would give it. Cheap enough to ask every second:
  // the layer learns of changes from the system rather than asking it at each call.
  virtual base::Result<std::string> default_endpoint_id(Flow flow) = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Opens the calling thread's session. It never fails: a session whose connection failed answers the calls
  // with that failure, and tries to connect again when it is next asked for a device.
  virtual std::unique_ptr<AudioSession> open_session() = 0;
};

using AudioBackendHandle = std::shared_ptr<AudioBackend>;

}  // namespace quellary::platform::audio
