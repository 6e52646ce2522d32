/*
 * Takes at most one packet from an audio client per call, asking its size first so that the
 * caller's buffer is large enough before the read.
 */
#include "recording/packet_poll.h"

#include <string>

#include "recording/capture_log.h"

namespace quellary::recording {

PolledPacket poll_packet(platform::audio::AudioClient& client, std::vector<std::byte>& buffer,
                         std::uint32_t bytes_per_frame, const PacketTexts& texts) {
  auto frames = client.next_packet_size();
  if (!frames) {
    log_error_line(texts.size_error + frames.error());
    return {PollResult::size_failed, {}};
  }
  if (*frames == 0) return {PollResult::none, {}};
  // Widened before the multiplication, so that the product is not computed in 32 bits where size_t
  // is wider.
  const std::size_t bytes = std::size_t{*frames} * bytes_per_frame;
  if (buffer.size() < bytes) buffer.resize(bytes);
  auto packet = client.read_packet(buffer);
  if (!packet) {
    log_error_line(texts.read_error + packet.error());
    return {PollResult::read_failed, {}};
  }
  return {PollResult::packet, *packet};
}

}  // namespace quellary::recording
