// The nine recording commands driven through the headless program, with the fake audio layer, a fake clock
// and a stand-in converter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "capture_rig.h"
#include "framework/headless/test_driver.h"
#include "manifest/app_manifest.h"
#include "shell/startup.h"
#include "temp_home.h"

namespace quellary {
namespace {

using namespace std::chrono_literals;
using fw::Json;
using platform::audio::Flow;
using testing::device;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A converter that copies the WAV (its second argument) to its output (its last): the "MP3" then shows what
// the WAV held at conversion. It leaves a mark in its folder once it has copied.
void write_copying_converter(const std::filesystem::path& dir) {
  auto path = dir / "ffmpeg";
  std::ofstream(path) << "#!/bin/sh\nfor out; do :; done\ncp \"$2\" \"$out\"\ntouch \""
                      << (dir / "converter-ran").string() << "\"\n";
  ::chmod(path.c_str(), 0755);
}

// Polls for a condition that another thread brings about; gives up after a long, generous bound.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

class RecordingCommandsTest : public ::testing::Test {
 protected:
  RecordingCommandsTest() : path_env_("PATH", tools_.path().string() + ":/usr/bin:/bin") {
    write_copying_converter(tools_.path());
    rig.audio->add(Flow::render, device("spk", "Speakers", testing::constant_signal({0.5f, 0.5f})));
    rig.audio->set_default(Flow::render, "spk");
    rig.audio->add(Flow::capture, device("mic", "Headset", testing::constant_signal({0.25f}), 48000, 1));
    rig.audio->add(Flow::capture, device("cam", "Webcam"));
    rig.audio->set_default(Flow::capture, "mic");
  }
  void start(std::uint64_t max_wav_data_bytes = recording::kMaxWavDataBytes) {
    auto started =
        driver.start(shell::make_app_builder(driver.backend_factory(), rig.env(max_wav_data_bytes)),
                     manifest::build_app_manifest(fw::AssetTable{}));
    ASSERT_TRUE(started) << started.error();
  }
  fw::CommandReply invoke(std::string name, Json args = Json::object()) {
    return driver.invoke(std::move(name), std::move(args));
  }
  recording::RecordingState snapshot() {
    auto state = *driver.app().state<recording::SharedRecordingState>();
    return *state->lock();
  }
  // Until the running recording's file holds audio: a stop before that has nothing to keep.
  bool audio_recorded(const std::optional<std::filesystem::path>& wav) {
    return eventually([&] {
      std::error_code ec;
      return wav && std::filesystem::file_size(*wav, ec) > 44 && !ec;
    });
  }
  std::filesystem::path recordings() const { return home_.data() / "Quellary" / "recordings"; }
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& e : driver.recorder().events()) {
      if (e.window_label == "main") names.push_back(e.event);
    }
    return names;
  }

  testing::TempHome home_;
  testing::TempDir tools_;
  testing::ScopedEnv path_env_;
  // Each sleep of a capture loop also waits 1 ms for real, so the loops give way to the commands.
  testing::CaptureRig rig{1ms};
  fw::headless::TestDriver driver;
};

TEST_F(RecordingCommandsTest, RecordingsMoveThroughTheirStatesAsTheTableSays) {
  start();
  struct Step {
    const char* command;
    Json args;
    bool ok;
    std::string answer;  // the error text, or the beginning of the text answer; empty for null
  };
  const Step idle[] = {
      {"pause_mic_recording", Json::object(), false, "Microphone recording is not active"},
      {"resume_mic_recording", Json::object(), false, "Microphone recording is not active"},
      {"stop_mic_recording", Json::object(), false, "Microphone recording is not active"},
      {"pause_system_recording", Json::object(), false, "System recording is not active"},
      {"resume_system_recording", Json::object(), false, "System recording is not active"},
      {"stop_system_recording", Json::object(), false, "System recording is not active"},
      {"start_mic_recording", Json{{"deviceId", ""}}, true, "Microphone recording started: Mic_"},
      {"start_mic_recording", Json{{"deviceId", "cam"}}, false, "Microphone recording already in progress"},
      {"pause_mic_recording", Json::object(), true, ""},
      {"pause_mic_recording", Json::object(), true, ""},
      {"resume_mic_recording", Json::object(), true, ""},
      {"start_system_recording", Json{{"micEnabled", false}, {"micDeviceId", "cam"}}, true,
       "System recording started: Desktop_"},
      {"start_system_recording", Json{{"micEnabled", true}}, false, "System recording already in progress"},
      {"pause_system_recording", Json::object(), true, ""},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& step : idle) {
    SCOPED_TRACE(std::string(step.command) + " " + step.args.dump());
    auto reply = invoke(step.command, step.args);
    ASSERT_EQ(reply.ok, step.ok) << reply.value.dump();
    if (step.answer.empty()) {
      EXPECT_EQ(reply.value, Json());
    } else if (!step.ok) {
      EXPECT_EQ(reply.value, Json(step.answer));
    } else {
      EXPECT_THAT(reply.value.get<std::string>(), StartsWith(step.answer));
      EXPECT_THAT(reply.value.get<std::string>(), EndsWith(".wav"));
    }
  }
  auto running = snapshot();
  EXPECT_TRUE(running.is_mic_recording);
  EXPECT_FALSE(running.mic_paused) << "paused twice, resumed once";
  EXPECT_TRUE(running.system_paused);
  EXPECT_EQ(running.mic_file_path->parent_path(), recordings());
  EXPECT_EQ(running.system_mic_generation, 0u) << "no mix asked for: no mix thread, no generation";
  EXPECT_FALSE(running.system_mic_enabled);
  EXPECT_EQ(rig.audio->stats("cam").activations, 0) << "the device id of a refused start is ignored";

  // Seconds of audio in both files: a recording without any converts to nothing.
  ASSERT_TRUE(invoke("resume_system_recording").ok);
  const auto resumed_at = rig.clock->elapsed();
  ASSERT_TRUE(eventually([&] { return rig.clock->elapsed() > resumed_at + 2s; }));
  auto mic_mp3 = invoke("stop_mic_recording");
  ASSERT_TRUE(mic_mp3.ok) << mic_mp3.value.dump();
  EXPECT_TRUE(snapshot().is_system_recording) << "stopping one recording leaves the other";
  auto system_mp3 = invoke("stop_system_recording");
  ASSERT_TRUE(system_mp3.ok) << system_mp3.value.dump();
  auto out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::count_lines_with(out, "Microphone recording paused\n"), 2u);
  EXPECT_EQ(testing::count_lines_with(out, "Microphone recording resumed\n"), 1u);
  EXPECT_EQ(testing::count_lines_with(out, "System audio recording paused\n"), 1u);

  for (const auto& reply : {mic_mp3, system_mp3}) {
    std::filesystem::path mp3 = reply.value.get<std::string>();
    EXPECT_EQ(mp3.parent_path(), recordings());
    EXPECT_EQ(mp3.extension(), ".mp3");
    EXPECT_TRUE(std::filesystem::exists(mp3));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mp3).replace_extension("wav")));
  }
  auto stopped = snapshot();
  EXPECT_FALSE(stopped.is_mic_recording || stopped.mic_paused || stopped.mic_file_path);
  EXPECT_FALSE(stopped.is_system_recording || stopped.system_paused || stopped.system_file_path);

  // A stopped paused recording starts again unpaused, under a new name when the minute is the same.
  ASSERT_TRUE(invoke("start_system_recording", Json{{"micEnabled", false}}).ok);
  EXPECT_FALSE(snapshot().system_paused);
  ASSERT_TRUE(audio_recorded(snapshot().system_file_path));
  EXPECT_TRUE(invoke("stop_system_recording").ok);
}

TEST_F(RecordingCommandsTest, TheStopConvertsTheFileOnlyOnceItsThreadHasFinishedIt) {
  // The capture thread is held inside its device's stop, before it finalises the file, until the converter
  // has run (which only a stop that does not wait lets happen) or for a second.
  const auto converter_ran = tools_.path() / "converter-ran";
  rig.audio->on_stop([&](const std::string& id) {
    if (id != "mic") return;
    for (int i = 0; i < 1000 && !std::filesystem::exists(converter_ran); ++i)
      std::this_thread::sleep_for(1ms);
  });
  start();
  ASSERT_TRUE(invoke("start_mic_recording", Json{{"deviceId", "mic"}}).ok);
  ASSERT_TRUE(eventually([&] { return rig.clock->elapsed() > 2s; }));
  auto reply = invoke("stop_mic_recording");
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  ASSERT_THAT(reply.value.get<std::string>(), EndsWith(".mp3"))
      << "a converter that ran too early got no file";
  auto converted = testing::read_wav(reply.value.get<std::string>());
  EXPECT_GT(converted.samples.size(), 16000u);
  EXPECT_EQ(converted.data_size, converted.samples.size() * 2) << "the converter saw the finalised file";
  EXPECT_TRUE(testing::all_equal(converted.samples, 8191));
}

TEST_F(RecordingCommandsTest, WithoutAConverterTheWavStaysAndItsPathIsTheAnswer) {
  testing::TempDir empty;
  testing::ScopedEnv no_converter("PATH", empty.path().string());
  start();
  ASSERT_TRUE(invoke("start_mic_recording", Json{{"deviceId", ""}}).ok);
  ASSERT_TRUE(audio_recorded(snapshot().mic_file_path));
  ::testing::internal::CaptureStderr();
  auto reply = invoke("stop_mic_recording");
  auto err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  std::filesystem::path wav = reply.value.get<std::string>();
  EXPECT_EQ(wav.extension(), ".wav");
  EXPECT_TRUE(std::filesystem::exists(wav));
  EXPECT_THAT(err, HasSubstr("MP3 conversion failed: Failed to execute FFmpeg: "));
}

TEST_F(RecordingCommandsTest, AStopAnswersTheFailureOfItsCaptureUnlessItsAudioWasConverted) {
  // The capture never made a file: its error is the answer, not the path of a file that does not exist. A
  // system recording's start waits for its output to open, and answers the failure itself.
  rig.audio->remove("spk");
  rig.audio->set_default(Flow::capture, std::nullopt);
  start(400);
  for (const bool refusing_output : {false, true}) {
    SCOPED_TRACE(refusing_output ? "an output that refuses the stream" : "no output");
    if (refusing_output) {
      auto hdmi = device("hdmi", "HDMI");
      hdmi.fails_at = platform::audio::fake::SetupStep::initialize;
      rig.audio->add(Flow::render, hdmi);
      rig.audio->set_default(Flow::render, "hdmi");
    }
    ::testing::internal::CaptureStderr();
    auto started = invoke("start_system_recording", Json{{"micEnabled", false}});
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(started.ok) << started.value.dump();
    EXPECT_THAT(started.value.get<std::string>(),
                StartsWith(refusing_output ? "Failed to initialize client: "
                                           : "Failed to get default render device: "));
    EXPECT_FALSE(snapshot().is_system_recording);
    EXPECT_FALSE(snapshot().system_file_path);
    EXPECT_FALSE(invoke("stop_system_recording").ok) << "no recording to stop";
  }
  rig.audio->remove("hdmi");
  {
    ASSERT_TRUE(invoke("start_mic_recording", Json{{"deviceId", ""}}).ok);
    ::testing::internal::CaptureStderr();
    auto reply = invoke("stop_mic_recording");
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(reply.ok) << reply.value.dump();
    EXPECT_THAT(reply.value.get<std::string>(), StartsWith("Failed to get default capture device: "));
  }
  EXPECT_TRUE(std::filesystem::is_empty(recordings()));

  // A microphone whose file cannot take its samples: room for 200 of them, then every write fails. What it
  // took is converted, so the recording is there to be listed: its path is the answer.
  rig.audio->set_default(Flow::capture, "mic");
  ASSERT_TRUE(invoke("start_mic_recording", Json{{"deviceId", "mic"}}).ok);
  ASSERT_TRUE(eventually([&] { return rig.clock->elapsed() > 2s; }));
  ::testing::internal::CaptureStderr();
  auto full = invoke("stop_mic_recording");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(full.ok) << full.value.dump();
  ASSERT_THAT(full.value.get<std::string>(), EndsWith(".mp3"));
  EXPECT_EQ(testing::read_wav(full.value.get<std::string>()).samples, std::vector<std::int16_t>(200, 8191))
      << "what it took is kept";
}

TEST_F(RecordingCommandsTest, AStopAnswersAPathOnlyForAFileThatHoldsAudio) {
  start();
  struct Case {
    const char* label;
    const char* device;
    bool remove_file;  // someone removes the recording's file while it records
    const char* answer;
  };
  const Case cases[] = {
      // A device that delivers nothing, as a recording stopped before the device's first audio.
      {"no audio", "cam", false, "Recording stopped before any audio was recorded"},
      {"file gone", "mic", true, "Recording stopped but its file is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto began = rig.clock->elapsed();
    ASSERT_TRUE(invoke("start_mic_recording", Json{{"deviceId", c.device}}).ok);
    const auto wav = *snapshot().mic_file_path;
    ASSERT_TRUE(eventually([&] { return rig.clock->elapsed() > began + 1s; }));
    if (c.remove_file) {
      ASSERT_TRUE(eventually([&] {
        std::error_code ec;
        return std::filesystem::file_size(wav, ec) > 44 && !ec;
      }));
      std::filesystem::remove(wav);
    }
    ::testing::internal::CaptureStderr();
    auto reply = invoke("stop_mic_recording");
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value, Json(c.answer));
    EXPECT_TRUE(std::filesystem::is_empty(recordings())) << "no empty file is left";
  }
}

TEST_F(RecordingCommandsTest, AStartTakesItsFileNameAtOnce) {
  // A microphone whose set-up fails: its capture thread never writes a file of its own.
  auto broken = device("broken", "Broken", testing::constant_signal({0.25f}), 48000, 1);
  broken.fails_at = platform::audio::fake::SetupStep::activate;
  rig.audio->add(Flow::capture, std::move(broken));
  start();
  auto started = invoke("start_mic_recording", Json{{"deviceId", "broken"}});
  ASSERT_TRUE(started.ok);
  const std::string name =
      started.value.get<std::string>().substr(std::string("Microphone recording started: ").size());
  EXPECT_TRUE(std::filesystem::exists(recordings() / name)) << "the file exists from the start's answer on";

  // An upload of the same stem, converted while the recording runs, does not take the recording's MP3 name.
  testing::TempDir media;
  const auto stem = std::filesystem::path(name).stem().string();
  const auto source = media.path() / (stem + ".m4a");
  std::ofstream(source) << "upload";
  auto upload = invoke("convert_uploaded_file", Json{{"sourcePath", source.string()}});
  ASSERT_TRUE(upload.ok) << upload.value.dump();
  EXPECT_EQ(upload.value, Json(stem + "_2.mp3"));

  ::testing::internal::CaptureStderr();
  auto stopped = invoke("stop_mic_recording");
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(stopped.ok);
  EXPECT_THAT(stopped.value.get<std::string>(), StartsWith("Failed to create audio client: "));
  EXPECT_FALSE(std::filesystem::exists(recordings() / name)) << "the empty file goes with the stop";
  EXPECT_TRUE(std::filesystem::exists(recordings() / (stem + "_2.mp3")));
}

TEST_F(RecordingCommandsTest, TheMixSwitchAndItsGenerations) {
  start();
  // Switching it on while nothing records only sets the switch.
  EXPECT_EQ(invoke("set_system_mic_enabled", Json{{"enabled", true}}).value, Json());
  EXPECT_TRUE(snapshot().system_mic_enabled);
  EXPECT_EQ(snapshot().system_mic_generation, 0u);

  ASSERT_TRUE(invoke("start_system_recording", Json{{"micEnabled", true}}).ok);
  EXPECT_EQ(snapshot().system_mic_generation, 1u);
  ASSERT_TRUE(eventually([&] { return rig.audio->stats("mic").starts == 1; })) << "the default microphone";
  EXPECT_TRUE(invoke("set_system_mic_enabled", Json{{"enabled", true}, {"micDeviceId", "mic"}}).ok);
  EXPECT_TRUE(invoke("set_system_mic_enabled", Json{{"enabled", true}, {"micDeviceId", nullptr}}).ok);
  EXPECT_EQ(snapshot().system_mic_generation, 3u);
  // The two older threads retire at their next turn and stop their streams; the newest runs on.
  ASSERT_TRUE(eventually([&] { return rig.audio->stats("mic").stops == 2; }));
  // The newest thread opens its stream on its own time, possibly after the older ones have stopped theirs.
  EXPECT_TRUE(eventually([&] { return rig.audio->stats("mic").starts == 3; }));

  ASSERT_TRUE(audio_recorded(snapshot().system_file_path));
  EXPECT_TRUE(invoke("stop_system_recording").ok);
  EXPECT_TRUE(snapshot().system_mic_enabled) << "the stop leaves the switch for the next start";
  ASSERT_TRUE(eventually([&] { return rig.audio->stats("mic").stops == 3; }));
  EXPECT_EQ(snapshot().system_mic_buffer->size(), 0u);
  EXPECT_TRUE(events().empty());
}

TEST_F(RecordingCommandsTest, CaptureFailuresReachTheWindowsAsEvents) {
  rig.audio->remove("mic");
  rig.audio->remove("cam");
  start();
  ASSERT_TRUE(invoke("start_system_recording", Json{{"micEnabled", true}, {"micDeviceId", "mic"}}).ok);
  ASSERT_TRUE(eventually([&] { return !events().empty(); }));
  EXPECT_EQ(events(), std::vector<std::string>{"system-mic-failed"});
  EXPECT_FALSE(snapshot().system_mic_enabled) << "the failed mix switches itself off";
  EXPECT_TRUE(snapshot().is_system_recording) << "the system recording goes on without it";
  ASSERT_TRUE(audio_recorded(snapshot().system_file_path));
  auto reply = invoke("stop_system_recording");
  ASSERT_TRUE(reply.ok) << reply.value.dump();

  // An output that cannot be opened: the start answers it, and no recording was lost.
  rig.audio->remove("spk");
  ::testing::internal::CaptureStderr();
  auto refused = invoke("start_system_recording", Json{{"micEnabled", false}});
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(refused.ok);
  EXPECT_THAT(refused.value.get<std::string>(), StartsWith("Failed to get default render device: "));
  EXPECT_EQ(events(), std::vector<std::string>{"system-mic-failed"});
}

TEST_F(RecordingCommandsTest, TheMicrophoneListComesFromTheAudioLayer) {
  start();
  auto reply = invoke("get_microphones");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value.dump(),
            R"j([{"name":"Headset (Default)","id":"mic"},{"name":"Webcam","id":"cam"}])j");
}

}  // namespace
}  // namespace quellary
