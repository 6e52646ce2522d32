// How much of a short microphone recording's audio the recording holds, beside PulseAudio's own recorder on
// the same source started at the same moment. Needs a sound server of the project's configuration
// (tests/integration/with_pulse.sh).
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "bench_support.h"
#include "platform/os/process.h"
#include "recording/capture_environment.h"
#include "recording/recording_control.h"

using namespace quellary;
using namespace std::chrono_literals;

namespace {

// Seconds of 16 kHz mono audio in a decoded MP3 or in a raw 16-bit file.
double seconds_of(const std::filesystem::path& file, bool mp3) {
  // 16,000 samples a second of two bytes each make 32,000 bytes a second, so a file of 48,000
  // bytes counts as 1.5 s.
  if (!mp3) return static_cast<double>(std::filesystem::file_size(file)) / 32000.0;
  // The MP3 is decoded to the same raw format on ffmpeg's standard output, so both recordings are
  // measured by their bytes. A failed decode counts as 0 s and lowers the mean.
  auto out = platform::run_to_completion({"ffmpeg",
                                          {"-hide_banner", "-loglevel", "error", "-i", file.string(), "-f",
                                           "s16le", "-ac", "1", "-ar", "16000", "-"}});
  return out && out->succeeded() ? static_cast<double>(out->out.size()) / 32000.0 : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  bench::PrivateDataFolder data;
  // The tone has to outlast all the runs. Each run gets 3 s for its 1 s recording, the stop, the
  // decode and the pause, and 3 s are added, so 5 runs make 18 s.
  const auto tone = data.path() / "tone.wav";
  (void)platform::run_to_completion(
      {"ffmpeg",
       {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "sine=frequency=1000:sample_rate=48000:duration=" + std::to_string(runs * 3 + 3), "-ac", "1",
        tone.string()}});
  // The player blocks until the tone ends, so it runs on its own thread. Its future is declared
  // after the data folder and is therefore waited for before the folder is removed, on an early
  // return too.
  auto feed = std::async(std::launch::async, [&] {
    return platform::run_to_completion({"paplay", {"--latency-msec=20", "--device=micfeed", tone.string()}});
  });
  std::this_thread::sleep_for(1s);

  auto env = recording::system_capture_environment();
  auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());
  double recorded = 0, by_parec = 0;
  for (int run = 0; run < runs; ++run) {
    const auto raw = data.path() / "parec.raw";
    // Launched just before the recording starts, and ended by timeout after 1 s. The shell
    // truncates the raw file on every run, so no earlier audio is counted.
    auto parec = std::async(std::launch::async, [&] {
      return platform::run_to_completion(
          {"sh",
           {"-c", "exec timeout 1 parec -d testmic --format=s16le --rate=16000 --channels=1 --raw > " +
                      raw.string()}});
    });
    auto started = recording::start_mic_recording(state, env, "");
    std::this_thread::sleep_for(1s);
    auto stopped = recording::stop_mic_recording(state, env);
    (void)parec.get();
    if (!started || !stopped) {
      std::fprintf(stderr, "mic_start_bench: %s\n", (!started ? started.error() : stopped.error()).c_str());
      return 1;
    }
    recorded += seconds_of(*stopped, stopped->ends_with(".mp3"));
    by_parec += seconds_of(raw, false);
    std::filesystem::remove(*stopped);
    std::this_thread::sleep_for(500ms);
  }
  std::printf("microphone, %d recordings of 1 s: the recording holds %.3f s of audio, parec %.3f s\n", runs,
              recorded / runs, by_parec / runs);
  std::printf("microphone: ratio of audio held, recording / parec: %.2f\n",
              by_parec > 0 ? recorded / by_parec : 0.0);
  (void)feed.get();
  return 0;
}
