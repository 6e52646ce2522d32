/*
 * Turns a hand-over into length-prefixed bytes and back. The sender frames the encoded message;
 * the receiver feeds arriving pieces to the reader, which gathers them until the announced length
 * is there and then decodes. The take helpers consume from the front of the caller's view, and a
 * failed take rejects the whole message.
 */
#include "platform/os/single_instance.h"

#include <cstdint>

namespace quellary::platform {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  // Lowest byte first: 300 becomes 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool take_u32(std::string_view& in, std::uint32_t& value) {
  if (in.size() < 4) return false;
  value = 0;
  // Going through unsigned char keeps a byte such as 0x80 from being sign-extended over the higher
  // bits.
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

bool take_text(std::string_view& in, std::string& text) {
  std::uint32_t size = 0;
  if (!take_u32(in, size) || in.size() < size) return false;
  text.assign(in.substr(0, size));
  in.remove_prefix(size);
  return true;
}

}  // namespace

std::string encode_hand_over(const HandOver& hand_over) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(hand_over.args.size()));
  put_text(out, hand_over.cwd);
  for (const auto& arg : hand_over.args) put_text(out, arg);
  return out;
}

std::optional<HandOver> decode_hand_over(std::string_view bytes) {
  HandOver out;
  std::uint32_t count = 0;
  if (!take_u32(bytes, count) || !take_text(bytes, out.cwd)) return std::nullopt;
  // Each argument takes at least its length: a count beyond what is left is a broken message.
  if (count > bytes.size() / 4) return std::nullopt;
  out.args.resize(count);
  for (auto& arg : out.args) {
    if (!take_text(bytes, arg)) return std::nullopt;
  }
  if (!bytes.empty()) return std::nullopt;
  return out;
}

std::string frame_hand_over(const HandOver& hand_over) {
  const std::string body = encode_hand_over(hand_over);
  std::string out;
  // For the folder "/a" and one argument "x" the body is 4 + 6 + 5 = 15 bytes, so the frame has
  // 19.
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

HandOverFrameReader::State HandOverFrameReader::add(std::string_view bytes) {
  if (bytes.empty() || state_ == State::broken) return state_;
  // Bytes after a whole frame, or more than any frame may hold: not a message of this program.
  if (state_ == State::complete || bytes.size() > 4 + max_bytes_ - buffer_.size()) {
    // Late bytes withdraw even a hand-over that was already complete.
    hand_over_.reset();
    buffer_.clear();
    return state_ = State::broken;
  }
  // The check above keeps the buffer within 4 + max_bytes_, so its subtraction does not wrap on
  // the next call.
  buffer_.append(bytes);
  if (buffer_.size() < 4) return state_;
  std::string_view body(buffer_);
  std::uint32_t size = 0;
  take_u32(body, size);
  if (size > max_bytes_ || body.size() > size) return state_ = State::broken;
  if (body.size() < size) return state_;
  // body views buffer_, so decoding, which copies the texts out, has to come before the clear.
  hand_over_ = decode_hand_over(body);
  buffer_.clear();
  return state_ = hand_over_ ? State::complete : State::broken;
}

}  // namespace quellary::platform
