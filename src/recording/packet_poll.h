#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace quellary::recording {

// The log texts of one capture's packet failures; the audio layer's description follows each.
struct PacketTexts {
  const char* size_error;
  const char* read_error;
};

inline constexpr PacketTexts kCapturePacketTexts{"Error getting packet size: ",
                                                 "Failed to read from device: "};
inline constexpr PacketTexts kMixPacketTexts{"[SystemMic] packet size error: ", "[SystemMic] read error: "};

enum class PollResult { none, packet, size_failed, read_failed };

struct PolledPacket {
  PollResult result = PollResult::none;
  platform::audio::PacketInfo packet;
};

// Asks for the next packet and reads it into `buffer`, which grows to fit it and never shrinks. Failures are
// printed to standard error with the given texts.
PolledPacket poll_packet(platform::audio::AudioClient& client, std::vector<std::byte>& buffer,
                         std::uint32_t bytes_per_frame, const PacketTexts& texts);

}  // namespace quellary::recording
