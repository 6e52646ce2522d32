// CPU time of a system recording with the microphone mixed in, per minute of audio, beside PulseAudio's own
// recorder on the same monitor in the same run. Needs a sound server of the project's configuration
// (tests/integration/with_pulse.sh).
#include <cstdio>
#include <future>
#include <thread>

#include "bench_support.h"
#include "platform/os/process.h"
#include "recording/capture_environment.h"
#include "recording/recording_control.h"

using namespace quellary;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  bench::PrivateDataFolder data;
  const auto tone = [&](int hz, int channels) {
    auto path = data.path() / ("tone" + std::to_string(hz) + ".wav");
    (void)platform::run_to_completion({"ffmpeg",
                                       {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=" + std::to_string(hz) +
                                            ":sample_rate=48000:duration=" + std::to_string(seconds + 3),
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
  std::this_thread::sleep_for(500ms);

  auto env = recording::system_capture_environment();
  auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());
  const double own0 = bench::cpu_seconds(RUSAGE_SELF), children0 = bench::cpu_seconds(RUSAGE_CHILDREN);
  auto started = recording::start_system_recording(
      state, env, [](recording::CaptureEvent) {}, std::nullopt, true);
  if (!started) {
    std::fprintf(stderr, "capture_cpu_bench: %s\n", started.error().c_str());
    return 1;
  }
  // PulseAudio's recorder on the same monitor, for the same time; its CPU time arrives with RUSAGE_CHILDREN.
  auto parec = platform::run_to_completion(
      {"sh",
       {"-c", "exec timeout " + std::to_string(seconds) +
                  " parec -d spk.monitor --format=float32le --rate=48000 --channels=2 --raw > /dev/null"}});
  const double own = bench::cpu_seconds(RUSAGE_SELF) - own0;
  // Read before the players end and before the stop's converter runs: only parec has been reaped so far.
  const double reference = bench::cpu_seconds(RUSAGE_CHILDREN) - children0;
  (void)recording::stop_system_recording(state, env);
  (void)play_speaker.get();
  (void)play_mic.get();
  if (!parec) std::fprintf(stderr, "capture_cpu_bench: parec: %s\n", parec.error().c_str());

  const double per_minute = own * 60.0 / seconds, reference_per_minute = reference * 60.0 / seconds;
  std::printf("capture: system recording with the mix, %d s: %.3f CPU s per minute of audio\n", seconds,
              per_minute);
  std::printf("capture: parec on the same monitor, %d s: %.3f CPU s per minute of audio\n", seconds,
              reference_per_minute);
  std::printf("capture: ratio recording / parec: %.2f\n",
              reference_per_minute > 0 ? per_minute / reference_per_minute : 0.0);
  return 0;
}
