// CPU time of the captures beside PulseAudio's own recorder on the same sources, measured together in the
// same run with tones playing: a system recording beside one parec on the monitor, then a system recording
// with the microphone mixed in beside two parecs (the monitor and the microphone). Needs a sound server of
// the project's configuration (tests/integration/with_pulse.sh).
#include <cstdio>
#include <future>
#include <thread>

#include "bench_support.h"
#include "platform/os/process.h"
#include "recording/capture_environment.h"
#include "recording/recording_control.h"

using namespace quellary;
using namespace std::chrono_literals;

namespace {

constexpr const char* kParecMonitor =
    "parec -d spk.monitor --format=float32le --rate=48000 --channels=2 --raw > /dev/null";
constexpr const char* kParecMic =
    "parec -d testmic --format=float32le --rate=48000 --channels=1 --raw > /dev/null";

struct Figures {
  double own = 0, reference = 0;  // CPU seconds per minute of audio
};

// One recording beside the given parecs, all for `seconds`.
Figures measure(int seconds, bool mix, const std::string& parecs) {
  auto env = recording::system_capture_environment();
  auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());
  const double own0 = bench::cpu_seconds(RUSAGE_SELF), children0 = bench::cpu_seconds(RUSAGE_CHILDREN);
  auto started = recording::start_system_recording(
      state, env, [](recording::CaptureEvent) {}, std::nullopt, mix);
  if (!started) {
    std::fprintf(stderr, "capture_cpu_bench: %s\n", started.error().c_str());
    std::exit(1);
  }
  // The parecs' CPU time arrives with RUSAGE_CHILDREN once the shell that runs them has reaped them.
  const std::string t = "timeout " + std::to_string(seconds) + " ";
  auto ran = platform::run_to_completion(
      {"sh",
       {"-c", parecs == "two" ? t + kParecMonitor + " & " + t + kParecMic + "; wait" : t + kParecMonitor}});
  const double own = bench::cpu_seconds(RUSAGE_SELF) - own0;
  const double reference = bench::cpu_seconds(RUSAGE_CHILDREN) - children0;
  (void)recording::stop_system_recording(state, env);
  if (!ran) std::fprintf(stderr, "capture_cpu_bench: parec: %s\n", ran.error().c_str());
  return {own * 60.0 / seconds, reference * 60.0 / seconds};
}

void print(const char* what, const char* baseline, int seconds, const Figures& f) {
  std::printf("capture: %s, %d s: %.3f CPU s per minute; %s: %.3f; ratio %.2f\n", what, seconds, f.own,
              baseline, f.reference, f.reference > 0 ? f.own / f.reference : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  bench::PrivateDataFolder data;
  const auto tone = [&](int hz, int channels) {
    auto path = data.path() / ("tone" + std::to_string(hz) + ".wav");
    (void)platform::run_to_completion({"ffmpeg",
                                       {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=" + std::to_string(hz) +
                                            ":sample_rate=48000:duration=" + std::to_string(2 * seconds + 10),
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

  const auto alone = measure(seconds, false, "one");
  const auto mixed = measure(seconds, true, "two");
  print("system recording", "parec on the monitor", seconds, alone);
  print("system recording with the mix", "two parecs (monitor and microphone)", seconds, mixed);
  // The players run on to the end of their tones; the benchmark does not wait for them.
  std::fflush(stdout);
  std::_Exit(0);
}
