#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pulse_support.h"

// The sound server that with_pulse.sh started, which these tests hold up, let go and restart, and a
// recorder of the server's own (parec) to compare a capture with.
namespace quellary::testing {

// A program started with its output to a file (or nowhere), ended and reaped by the test.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { end(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends the signal and waits for the program to end.
  void end(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class SoundServer {
 public:
  // The server's process id, as it wrote it into its runtime folder.
  static pid_t pid() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    pid_t pid = 0;
    if (runtime) std::ifstream(std::filesystem::path(runtime) / "pulse" / "pid") >> pid;
    return pid;
  }
  // Whether the server answers, with the whole configuration loaded (its last line sets the default source).
  static bool ready() {
    auto info = platform::run_to_completion({"pactl", {"info"}});
    return info && info->succeeded() && info->out.find("Default Source: testmic") != std::string::npos;
  }

  // Holds the server up, as a stopped or stuck process, and lets it go again.
  void hold() { ASSERT_EQ(::kill(pid(), SIGSTOP), 0) << "no sound server to hold up"; }
  void release() { ::kill(pid(), SIGCONT); }

  // Kills the server and starts one of the same configuration in its place, as an update restarts it. The
  // new one outlives the test, for the tests after it; with_pulse.sh ends it.
  void restart() {
    const pid_t old = pid();
    ASSERT_GT(old, 0);
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    if (old == started_pid_) {
      int status = 0;
      (void)::waitpid(old, &status, 0);
    }
    ASSERT_TRUE(within(5s, [&] { return ::kill(old, 0) != 0 || pid() != old; }));
    const char* config = std::getenv("QUELLARY_PULSE_CONFIG");
    ASSERT_NE(config, nullptr) << "run under with_pulse.sh";
    std::vector<std::string> args{"pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1"};
    if (const char* log = std::getenv("QUELLARY_PULSE_LOG"))
      args.push_back(std::string("--log-target=file:") + log);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "pulseaudio could not be started";
    started_pid_ = pid;
    ASSERT_TRUE(within(10s, ready)) << "the new sound server does not answer";
  }

 private:
  pid_t started_pid_ = -1;
};

}  // namespace quellary::testing
