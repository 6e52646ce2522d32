// The mix-capture loop on the fake audio layer and a fake clock: generations, switching off, pauses and
// failed set-ups.
#include "recording/system_mic_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture_rig.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;
using platform::audio::Flow;
using testing::CaptureRig;
using testing::device;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct MixRun {
  std::string out, err;
};

// Each test starts with the recording and the mix both switched on and generation 1 begun, so a
// test only has to add a microphone and schedule whatever ends the loop.
class SystemMicTest : public ::testing::Test {
 protected:
  SystemMicTest() {
    auto s = state();
    s->is_system_recording = true;
    s->system_mic_enabled = true;
    generation = begin_mix_generation(*s);
  }
  // The lock lasts as long as the returned object: to the end of the statement when used inline,
  // or to the end of the scope when kept in a variable, as in the constructor.
  fw::Guarded<RecordingState>::Locked state() { return rig.state->lock(); }
  void add_mic(std::string id = "mic") {
    rig.audio->add(Flow::capture, device(id, "Mic", testing::constant_signal({0.25f}), 48000, 1));
    rig.audio->set_default(Flow::capture, id);
  }
  // Blocks on the test's own thread until the capture loop ends, so every timed change must be
  // scheduled on the rig or its clock before this call.
  MixRun run(std::string id = "") {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run_system_mic_capture({rig.sink(), std::move(id), rig.state, rig.env(), generation});
    auto out = ::testing::internal::GetCapturedStdout();
    auto err = ::testing::internal::GetCapturedStderr();
    return {std::move(out), std::move(err)};
  }
  MixQueue& queue() { return *state()->system_mic_buffer; }

  CaptureRig rig;
  std::uint64_t generation = 0;
};

TEST_F(SystemMicTest, FillsTheQueueUntilANewerGenerationTakesOver) {
  add_mic();
  std::size_t queued_at_1s = 0;
  MicTake take;
  rig.clock->at(1s, [&] {
    // The batches are taken out here, in mid-run, because the loop empties the queue when it
    // leaves and nothing would remain to inspect after run().
    queued_at_1s = queue().size();
    queue().take_all(take);
  });
  // Both switches stay on, so the only thing that can end the loop is that the state has moved
  // past the generation 1 this run was given.
  rig.at(2s, [](RecordingState& s) { begin_mix_generation(s); });
  auto r = run();
  // One second gives 16000 samples, so the queue holds 16 kHz audio; the tolerance of 160 is 10 ms
  // of it.
  EXPECT_NEAR(static_cast<double>(queued_at_1s), 16000.0, 160.0) << "nobody drains it here: it holds it all";
  ASSERT_FALSE(take.batches.empty());
  EXPECT_EQ(take.batches.front().stream_latency, 10ms) << "the stream's start, with its latency";
  EXPECT_EQ(queue().size(), 0u) << "a thread that leaves its loop empties the queue";
  EXPECT_EQ(r.out, "[SystemMic] capture started (gen 1)\n[SystemMic] capture stopped (gen 1)\n");
  EXPECT_LE(rig.clock->elapsed(), 2s + 5ms) << "retired at its next turn";
  // The retired thread must not switch off the mix, which by now belongs to the newer generation.
  EXPECT_TRUE(state()->system_mic_enabled);
  EXPECT_EQ(rig.audio->stats("mic").stops, 1);
}

TEST_F(SystemMicTest, EndsWhenTheMixOrTheRecordingIsSwitchedOff) {
  struct Case {
    const char* label;
    void (*change)(RecordingState&);
  };
  // Each case clears one flag and leaves the other set, which shows that either one alone ends the
  // loop.
  const Case cases[] = {{"mix off", [](RecordingState& s) { s.system_mic_enabled = false; }},
                        {"recording stopped", [](RecordingState& s) { s.is_system_recording = false; }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh rig per case restarts both the generation count and the clock, which the "(gen 1)"
    // text and the 505 ms limit rely on.
    CaptureRig local;
    local.audio->add(Flow::capture, device("mic", "Mic", testing::constant_signal({0.25f}), 48000, 1));
    local.audio->set_default(Flow::capture, "mic");
    std::uint64_t gen;
    {
      auto s = local.state->lock();
      s->is_system_recording = s->system_mic_enabled = true;
      gen = begin_mix_generation(*s);
    }
    local.at(500ms, c.change);
    ::testing::internal::CaptureStdout();
    run_system_mic_capture({local.sink(), "", local.state, local.env(), gen});
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("[SystemMic] capture stopped (gen 1)\n"));
    EXPECT_EQ(local.state->lock()->system_mic_buffer->size(), 0u);
    // The change comes at 500 ms, which leaves the loop 5 ms to notice it.
    EXPECT_LE(local.clock->elapsed(), 505ms);
  }
}

TEST_F(SystemMicTest, WhatComesWhileTheRecordingIsPausedIsHandedOver) {
  // A held-up server delivers during a pause what was captured before it: the recording, which knows when
  // it was paused, leaves out the rest.
  add_mic();
  state()->system_paused = true;
  std::size_t queued = 0;
  // The size has to be read before the loop sees the recording stop, since leaving the loop
  // empties the queue.
  rig.clock->at(1s, [&] { queued = queue().size(); });
  rig.at(1s, [](RecordingState& s) { s.is_system_recording = false; });
  (void)run();
  EXPECT_NEAR(static_cast<double>(queued), 16000.0, 160.0);
}

TEST_F(SystemMicTest, AnUnpluggedMicrophoneIdFallsBackToTheDefaultSilently) {
  add_mic("builtin");
  rig.at(100ms, [](RecordingState& s) { s.is_system_recording = false; });
  // No device has this id, so the single start counted on "builtin" shows that the default was
  // opened instead.
  auto r = run("usb-headset");
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("not found")));
  EXPECT_EQ(rig.audio->stats("builtin").starts, 1);
}

TEST_F(SystemMicTest, ASoundServerThatComesBackIsReopened) {
  add_mic();
  rig.clock->at(1s, [this] { rig.audio->stop_service(); });
  rig.clock->at(2s, [this] { rig.audio->start_service(); });
  // Clearing at 2.5 s drops whatever was queued before the outage. What is counted at 3 s is then
  // 0.5 s × 16000 = 8000 samples, all delivered after the server returned.
  rig.clock->at(2500ms, [this] { queue().clear(); });
  std::size_t queued = 0;
  rig.clock->at(3s, [&] { queued = queue().size(); });
  rig.at(3s, [](RecordingState& s) { s.is_system_recording = false; });
  auto r = run();
  EXPECT_THAT(r.out, HasSubstr("[SystemMic] reopened capture after the sound server came back (gen 1)\n"));
  EXPECT_NEAR(static_cast<double>(queued), 8000.0, 160.0) << "the microphone delivers again";
  // One start for the first opening and one for the reopening, both within the same generation.
  EXPECT_EQ(rig.audio->stats("mic").starts, 2);
}

TEST_F(SystemMicTest, AFailedSetUpSwitchesTheMixOffOnlyForTheCurrentGeneration) {
  struct Case {
    const char* label;
    bool newer_generation;
    std::string id;
    bool listing_fails;
    std::string error;
    bool enabled_after;
  };
  // No rig here gets a microphone, so every set-up fails, at a different step: looking up the
  // default, falling back from an unknown id, or listing the devices. The last case repeats the
  // first failure with an outdated generation.
  const Case cases[] = {
      {"no microphone, empty id", false, "", false,
       "[SystemMic] setup failed: no default capture device: ", false},
      {"no microphone after the fallback", false, "usb", false,
       "[SystemMic] setup failed: no capture device: ", false},
      {"no list", false, "usb", true, "[SystemMic] setup failed: device collection: ", false},
      {"a newer generation took over", true, "", false,
       "[SystemMic] setup failed: no default capture device: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CaptureRig local;
    local.audio->fail_listing(c.listing_fails);
    std::uint64_t gen;
    {
      // The inner scope releases the lock before the state is locked again below.
      auto s = local.state->lock();
      s->is_system_recording = s->system_mic_enabled = true;
      gen = begin_mix_generation(*s);
      // Makes gen outdated before the thread starts; the failure must then leave the mix enabled
      // for its new owner.
      if (c.newer_generation) begin_mix_generation(*s);
    }
    // Ten marker samples let the last check tell an untouched queue from an emptied one.
    local.state->lock()->system_mic_buffer->append(std::vector<std::int16_t>(10, 1), local.clock->now());
    ::testing::internal::CaptureStderr();
    system_mic_thread({local.sink(), c.id, local.state, local.env(), gen});
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), StartsWith(c.error));
    EXPECT_EQ(local.state->lock()->system_mic_enabled, c.enabled_after);
    // The failure event is expected in every case, even from an outdated generation that may not
    // change the switch.
    EXPECT_EQ(local.event_kinds(), std::vector<CaptureEvent>{CaptureEvent::system_mic_failed});
    EXPECT_EQ(local.state->lock()->system_mic_buffer->size(), 10u)
        << "a failed set-up leaves the queue alone";
  }
}

}  // namespace
}  // namespace quellary::recording
