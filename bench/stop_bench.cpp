// Wall time of stopping a 30-minute system recording (waiting for the capture thread's file, then the MP3
// conversion), beside a bare converter run on a WAV of the same length and content.
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/audio/fake/fake_clock.h"
#include "platform/os/process.h"
#include "recording/recording_control.h"
#include "recording/sample_reduction.h"
#include "recording/wav_writer.h"

using namespace quellary;
using namespace std::chrono_literals;
using platform::audio::Flow;

namespace {

float tone(std::uint64_t frame) {
  return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * frame / 48000.0));
}

}  // namespace

int main(int argc, char** argv) {
  const auto length = std::chrono::minutes(argc > 1 ? std::atoi(argv[1]) : 30);
  bench::PrivateDataFolder data;

  // The recording runs on a fake clock, so half an hour of a 440 Hz tone is captured in seconds.
  auto clock = std::make_shared<platform::audio::fake::FakeClock>();
  auto audio = std::make_shared<platform::audio::fake::FakeAudio>(clock);
  platform::audio::fake::FakeDevice speakers;
  speakers.id = "spk";
  speakers.name = "Speakers";
  speakers.live =
      platform::audio::fake::LiveSignal{[](std::uint64_t f, unsigned) { return tone(f); }, 480, {}};
  audio->add(Flow::render, speakers);
  audio->set_default(Flow::render, "spk");
  recording::CaptureEnvironment env{audio, clock};
  auto state = recording::create_recording_state(std::make_shared<recording::MixQueue>());

  // At the end of the length the capture thread pauses the recording and waits there, so that the stop
  // finds a file of exactly that length and a thread that still has to finish it.
  std::mutex mutex;
  std::condition_variable cv;
  bool reached = false, go = false;
  clock->at(length, [&] {
    state->lock()->system_paused = true;
    std::unique_lock lock(mutex);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  });
  auto started = recording::start_system_recording(
      state, env, [](recording::CaptureEvent) {}, std::nullopt, false);
  if (!started) return 1;
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return reached; });
  }
  const auto t0 = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  cv.notify_all();
  auto mp3 = recording::stop_system_recording(state, env);
  const double stop_seconds = bench::seconds_since(t0);
  if (!mp3) {
    std::fprintf(stderr, "stop_bench: %s\n", mp3.error().c_str());
    return 1;
  }

  // The same conversion, bare, on a WAV of the same tone and length.
  const auto wav = data.path() / "bare.wav";
  {
    auto writer = recording::WavWriter::create(wav);
    const std::uint64_t samples = std::chrono::duration_cast<std::chrono::seconds>(length).count() * 16000;
    for (std::uint64_t i = 0; i < samples; ++i)
      (void)writer->write_sample(recording::float_to_sample(tone(i * 3)));
  }
  const auto t1 = std::chrono::steady_clock::now();
  auto bare =
      platform::run_to_completion({"ffmpeg",
                                   {"-i", wav.string(), "-ar", "16000", "-ac", "1", "-c:a", "libmp3lame",
                                    "-b:a", "64k", "-y", (data.path() / "bare.mp3").string()}});
  const double bare_seconds = bench::seconds_since(t1);
  if (!bare || !bare->succeeded()) return 1;

  const long minutes = std::chrono::duration_cast<std::chrono::minutes>(length).count();
  std::printf(
      "stop: stop_system_recording of a %ld-minute recording: %.2f s wall (its 500 ms least wait on the fake "
      "clock)\n",
      minutes, stop_seconds);
  std::printf("stop: bare ffmpeg on a %ld-minute WAV: %.2f s wall\n", minutes, bare_seconds);
  std::printf("stop: ratio stop / bare ffmpeg: %.2f\n", stop_seconds / bare_seconds);
  return 0;
}
