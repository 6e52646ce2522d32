#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/os/linux/unique_fd.h"
#include "platform/os/os_error.h"
#include "platform/os/process.h"

extern char** environ;

namespace quellary::platform {
namespace {

bool is_executable_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

struct Pipe {
  UniqueFd read, write;
};

base::Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return base::make_error(last_os_error_text());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Resolves the program and builds argv; the strings live in `storage`.
base::Result<std::vector<char*>> prepare(const Command& command, std::string& program_path,
                                         std::vector<std::string>& storage) {
  if (command.program.find('/') != std::string::npos) {
    program_path = command.program;
  } else if (auto found = find_program(command.program)) {
    program_path = found->string();
  } else {
    return base::make_error(os_error_text(ENOENT));
  }
  storage.clear();
  storage.push_back(command.program);
  storage.insert(storage.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// Puts `fd` at `target` so that it stays open across the exec. A descriptor that is there already (the host
// itself runs without that standard stream) keeps its close-on-exec flag through dup2, so it is cleared.
bool place_for_exec(int fd, int target) {
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

[[noreturn]] void report_errno_and_exit(int report_fd) {
  const int error = errno;
  ssize_t n;
  do {
    n = ::write(report_fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::_exit(127);
}

// The errno the child sent before it gave up, or nothing when the exec succeeded.
std::optional<int> read_exec_report(int report_fd) {
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report_fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof error)) return error;
  return std::nullopt;
}

base::Result<int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::make_error(last_os_error_text());
  }
  return status;
}

}  // namespace

std::optional<std::filesystem::path> find_program(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty or relative entry would mean the current folder: never searched.
    if (folder.empty() || folder.front() != '/') continue;
    auto candidate = std::filesystem::path(folder) / program;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

base::Result<ProcessOutput> run_to_completion(const Command& command) {
  std::string program_path;
  std::vector<std::string> storage;
  auto argv = prepare(command, program_path, storage);
  if (!argv) return base::make_error(argv.error());

  auto out = make_pipe();
  if (!out) return base::make_error(out.error());
  auto err = make_pipe();
  if (!err) return base::make_error(err.error());
  // The child writes its errno here when it cannot run the program; a successful exec closes it unseen.
  auto exec_report = make_pipe();
  if (!exec_report) return base::make_error(exec_report.error());

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return base::make_error(last_os_error_text());
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec: the parent has other threads.
    // The program must not outlive the caller who waits for it: ended with its caller's thread (the kernel
    // signals the child when the thread that started it ends, which here happens only with the process),
    // and at once if the parent went before the request was made.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || !place_for_exec(null_fd, STDIN_FILENO) ||
        !place_for_exec(out->write.get(), STDOUT_FILENO) ||
        !place_for_exec(err->write.get(), STDERR_FILENO)) {
      report_errno_and_exit(exec_report->write.get());
    }
    ::execve(program_path.c_str(), argv->data(), environ);
    report_errno_and_exit(exec_report->write.get());
  }
  out->write.reset();
  err->write.reset();
  exec_report->write.reset();
  if (const auto exec_error = read_exec_report(exec_report->read.get())) {
    (void)reap(pid);
    return base::make_error(os_error_text(*exec_error));
  }

  ProcessOutput output;
  std::array<pollfd, 2> fds{{{out->read.get(), POLLIN, 0}, {err->read.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&output.out, &output.err};
  std::array<char, 65536> buffer;
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll ignores negative descriptors
        --open_pipes;
      }
    }
  }

  auto status = reap(pid);
  if (!status) return base::make_error(status.error());
  if (WIFEXITED(*status)) output.exit_code = WEXITSTATUS(*status);
  return output;
}

base::Status spawn_detached(const Command& command) {
  std::string program_path;
  std::vector<std::string> storage;
  auto argv = prepare(command, program_path, storage);
  if (!argv) return base::make_error(argv.error());

  SpawnActions actions;
  posix_spawn_file_actions_addopen(&actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // setsid detaches the child from our session; a reaper thread collects its status so no zombie stays.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program_path.c_str(), &actions.actions, &attributes, argv->data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return base::make_error(os_error_text(rc));
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace quellary::platform
