// The microphone capture loop on the fake audio layer and a fake clock.
#include "recording/mic_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "capture_rig.h"
#include "temp_home.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;
using platform::audio::Flow;
using platform::audio::fake::SetupStep;
using testing::CaptureRig;
using testing::device;
using ::testing::HasSubstr;
using testing::read_wav;

// 0.5 left, 0.25 right: every sample of it is 12287.
testing::LiveSignal stereo_tone() { return testing::constant_signal({0.5f, 0.25f}); }

struct MicRun {
  fw::Status outcome;
  std::string out, err;
};

// Runs the capture on the calling thread and returns when it ends, so a test must schedule its
// stop on the rig beforehand. The limit counts bytes of audio data, two for each sample.
MicRun run_mic(CaptureRig& rig, const std::filesystem::path& wav, std::string id,
               std::uint64_t limit = kMaxWavDataBytes, std::uint64_t capture_id = 0) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The null pointer stands where mic_capture_thread's caller passes its CaptureFinished; here the
  // return itself shows that the capture is over.
  auto outcome = run_mic_capture({wav, std::move(id), rig.state, rig.env(limit), nullptr, capture_id});
  auto out = ::testing::internal::GetCapturedStdout();
  auto err = ::testing::internal::GetCapturedStderr();
  return {std::move(outcome), std::move(out), std::move(err)};
}

class MicCaptureTest : public ::testing::Test {
 protected:
  // The two devices differ in level, rate and channels, so the samples in a file tell which one
  // was recorded: 12287 for the headset, -8191 for the webcam.
  MicCaptureTest() {
    rig.audio->add(Flow::capture, device("headset", "Headset", stereo_tone()));
    rig.audio->add(Flow::capture, device("webcam", "Webcam", testing::constant_signal({-0.25f}), 16000, 1));
    rig.audio->set_default(Flow::capture, "headset");
    rig.state->lock()->is_mic_recording = true;
  }
  std::filesystem::path wav() const { return dir.path() / "Mic_05-Mar_09-07.wav"; }

  testing::TempDir dir;
  CaptureRig rig;
};

TEST_F(MicCaptureTest, RecordsUntilStoppedAndDropsWhatComesWhilePaused) {
  // 60 s with a 10 s pause: about 50 s of samples.
  rig.at(20s, [](RecordingState& s) { s.mic_paused = true; });
  rig.at(30s, [](RecordingState& s) { s.mic_paused = false; });
  // The clock is fake, so the minute isn't waited for in real time.
  rig.at(60s, [](RecordingState& s) { s.is_mic_recording = false; });
  auto run = run_mic(rig, wav(), "");
  ASSERT_TRUE(run.outcome) << run.outcome.error();

  auto file = read_wav(wav());
  // 50 s at the file's 16000 samples a second make 800000; the tolerance of 500 is about 31 ms
  // around the pause and the stop.
  EXPECT_NEAR(static_cast<double>(file.samples.size()), 800000.0, 500.0);
  // A single zero would show that the pause was filled with silence instead of being left out.
  EXPECT_TRUE(testing::all_equal(file.samples, 12287));
  // Mono, 16 bits to a sample. The RIFF size also counts the 36 header bytes that follow its own
  // field.
  EXPECT_EQ(file.data_size, file.samples.size() * 2);
  EXPECT_EQ(file.riff_size, file.data_size + 36);
  EXPECT_EQ(run.out,
            "Starting microphone recording: " + wav().string() +
                "\nMicrophone audio format: float32le 48000 Hz 2 ch (fake)\nMicrophone recording started\n"
                "Mic: device 48000Hz 2ch, downsample ratio 3.00\nMicrophone recording stopped\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(rig.audio->stats("headset").stops, 1);
}

TEST_F(MicCaptureTest, AnUnknownIdRecordsFromTheDefaultAfterSayingSo) {
  rig.at(1s, [](RecordingState& s) { s.is_mic_recording = false; });
  auto run = run_mic(rig, wav(), "usb-mic");
  ASSERT_TRUE(run.outcome);
  EXPECT_THAT(run.out, HasSubstr("Device ID 'usb-mic' not found, using default microphone\n"));
  EXPECT_EQ(rig.audio->stats("headset").starts, 1);

  // A second rig, as the first one's clock has run and its flag is cleared. The webcam isn't the
  // default here, so only the id can lead to it. The run writes to the same path, and the samples
  // below show that the new recording replaced the old.
  CaptureRig chosen;
  chosen.audio->add(Flow::capture, device("headset", "Headset", stereo_tone()));
  chosen.audio->add(Flow::capture, device("webcam", "Webcam", testing::constant_signal({-0.25f}), 16000, 1));
  chosen.audio->set_default(Flow::capture, "headset");
  chosen.state->lock()->is_mic_recording = true;
  chosen.at(1s, [](RecordingState& s) { s.is_mic_recording = false; });
  auto by_id = run_mic(chosen, wav(), "webcam");
  ASSERT_TRUE(by_id.outcome);
  EXPECT_THAT(by_id.out, ::testing::Not(HasSubstr("not found")));
  // The webcam already delivers 16000 Hz, so nothing is reduced.
  EXPECT_THAT(by_id.out, HasSubstr("Mic: device 16000Hz 1ch, downsample ratio 1.00\n"));
  auto file = read_wav(wav());
  // A second, give or take the packets that straddle the stop.
  EXPECT_NEAR(static_cast<double>(file.samples.size()), 16000.0, 960.0);
  // -0.25 times 32767 is -8191.75, cut towards zero.
  EXPECT_TRUE(testing::all_equal(file.samples, -8191));
}

TEST_F(MicCaptureTest, SilentPacketsAddNothing) {
  CaptureRig quiet;
  quiet.audio->add(Flow::capture, device("mic", "Mic"));
  quiet.audio->set_default(Flow::capture, "mic");
  // Packets marked silent stand on both sides of one with sound.
  quiet.audio->queue("mic", {{480, true, {}}, testing::packet_of(480, {0.5f, 0.25f}), {480, true, {}}});
  quiet.state->lock()->is_mic_recording = true;
  quiet.at(1s, [](RecordingState& s) { s.is_mic_recording = false; });
  ASSERT_TRUE(run_mic(quiet, wav(), "").outcome);
  // The 480 frames with sound come down to 160 samples at a ratio of 3. Silence written as zeros
  // would give 480 samples.
  EXPECT_EQ(read_wav(wav()).samples, std::vector<std::int16_t>(160, 12287));
}

TEST_F(MicCaptureTest, AFailedWriteDropsTheRestOfItsPacketOnly) {
  CaptureRig small;
  small.audio->add(Flow::capture, device("mic", "Mic"));
  small.audio->set_default(Flow::capture, "mic");
  // Each packet gives 160 samples, 320 in all, which is more than the limit below lets through.
  small.audio->queue("mic", {testing::packet_of(480, {0.5f, 0.5f}), testing::packet_of(480, {0.5f, 0.5f})});
  small.state->lock()->is_mic_recording = true;
  small.at(1s, [](RecordingState& s) { s.is_mic_recording = false; });
  // Room for 200 samples: the second packet fails after 40 of its 160.
  auto run = run_mic(small, wav(), "", 400);
  ASSERT_TRUE(run.outcome);
  // One line, although 120 samples of the second packet are lost: the first failure gives up the
  // rest of that packet instead of reporting each sample.
  EXPECT_EQ(testing::count_lines_with(run.err, "Failed to write sample: "), 1u);
  EXPECT_EQ(read_wav(wav()).samples.size(), 200u);
}

// The start reserved the file as an empty one; the stop answers for a file without audio and removes it, so a
// thread that only sees the stop once its device is open must not write a header into it.
TEST_F(MicCaptureTest, AStopBeforeTheFirstTurnLeavesTheReservedFileToTheStop) {
  // Stands in for the start command, which leaves an empty file behind.
  std::ofstream(wav()).flush();
  // Cleared before the run, so the capture finds itself stopped as soon as its device is open.
  rig.state->lock()->is_mic_recording = false;
  auto run = run_mic(rig, wav(), "");
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  // Still 0 bytes; even an empty recording that was finalised would have 44.
  EXPECT_EQ(std::filesystem::file_size(wav()), 0u);
  EXPECT_THAT(run.out,
              HasSubstr("Microphone recording ended: it was stopped while its device was opening\n"));
}

TEST_F(MicCaptureTest, AFailingDeviceIsReportedAndPollsAtTheIdlePace) {
  // The device stays present and only its reads fail; the second half of the test takes the device
  // away altogether.
  rig.audio->fail_reads("headset", true);
  rig.at(1s, [](RecordingState& s) { s.is_mic_recording = false; });
  auto run = run_mic(rig, wav(), "");
  ASSERT_TRUE(run.outcome);
  // One read failure per 10 ms turn: a failing device must not spin.
  EXPECT_NEAR(static_cast<double>(testing::count_lines_with(run.err, "Failed to read from device: ")), 100.0,
              2.0);

  CaptureRig unplugged;
  unplugged.audio->add(Flow::capture, device("mic", "Mic", stereo_tone()));
  unplugged.audio->set_default(Flow::capture, "mic");
  unplugged.state->lock()->is_mic_recording = true;
  // Gone from 0.5 s to the stop at 1.5 s: 1 s of failures at 10 ms each makes the 100 lines
  // expected below.
  unplugged.clock->at(500ms, [&] { unplugged.audio->remove("mic"); });
  unplugged.at(1500ms, [](RecordingState& s) { s.is_mic_recording = false; });
  auto gone = run_mic(unplugged, wav(), "");
  ASSERT_TRUE(gone.outcome) << "the recording goes on until it is stopped";
  EXPECT_NEAR(static_cast<double>(testing::count_lines_with(gone.err, "Error getting packet size: ")), 100.0,
              2.0);
  // What was recorded in the 0.5 s before the removal is kept: 8000 samples.
  EXPECT_NEAR(static_cast<double>(read_wav(wav()).samples.size()), 8000.0, 160.0);
}

TEST_F(MicCaptureTest, ASoundServerThatComesBackIsReopenedOnTheSameMicrophone) {
  // The server is away for 1 s of the 4 s, which leaves 3 s of sound, or 48000 samples.
  rig.clock->at(1s, [this] { rig.audio->stop_service(); });
  rig.clock->at(2s, [this] { rig.audio->start_service(); });
  rig.at(4s, [](RecordingState& s) { s.is_mic_recording = false; });
  auto run = run_mic(rig, wav(), "");
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  EXPECT_THAT(run.out, HasSubstr("Microphone: reopened capture after the sound server came back\n"));
  // Tried when the stream failed and every 500 ms after, until the server was back.
  EXPECT_EQ(testing::count_lines_with(run.err, "Microphone: reopen failed: "), 2u);
  // The first opening and the successful reopening; the failed tries don't count as starts.
  EXPECT_EQ(rig.audio->stats("headset").starts, 2);
  // All but the second without a server.
  EXPECT_NEAR(static_cast<double>(read_wav(wav()).samples.size()), 48000.0, 480.0);
}

TEST_F(MicCaptureTest, AThreadWhoseRecordingWasStoppedWhileItOpenedWritesNothing) {
  // The recording flag stays true, so only the differing ids, 1 for this thread and 2 in the
  // state, can tell it that its recording is over.
  rig.state->lock()->mic_capture_id = 2;  // a later start took over, and with it the file name
  // Ends the run even if the ids were ignored, so that the test would fail instead of hanging.
  rig.at(1s, [](RecordingState& s) { s.is_mic_recording = false; });
  auto run = run_mic(rig, wav(), "", kMaxWavDataBytes, 1);
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  // No file was reserved here, so the thread must not create one either: the name may belong to
  // the later recording.
  EXPECT_FALSE(std::filesystem::exists(wav()));
  EXPECT_THAT(run.out,
              HasSubstr("Microphone recording ended: it was stopped while its device was opening\n"));
}

// Lets each step of the set-up fail in turn. The file is created between initialising the client
// and getting the capture client, so only the last two cases leave one behind.
TEST(MicCaptureStartTest, SetUpFailuresEndTheThreadWithTheirTextAndTheirFile) {
  struct Case {
    const char* label;
    // With none, the device itself works and the failure comes from there being no default.
    SetupStep step;
    bool default_device;
    std::string error;
    bool file;
  };
  const Case cases[] = {
      {"no microphone", SetupStep::none, false, "Failed to get default capture device: ", false},
      {"audio client", SetupStep::activate, true, "Failed to create audio client: ", false},
      {"mix format", SetupStep::mix_format, true, "Failed to get mix format: ", false},
      {"initialise", SetupStep::initialize, true, "Failed to initialize client: ", false},
      {"capture client", SetupStep::capture_client, true, "Failed to get capture client: ", true},
      {"start", SetupStep::start, true, "Failed to start stream: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    CaptureRig rig;
    auto d = device("mic", "Mic", stereo_tone());
    d.fails_at = c.step;
    rig.audio->add(Flow::capture, d);
    if (c.default_device) rig.audio->set_default(Flow::capture, "mic");
    rig.state->lock()->is_mic_recording = true;
    auto wav = dir.path() / "Mic.wav";
    auto finished = std::make_shared<CaptureFinished>();
    ::testing::internal::CaptureStderr();
    // Called directly, not on a thread of its own. It prints the failed outcome to stderr and
    // signals the end through `finished`.
    mic_capture_thread({wav, "", rig.state, rig.env(), finished});
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::StartsWith("Microphone recording error: " + c.error));
    // A wait of 0 ms only looks: the signal must already be set when the function returns, on a
    // failure too, or a stop waiting for it would be held up.
    EXPECT_TRUE(finished->wait_for(0ms)) << "the stop is told the thread is done";
    EXPECT_EQ(std::filesystem::exists(wav), c.file);
    if (c.file) {
      // The bare header. Its RIFF size is 36, as the first 8 bytes aren't counted.
      EXPECT_EQ(std::filesystem::file_size(wav), 44u);
      EXPECT_EQ(read_wav(wav).riff_size, 36u) << "finalised, with no samples";
    }
    EXPECT_TRUE(rig.state->lock()->is_mic_recording)
        << "a failing thread leaves the flag to the stop command";
  }
}

}  // namespace
}  // namespace quellary::recording
