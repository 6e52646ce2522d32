#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellary::platform {

// What a second start hands to the running instance.
struct HandOver {
  std::string cwd;
  std::vector<std::string> args;  // the program path first, as the system gave it

  bool operator==(const HandOver&) const = default;
};

// The hand-over as bytes on the socket: each text as a 4-byte little-endian length followed by its bytes, the
// working folder first, after a 4-byte count of the arguments. Any byte may occur in a text.
std::string encode_hand_over(const HandOver& hand_over);
std::optional<HandOver> decode_hand_over(std::string_view bytes);

// One message on the socket: the encoded hand-over's length (4 bytes, little-endian), then the encoded
// hand-over.
std::string frame_hand_over(const HandOver& hand_over);

// Reads one framed hand-over from bytes that arrive in pieces of any size. A frame that announces more than
// `max_bytes`, one whose content is no hand-over, and bytes after a whole frame make it broken.
class HandOverFrameReader {
 public:
  enum class State { incomplete, complete, broken };

  explicit HandOverFrameReader(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  State add(std::string_view bytes);
  State state() const { return state_; }
  // The hand-over once the frame is complete.
  const std::optional<HandOver>& hand_over() const { return hand_over_; }

 private:
  std::size_t max_bytes_;
  std::string buffer_;
  State state_ = State::incomplete;
  std::optional<HandOver> hand_over_;
};

// Called on the listening thread for each hand-over. The second start is acknowledged when it returns true:
// the hand-over was handled. An instance that is ending says false, and the second start is told so, so that
// it may take the instance's place once it has gone.
using HandOverReceiver = std::function<bool(HandOver)>;

// The first instance's hold on the user's session: the lock file (identifier + "-sim") and the socket
// (identifier + "-sic") in `dir`, and the thread that listens on it. Only connections from the same user are
// heard. Each connection has its own deadline from the moment it is accepted, and the thread waits on all of
// them at once, so a client that stays silent or sends slowly delays no other. A message that has come is
// always read: when connections take every place the thread has, one that has said nothing makes room.
// Letting go of it stops the thread, removes the socket and releases the lock.
class InstanceGuard {
 public:
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  struct Impl;
  explicit InstanceGuard(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

struct InstanceClaim {
  std::unique_ptr<InstanceGuard> guard;  // this process is the first instance
  bool another_runs = false;             // the lock is held by a running instance
};

// Takes the instance lock. When it is free, starts listening and returns the guard; when another instance
// holds it, says so. With neither (the folder is unusable), the program runs unguarded.
InstanceClaim claim_instance(const std::filesystem::path& dir, std::string_view identifier,
                             HandOverReceiver receiver);

enum class HandOverOutcome {
  handled,      // the running instance acknowledged it
  declined,     // the running instance is ending and did not take it
  unreachable,  // nothing listens (yet), or the connection ended without an answer
  timed_out,    // no answer within the patience
};

// Sends the hand-over to the running instance and waits for its answer. `patience` bounds the whole exchange,
// the connection included: its time-outs are set before connecting, since a listener whose queue is full
// holds a connecting client.
HandOverOutcome hand_over_to_running_instance(const std::filesystem::path& dir, std::string_view identifier,
                                              const HandOver& hand_over, std::chrono::milliseconds patience);

}  // namespace quellary::platform
