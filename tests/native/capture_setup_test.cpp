// Listing microphones, choosing a capture endpoint and setting up a capture on the fake audio layer.
#include "recording/capture_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture_rig.h"
#include "recording/microphones.h"

namespace quellary::recording {
namespace {

using platform::audio::Flow;
using platform::audio::fake::FakeDevice;
using testing::device;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Compares the whole JSON text, so the order of entries, the " (Default)" suffix and the absence
// of duplicates are checked together.
TEST(MicrophonesTest, TheDefaultComesFirstOnceAndNamelessEndpointsAreLeftOut) {
  struct Case {
    const char* label;
    std::vector<FakeDevice> devices;
    std::optional<std::string> default_id;
    std::string json;
  };
  // Has an id but a name that cannot be read, so it can still be set as the default and be
  // recognised by that id.
  auto nameless = [](std::string id) {
    auto d = device(id, "x");
    d.name_fails = true;
    return d;
  };
  // The given id "ignored" must not show up anywhere: with id_fails set, the expected entry
  // carries an empty id instead.
  auto idless = [](std::string name) {
    auto d = device("ignored", name);
    d.id_fails = true;
    return d;
  };
  // In the third case the nameless default "b" produces no entry, neither as the default nor from
  // the list, yet "Headset" does not become the default in its place. The fallback entry appears
  // in the cases where nothing else is left to list.
  const std::vector<Case> cases = {
      {"nothing at all: the fallback entry",
       {},
       std::nullopt,
       R"j([{"name":"Default Microphone","id":""}])j"},
      {"the default first, not listed again",
       {device("a", "Headset"), device("b", "Webcam")},
       "b",
       R"j([{"name":"Webcam (Default)","id":"b"},{"name":"Headset","id":"a"}])j"},
      {"a default without a name is missing and still excluded",
       {device("a", "Headset"), nameless("b")},
       "b",
       R"j([{"name":"Headset","id":"a"}])j"},
      {"an endpoint whose id fails is listed with an empty id",
       {device("a", "Headset"), idless("USB")},
       "a",
       R"j([{"name":"Headset (Default)","id":"a"},{"name":"USB","id":""}])j"},
      {"only a nameless default: the fallback entry",
       {nameless("b")},
       "b",
       R"j([{"name":"Default Microphone","id":""}])j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new rig for each case, so endpoints and defaults do not carry over.
    testing::CaptureRig rig;
    for (const auto& d : c.devices) rig.audio->add(Flow::capture, d);
    // An output device is present in every case, and no expected list names it: microphones come
    // from the capture flow alone.
    rig.audio->add(Flow::render, device("spk", "Speakers"));
    rig.audio->set_default(Flow::capture, c.default_id);
    auto session = rig.audio->open_session();
    EXPECT_EQ(microphones_json(get_microphones(*session)).dump(), c.json);
  }
}

// The default is looked up apart from the list, so it survives a failed listing; "Webcam", which
// is known through the list alone, is lost.
TEST(MicrophonesTest, AListThatCannotBeHadLeavesOnlyTheDefault) {
  testing::CaptureRig rig;
  rig.audio->add(Flow::capture, device("a", "Headset"));
  rig.audio->add(Flow::capture, device("b", "Webcam"));
  rig.audio->set_default(Flow::capture, "a");
  rig.audio->fail_listing(true);
  auto session = rig.audio->open_session();
  EXPECT_EQ(microphones_json(get_microphones(*session)).dump(),
            R"j([{"name":"Headset (Default)","id":"a"}])j");
}

TEST(CaptureSetupTest, SelectionFallsBackToTheDefaultWithTheCallersTexts) {
  // The chosen field has two readings, picked by ok: the exact id of the opened endpoint, or the
  // prefix of the error.
  struct Case {
    const char* label;
    std::string id;
    bool has_default;
    bool listing_fails;
    const SetupTexts* texts;
    std::string chosen;  // the id opened, or the error's beginning
    bool ok;
    std::string printed;
  };
  // Three situations lead to the default or its absence: an empty id, an unknown id and a failed
  // listing. A failed listing is an error even though a default exists, so it does not count as an
  // unknown id. "B" against the device "b" shows that ids are compared with letter case. The two
  // text sets differ in their error prefixes and in whether the fallback prints a line.
  const Case cases[] = {
      {"empty id: the default", "", true, false, &kMicSetupTexts, "a", true, ""},
      {"a known id, letter case matters", "b", true, false, &kMicSetupTexts, "b", true, ""},
      {"an unknown id prints and takes the default", "B", true, false, &kMicSetupTexts, "a", true,
       "Device ID 'B' not found, using default microphone\n"},
      {"the mix takes the default silently", "gone", true, false, &kMixSetupTexts, "a", true, ""},
      {"no default, empty id", "", false, false, &kMicSetupTexts,
       "Failed to get default capture device: ", false, ""},
      {"no default, empty id, mix", "", false, false, &kMixSetupTexts, "no default capture device: ", false,
       ""},
      {"no default after the fallback, mix", "gone", false, false, &kMixSetupTexts,
       "no capture device: ", false, ""},
      {"the list fails", "b", true, true, &kMicSetupTexts, "Failed to get device collection: ", false, ""},
      {"the list fails, mix", "b", true, true, &kMixSetupTexts, "device collection: ", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::CaptureRig rig;
    rig.audio->add(Flow::capture, device("a", "Headset"));
    rig.audio->add(Flow::capture, device("b", "Webcam"));
    if (c.has_default) rig.audio->set_default(Flow::capture, "a");
    rig.audio->fail_listing(c.listing_fails);
    auto session = rig.audio->open_session();
    ::testing::internal::CaptureStdout();
    // Standard output is captured around this one call, so the comparison below also proves that
    // the silent cases print nothing.
    auto endpoint = select_capture_endpoint(*session, c.id, *c.texts);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    ASSERT_EQ(endpoint.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*(*endpoint)->id(), c.chosen);
    } else {
      EXPECT_THAT(endpoint.error(), StartsWith(c.chosen));
      // Strictly longer than the prefix: the prefix alone would hide the reason the audio layer
      // gave.
      EXPECT_GT(endpoint.error().size(), c.chosen.size()) << "the audio layer's description follows";
    }
  }
}

TEST(CaptureSetupTest, FormatsTheCapturesCannotReadFailAtTheMixFormatStep) {
  struct Case {
    const char* label;
    platform::audio::MixFormat format;
  };
  // Each bad format is this good one with one property spoiled. Two float channels take 2 * 4 = 8
  // bytes a frame.
  auto f = FakeDevice::float_format(48000, 2);
  auto int16 = f;
  int16.sample_type = platform::audio::SampleType::int16;
  // 2 channels * 2 bytes, which is consistent for 16-bit samples, so the sample type is the one
  // thing wrong.
  int16.block_align = 4;
  auto no_channels = f;
  no_channels.channels = 0;
  // Zero channels * 4 bytes is 0, so the frame size agrees with the channel count and the count
  // itself has to be rejected.
  no_channels.block_align = 0;
  auto odd_block = f;
  odd_block.block_align = 6;
  const Case cases[] = {
      {"16-bit integers", int16}, {"no channels", no_channels}, {"a frame that is not 2 floats", odd_block}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::CaptureRig rig;
    auto d = device("a", "Mic");
    d.format = c.format;
    rig.audio->add(Flow::capture, d);
    rig.audio->set_default(Flow::capture, "a");
    auto session = rig.audio->open_session();
    auto endpoint = select_capture_endpoint(*session, "", kMixSetupTexts);
    // Selection accepts the endpoint; the format is refused in the setup step that follows.
    ASSERT_TRUE(endpoint);
    auto capture = set_up_capture_client(**endpoint, false, kMixSetupTexts);
    ASSERT_FALSE(capture);
    EXPECT_THAT(capture.error(), StartsWith("mix format: "));
  }
}

TEST(CaptureSetupTest, TheLoopbackOpensTheDefaultOutputAndPrintsItsFormat) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels;
    std::string line;
  };
  // The ratio is the device rate over 16000: 48000 / 16000 = 3.00, and 44100 / 16000 = 2.75625,
  // printed as 2.76.
  const Case cases[] = {{48000, 2, "System audio: device 48000Hz 2ch, downsample ratio 3.00\n"},
                        {44100, 1, "System audio: device 44100Hz 1ch, downsample ratio 2.76\n"}};
  for (const auto& c : cases) {
    testing::CaptureRig rig;
    rig.audio->add(Flow::render, device("spk", "Speakers", std::nullopt, c.rate, c.channels));
    rig.audio->set_default(Flow::render, "spk");
    auto session = rig.audio->open_session();
    ::testing::internal::CaptureStdout();
    auto loopback = open_loopback_capture(*session);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    ASSERT_TRUE(loopback) << loopback.error();
    EXPECT_EQ(loopback->endpoint_id, "spk");
    // Four bytes for each float sample: 8 for stereo, 4 for mono.
    EXPECT_EQ(loopback->bytes_per_frame, c.channels * 4u);
    EXPECT_TRUE(rig.audio->stats("spk").loopback);
    // The stream is already running when the function returns, and it was started once.
    EXPECT_EQ(rig.audio->stats("spk").starts, 1);
  }
  // A rig without devices has no default output, so opening fails with the prefix of that step.
  testing::CaptureRig none;
  auto session = none.audio->open_session();
  auto missing = open_loopback_capture(*session);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("Failed to get default render device: "));
}

}  // namespace
}  // namespace quellary::recording
