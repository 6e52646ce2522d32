// What a client of the single-instance socket sends, in pieces: the first byte sets the piece size.
#include <algorithm>

#include "fuzz_input.h"
#include "platform/os/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::max<std::size_t>(1, data[0]);
  const auto bytes = quellary::fuzz::as_text(data + 1, size - 1);
  using State = quellary::platform::HandOverFrameReader::State;
  quellary::platform::HandOverFrameReader reader(64 * 1024);
  State state = State::incomplete;
  for (std::size_t at = 0; at < bytes.size(); at += piece) state = reader.add(bytes.substr(at, piece));

  // The pieces make no difference: the whole input at once reads the same.
  quellary::platform::HandOverFrameReader whole(64 * 1024);
  quellary::fuzz::require(whole.add(bytes) == state || bytes.empty());
  if (state == State::complete) {
    const auto& hand_over = *reader.hand_over();
    quellary::fuzz::require(quellary::platform::frame_hand_over(hand_over) == bytes);
  }
  if (auto decoded = quellary::platform::decode_hand_over(bytes)) {
    quellary::fuzz::require(quellary::platform::encode_hand_over(*decoded) == bytes);
  }
  return 0;
}
