#pragma once

#include <chrono>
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

// Called on the listening thread for each hand-over. The second start is acknowledged when it returns true:
// the hand-over was handled (an instance that is ending says false, and the second start carries on).
using HandOverReceiver = std::function<bool(HandOver)>;

// The first instance's hold on the user's session: the lock file (identifier + "-sim") and the socket
// (identifier + "-sic") in `dir`, and the thread that listens on it. Only connections from the same user are
// heard. Letting go of it stops the thread, removes the socket and releases the lock.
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

// Sends the hand-over to the running instance and waits up to `patience` for its acknowledgement. False when
// no instance listens or none answered.
bool hand_over_to_running_instance(const std::filesystem::path& dir, std::string_view identifier,
                                   const HandOver& hand_over, std::chrono::milliseconds patience);

}  // namespace quellary::platform
