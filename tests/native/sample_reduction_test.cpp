// The reduction of captured float frames to 16 kHz mono 16-bit samples, and the saturating mix.
#include "recording/sample_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quellary::recording {
namespace {

// Packs float frames into raw byte packets, runs them through a Reducer and checks three things:
// the 16-bit samples, the frames they come from and the phase left over. A reducer carries its
// phase from one call to the next, so packets have to go in stream order and a test that wants
// phase zero makes a new reducer. Fixed tables cover scaling, clamping and frame picking; a plain
// reference loop then checks long signals in awkward packet sizes. Mixing two samples is tested
// apart from all this.
std::vector<std::byte> frames_of(const std::vector<float>& interleaved) {
  std::vector<std::byte> bytes(interleaved.size() * sizeof(float));
  std::memcpy(bytes.data(), interleaved.data(), bytes.size());
  return bytes;
}

struct Emitted {
  std::vector<std::int16_t> samples;
  std::vector<std::size_t> frames;  // 1-based frame numbers the samples came from
};

// Runs packets of single-channel frames numbered 1, 2, 3 ... through one reducer.
Emitted positions(double ratio, const std::vector<std::uint32_t>& packet_frames) {
  Reducer reducer(1, ratio);
  Emitted out;
  // Runs on across packets, so a frame's number is its place in the whole stream and not in its
  // packet.
  std::size_t next = 1;
  for (auto n : packet_frames) {
    std::vector<float> values;
    // Frame k holds k / 32767, which the reduction scales back to the sample k: a sample of 12
    // came from frame 12. This works only while frame numbers fit a 16-bit sample.
    for (std::uint32_t i = 0; i < n; ++i) values.push_back(static_cast<float>(next + i) / 32767.0f);
    auto bytes = frames_of(values);
    reducer.reduce(bytes, n, [&](std::int16_t s) {
      out.frames.push_back(static_cast<std::size_t>(s + 0.5));
      out.samples.push_back(s);
      // True asks for the next sample; false would end the packet early.
      return true;
    });
    next += n;
  }
  return out;
}

TEST(SampleReductionTest, ValuesBecomeSamplesAsTheTableSays) {
  struct Case {
    const char* label;
    std::vector<float> frame;  // one frame, its channels
    std::int16_t sample;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The scale is 32767 on both sides, so -1.0 gives -32767 and only clamping reaches -32768.
  // Truncation shows in 0.99999 x 32767 = 32766.67, which becomes 32766. One NaN channel spoils
  // the sum, so the whole frame turns into 0 even though its other channel holds 0.5.
  const Case cases[] = {
      {"stereo 0.5 and 0.25: (0.75 / 2) x 32767 = 12287.625", {0.5f, 0.25f}, 12287},
      {"average 1.0", {1.0f}, 32767},
      {"average -1.0", {-1.0f}, -32767},
      {"2.0 clamps high", {2.0f, 2.0f}, 32767},
      {"-2.0 clamps low", {-2.0f}, -32768},
      {"0.99999 truncates", {0.99999f}, 32766},
      {"small negative truncates toward zero", {-0.5f / 32767.0f}, 0},
      {"NaN is silence", {nan, 0.5f}, 0},
      {"infinity clamps", {std::numeric_limits<float>::infinity()}, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Ratio 1.0: every frame gives a sample.
    Reducer reducer(static_cast<unsigned>(c.frame.size()), 1.0);
    auto bytes = frames_of(c.frame);
    std::vector<std::int16_t> got;
    reducer.reduce(bytes, 1, [&](std::int16_t s) {
      got.push_back(s);
      return true;
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.sample);
  }
}

TEST(SampleReductionTest, DecimationPicksFramesAndCarriesThePhaseAcrossPackets) {
  struct Case {
    const char* label;
    double ratio;
    std::vector<std::uint32_t> packets;
    std::vector<std::size_t> frames;
  };
  // Each frame adds 1 to the phase, and a sample is due once the phase reaches the ratio, which is
  // then subtracted. At 2.75625, frame 3 leaves 0.24375 and frame 12 leaves 0.975, so frame 14
  // already reaches 2.975 and the step is two frames instead of three. In the case of two packets
  // at ratio 3, the first packet ends with phase 2 and the next frame completes the step.
  const Case cases[] = {
      {"48 kHz: every third frame", downsample_ratio(48000), {12}, {3, 6, 9, 12}},
      {"44.1 kHz: the phase drifts", downsample_ratio(44100), {25}, {3, 6, 9, 12, 14, 17, 20, 23, 25}},
      {"two packets of 2 frames at ratio 3: one sample, the third frame", 3.0, {2, 2}, {3}},
      {"44.1 kHz split into odd packets: same frames",
       downsample_ratio(44100),
       {4, 7, 1, 13},
       {3, 6, 9, 12, 14, 17, 20, 23, 25}},
      {"8 kHz: one sample per frame, never more", downsample_ratio(8000), {4}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(positions(c.ratio, c.packets).frames, c.frames);
  }
  EXPECT_DOUBLE_EQ(downsample_ratio(44100), 2.75625);
}

TEST(SampleReductionTest, OnlyWholeFramesOfThePacketAreRead) {
  Reducer reducer(2, 1.0);
  // Three frames' worth of bytes plus half a frame, of which the packet claims two frames.
  auto bytes = frames_of({0.5f, 0.5f, 0.25f, 0.25f, 1.0f, 1.0f, 1.0f});
  std::vector<std::int16_t> got;
  // The claimed count is the limit here: the third frame is in the buffer but must not come out.
  // 0.5 gives 16383.5 and 0.25 gives 8191.75, both cut down.
  reducer.reduce(bytes, 2, [&](std::int16_t s) {
    got.push_back(s);
    return true;
  });
  EXPECT_EQ(got, (std::vector<std::int16_t>{16383, 8191}));
  got.clear();
  // Now the bytes are the limit: a stereo frame takes 8 of them, so 10 bytes hold one frame
  // although three are claimed.
  reducer.reduce(std::span(bytes).first(10), 3, [&](std::int16_t s) {
    got.push_back(s);
    return true;
  });
  EXPECT_EQ(got.size(), 1u) << "10 bytes hold one whole stereo frame";
}

TEST(SampleReductionTest, AStoppedPacketKeepsThePhaseStepOfItsLastSample) {
  Reducer reducer(1, 3.0);
  auto bytes = frames_of(std::vector<float>(9, 0.1f));
  int calls = 0;
  // The first call already returns false, as 1 < 1 does not hold. Frames 1 to 3 bring the phase to
  // 3 and back to 0; frames 4 to 9 no longer count towards it.
  reducer.reduce(bytes, 9, [&](std::int16_t) { return ++calls < 1; });
  EXPECT_EQ(calls, 1);
  EXPECT_DOUBLE_EQ(reducer.phase(), 0.0) << "the third frame's step was taken, the rest dropped";
  // From phase 0, seven frames make two full steps of three and leave 1.
  EXPECT_EQ(reducer.skip_silent(7), 2u) << "silent frames move the phase like any other";
  EXPECT_DOUBLE_EQ(reducer.phase(), 1.0);
}

// The reduction as its definition reads: every frame's channel sum, then the phase step, then the sample.
std::vector<std::int16_t> reduce_frame_by_frame(const std::vector<float>& interleaved, unsigned channels,
                                                double ratio, const std::vector<std::size_t>& packets,
                                                double& phase) {
  std::vector<std::int16_t> out;
  std::size_t frame = 0;
  for (const auto n : packets) {
    for (std::size_t f = frame; f < frame + n; ++f) {
      float sum = 0.0f;
      for (unsigned c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
      phase += 1.0;
      // An if and not a loop, so a frame gives one sample at most, whatever the ratio.
      if (phase >= ratio) {
        out.push_back(float_to_sample(sum / static_cast<float>(channels)));
        // Subtracting keeps the fraction beyond the ratio; setting the phase to zero would lose it
        // and slow the output at 44.1 kHz.
        phase -= ratio;
      }
    }
    frame += n;
  }
  return out;
}

TEST(SampleReductionTest, WholePacketsGiveTheSamplesAndThePhaseOfTheFrameByFrameDefinition) {
  struct Case {
    const char* label;
    unsigned channels;
    double ratio;
    std::vector<std::size_t> packets;
  };
  const Case cases[] = {
      {"48 kHz stereo, 50 ms packets", 2, downsample_ratio(48000), {2400, 2400, 2400}},
      {"48 kHz stereo, packets that split the steps", 2, downsample_ratio(48000), {1, 2, 4, 1000, 7, 0, 5}},
      {"44.1 kHz stereo", 2, downsample_ratio(44100), {2205, 1, 3000, 17}},
      {"96 kHz mono", 1, downsample_ratio(96000), {5, 6, 7, 1000}},
      {"16 kHz six channels: every frame", 6, 1.0, {3, 300}},
      {"8 kHz: one sample per frame", 1, downsample_ratio(8000), {10, 11}},
      {"22.05 kHz", 2, downsample_ratio(22050), {999, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::size_t frames = 0;
    for (auto n : c.packets) frames += n;
    std::vector<float> values(frames * c.channels);
    // The sine changes from value to value, so a sample taken from the wrong frame shows, and its
    // peak of 0.9 keeps clamping out of the comparison.
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.37) * 0.9);
    double expected_phase = 0.0;
    const auto expected = reduce_frame_by_frame(values, c.channels, c.ratio, c.packets, expected_phase);

    // Each way of reducing needs a reducer of its own, since a shared one would advance its phase
    // twice per packet.
    Reducer into(c.channels, c.ratio), each(c.channels, c.ratio);
    std::vector<std::int16_t> got_into, got_each, packet;
    std::size_t frame = 0;
    for (const auto n : c.packets) {
      auto bytes = frames_of(
          std::vector<float>(values.begin() + static_cast<std::ptrdiff_t>(frame * c.channels),
                             values.begin() + static_cast<std::ptrdiff_t>((frame + n) * c.channels)));
      // The same vector goes in every round without being cleared, so reduce_into has to replace
      // its contents; if it appended, earlier samples would be counted again below.
      into.reduce_into(bytes, static_cast<std::uint32_t>(n), packet);
      got_into.insert(got_into.end(), packet.begin(), packet.end());
      each.reduce(bytes, static_cast<std::uint32_t>(n), [&](std::int16_t s) {
        got_each.push_back(s);
        return true;
      });
      frame += n;
    }
    EXPECT_EQ(got_into, expected);
    EXPECT_EQ(got_each, expected);
    // Exact equality on purpose: a shortcut over whole packets may not differ from the
    // step-by-step phase even by rounding.
    EXPECT_EQ(into.phase(), expected_phase);
    EXPECT_EQ(each.phase(), expected_phase);
  }
}

TEST(SampleReductionTest, MixingSaturates) {
  struct Case {
    std::int16_t system, mic, sum;
  };
  // 30000 + 10000 is 40000, which would wrap to -25536 in 16 bits; the mix has to stop at 32767.
  // -32768 + -1 checks the lower end by a single step.
  const Case cases[] = {{30000, 10000, 32767}, {-30000, -10000, -32768}, {100, -300, -200},
                        {32767, 0, 32767},     {-32768, -1, -32768},     {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(mix_samples(c.system, c.mic), c.sum) << c.system << " + " << c.mic;
}

}  // namespace
}  // namespace quellary::recording
