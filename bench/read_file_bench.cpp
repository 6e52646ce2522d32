// What a page pays to read a large recording through the file plugin: wall time and the process's peak
// memory for one read of a file of the given size (MiB), beside a plain read of the same file afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "framework/headless/test_driver.h"
#include "manifest/app_manifest.h"
#include "platform/audio/fake/fake_audio.h"
#include "recording/program_folders.h"
#include "shell/startup.h"

using namespace quellary;

namespace {

long peak_rss_mib() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  // Linux gives ru_maxrss in KiB, so 307200 becomes 300 MiB. The value is a high-water mark that
  // does not fall when memory is freed, which decides where it is sampled below.
  return r.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 300;
  bench::PrivateDataFolder data;
  const auto file = recording::get_recordings_dir() / "long-recording.mp3";
  {
    // Written in blocks of 1 MiB, so that making the file does not itself raise the peak by its
    // full size. The inner scope closes the stream, which flushes the last bytes before anything
    // reads them.
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\x5a');
    for (long i = 0; i < mib; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  // Taken before the program starts, so the later figure includes the start-up as well as the
  // read.
  const long rss_before = peak_rss_mib();

  auto clock = std::make_shared<platform::audio::SteadyClock>();
  fw::headless::TestDriver driver;
  auto started = driver.start(
      shell::make_app_builder(
          driver.backend_factory(),
          recording::CaptureEnvironment{std::make_shared<platform::audio::fake::FakeAudio>(clock), clock}),
      manifest::build_app_manifest(fw::AssetTable{}));
  if (!started) {
    std::fprintf(stderr, "read_file_bench: %s\n", started.error().c_str());
    return 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  auto reply = driver.invoke("plugin:fs|read_file", fw::Json{{"path", file.string()}});
  const double plugin_seconds = bench::seconds_since(t0);
  // A short reply counts as a failure: for 300 MiB exactly 314,572,800 bytes must arrive.
  if (!reply.ok || !reply.bytes || reply.bytes->size() != static_cast<std::size_t>(mib) << 20) {
    std::fprintf(stderr, "read_file_bench: the read failed: %s\n", reply.value.dump().c_str());
    return 1;
  }
  const long rss_after_plugin = peak_rss_mib();
  // Drops the reply's hold on its bytes before the plain read allocates a buffer of the same size.
  reply = {};
  t0 = std::chrono::steady_clock::now();
  {
    std::string plain(static_cast<std::size_t>(mib) << 20, '\0');
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t at = 0;
    // One read may return fewer bytes than asked for, so the loop goes on from the offset reached
    // until the buffer is full, the file ends or a read fails.
    while (fd >= 0 && at < plain.size()) {
      auto n = ::read(fd, plain.data() + at, plain.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  }
  const double plain_seconds = bench::seconds_since(t0);
  std::printf(
      "read_file of %ld MiB: %.3f s through the plugin, %.3f s plain read; peak memory %ld MiB "
      "(%ld MiB before it)\n",
      mib, plugin_seconds, plain_seconds, rss_after_plugin, rss_before);
  return 0;
}
