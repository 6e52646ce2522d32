// CPU time of the captures beside PulseAudio's own recorder on the same sources, measured together in the
// same run with tones playing: a system recording beside one parec on the monitor, and a system recording
// with the microphone mixed in beside two parecs (the monitor and the microphone), in interleaved rounds.
// Needs a sound server of the project's configuration (tests/integration/with_pulse.sh). Arguments: the
// seconds of each measurement (60) and the rounds (3).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/os/process.h"
#include "recording/capture_environment.h"
#include "recording/recording_control.h"

using namespace quellary;
using namespace std::chrono_literals;

namespace {

// The recorder beside which each capture is measured, on its own defaults (no latency asked for): started
// directly, so that its CPU time is its own and not that of a shell or a timer around it. Alone it would get
// the server's default fragments of 2 s; beside the capture, which asks for 50 ms and lets the source adjust
// its latency to that, the source delivers to both at that pace, so both read the same packets.
const std::vector<std::string> kParecMonitor = {
    "parec", "-d", "spk.monitor", "--format=float32le", "--rate=48000", "--channels=2", "--raw"};
const std::vector<std::string> kParecMic = {"parec",        "-d",           "testmic", "--format=float32le",
                                            "--rate=48000", "--channels=1", "--raw"};

double seconds_of(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

// A parec writing to the null device; ended and reaped by `stop`, which gives its CPU seconds (all its
// threads, from its start to its end).
class Parec {
 public:
  explicit Parec(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Parec(const Parec&) = delete;
  Parec& operator=(const Parec&) = delete;

  double stop() {
    if (pid_ <= 0) {
      std::fprintf(stderr, "capture_cpu_bench: parec did not start\n");
      std::exit(1);
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    rusage used{};
    while (::wait4(pid_, &status, 0, &used) < 0 && errno == EINTR) {
    }
    return seconds_of(used);
  }

 private:
  pid_t pid_ = -1;
};

struct Figures {
  double own = 0, reference = 0;  // CPU seconds per minute of audio

  double ratio() const { return reference > 0 ? own / reference : 0.0; }
};

// One recording beside one parec per source it records, all for `seconds`.
Figures measure(int seconds, bool mix) {
  auto env = recording::system_capture_environment();
  auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());
  const double own0 = bench::cpu_seconds(RUSAGE_SELF);
  auto started = recording::start_system_recording(
      state, env, [](recording::CaptureEvent) {}, std::nullopt, mix);
  if (!started) {
    std::fprintf(stderr, "capture_cpu_bench: %s\n", started.error().c_str());
    std::exit(1);
  }
  std::vector<std::unique_ptr<Parec>> parecs;
  parecs.push_back(std::make_unique<Parec>(kParecMonitor));
  if (mix) parecs.push_back(std::make_unique<Parec>(kParecMic));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double own = bench::cpu_seconds(RUSAGE_SELF) - own0;
  double reference = 0;
  for (auto& p : parecs) reference += p->stop();
  (void)recording::stop_system_recording(state, env);
  return {own * 60.0 / seconds, reference * 60.0 / seconds};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void print(const char* what, const char* baseline, int seconds, const std::vector<Figures>& runs) {
  std::vector<double> own, reference, ratios;
  std::string each;
  for (const auto& f : runs) {
    own.push_back(f.own);
    reference.push_back(f.reference);
    ratios.push_back(f.ratio());
    char text[16];
    std::snprintf(text, sizeof text, "%s%.2f", each.empty() ? "" : " ", f.ratio());
    each += text;
  }
  std::printf("capture: %s, %d s: %.3f CPU s per minute; %s: %.3f; ratio %.2f (median of %zu runs: %s)\n",
              what, seconds, median(own), baseline, median(reference), median(ratios), runs.size(),
              each.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  bench::PrivateDataFolder data;
  const auto tone = [&](int hz, int channels) {
    auto path = data.path() / ("tone" + std::to_string(hz) + ".wav");
    (void)platform::run_to_completion(
        {"ffmpeg",
         {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
          "sine=frequency=" + std::to_string(hz) +
              ":sample_rate=48000:duration=" + std::to_string(2 * rounds * (seconds + 5) + 10),
          "-ac", std::to_string(channels), path.string()}});
    return path.string();
  };
  const auto speaker_tone = tone(440, 2), mic_tone = tone(1000, 1);
  auto play_speaker = std::async(std::launch::async, [&] {
    return platform::run_to_completion({"paplay", {"--device=spk", speaker_tone}});
  });
  auto play_mic = std::async(std::launch::async, [&] {
    return platform::run_to_completion({"paplay", {"--device=micfeed", mic_tone}});
  });
  std::this_thread::sleep_for(2s);

  // Interleaved, each kind first in every other round, so that a change in the machine's load meanwhile
  // falls on both.
  std::vector<Figures> alone, mixed;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      alone.push_back(measure(seconds, false));
      mixed.push_back(measure(seconds, true));
    } else {
      mixed.push_back(measure(seconds, true));
      alone.push_back(measure(seconds, false));
    }
  }
  print("system recording", "parec on the monitor", seconds, alone);
  print("system recording with the mix", "two parecs (monitor and microphone)", seconds, mixed);
  // The players run on to the end of their tones; the benchmark does not wait for them.
  std::fflush(stdout);
  std::_Exit(0);
}
