// The shared recording state and the mix queue.
#include "recording/recording_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <numeric>
#include <vector>

namespace quellary::recording {
namespace {

std::vector<std::int16_t> ramp(std::size_t n, std::int16_t first = 1) {
  std::vector<std::int16_t> samples(n);
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

std::vector<std::int16_t> drain(MixQueue& q, std::size_t n) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(pop_system_mic_sample(q));
  return out;
}

TEST(MixQueueTest, KeepsTheNewestSamplesUpToTheBound) {
  struct Case {
    const char* label;
    std::vector<std::size_t> batches;
    std::size_t kept;
  };
  const Case cases[] = {
      {"4,000 at once keep the newest 3,200", {4000}, 3200}, {"exactly 3,200 are all kept", {3200}, 3200},
      {"two batches across the bound", {3000, 500}, 3200},   {"small batches add up", {100, 200, 300}, 600},
      {"an empty batch changes nothing", {10, 0}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MixQueue q;
    std::int16_t next = 1;
    std::vector<std::int16_t> all;
    for (auto n : c.batches) {
      auto batch = ramp(n, next);
      next = static_cast<std::int16_t>(next + n);
      all.insert(all.end(), batch.begin(), batch.end());
      q.append(batch);
    }
    ASSERT_EQ(q.size(), c.kept);
    std::vector<std::int16_t> newest(all.end() - static_cast<std::ptrdiff_t>(c.kept), all.end());
    EXPECT_EQ(drain(q, c.kept), newest) << "first in, first out, oldest dropped";
    EXPECT_EQ(q.size(), 0u);
  }
}

TEST(MixQueueTest, AppendsAndTakesAsAListWouldAroundAndAcrossTheBound) {
  // A steady exchange of packets, with bursts past the bound, against the plain list it stands for.
  MixQueue q;
  std::deque<std::int16_t> model;
  std::int16_t next = 1;
  const std::size_t appends[] = {800, 800, 1700, 0, 3199, 5, 4000, 1, 2500, 800};
  const std::size_t takes[] = {500, 1000, 0, 3300, 7, 800, 1, 3200, 900, 2000};
  for (std::size_t step = 0; step < std::size(appends); ++step) {
    SCOPED_TRACE(step);
    auto batch = ramp(appends[step], next);
    next = static_cast<std::int16_t>(next + appends[step]);
    q.append(batch);
    model.insert(model.end(), batch.begin(), batch.end());
    while (model.size() > kMixQueueBound) model.pop_front();
    ASSERT_EQ(q.size(), model.size());

    std::vector<std::int16_t> got(takes[step], -1), expected(takes[step], 0);
    q.pop_into(got);
    for (std::size_t i = 0; i < takes[step] && !model.empty(); ++i) {
      expected[i] = model.front();
      model.pop_front();
    }
    ASSERT_EQ(got, expected);
    ASSERT_EQ(q.size(), model.size());
    if (!model.empty()) {
      EXPECT_EQ(pop_system_mic_sample(q), model.front());
      model.pop_front();
    }
  }
}

TEST(MixQueueTest, AnEmptyQueueGivesSilence) {
  MixQueue q;
  EXPECT_EQ(pop_system_mic_sample(q), 0);
  q.append(std::vector<std::int16_t>{-7});
  EXPECT_EQ(pop_system_mic_sample(q), -7);
  EXPECT_EQ(pop_system_mic_sample(q), 0);
  q.append(ramp(5));
  q.clear();
  EXPECT_EQ(pop_system_mic_sample(q), 0);
}

TEST(MixQueueTest, ABatchTakesTheOldestInOrderThenSilence) {
  MixQueue q;
  q.append(std::vector<std::int16_t>{4, 5, 6});
  std::vector<std::int16_t> two(2, -1);
  q.pop_into(two);
  EXPECT_EQ(two, (std::vector<std::int16_t>{4, 5}));
  std::vector<std::int16_t> four(4, -1);
  q.pop_into(four);
  EXPECT_EQ(four, (std::vector<std::int16_t>{6, 0, 0, 0})) << "what is missing is silence";
  EXPECT_EQ(q.size(), 0u);
}

TEST(MixQueueTest, TheLoopbackSideKeepsWhatFollowsADiscardInItsPlace) {
  MixQueue q;
  q.append(ramp(3000));
  q.append(ramp(480, 3001));  // the 280 oldest give way
  EXPECT_EQ(q.size(), kMixQueueBound);
  EXPECT_EQ(q.in_step(), 3480u) << "the discarded count as the moments they stood for";
  std::vector<std::int16_t> out(300, -1);
  q.take_into(out);
  std::vector<std::int16_t> expected(280, 0);
  expected.push_back(281);
  for (std::int16_t v = 282; v <= 300; ++v) expected.push_back(v);
  EXPECT_EQ(out, expected) << "silence for the discarded, then the sample that followed them";
  EXPECT_EQ(q.in_step(), 3180u);
  EXPECT_EQ(pop_system_mic_sample(q), 301) << "the plain pop is unchanged";
  q.append(ramp(4000, 1));
  q.clear();
  EXPECT_EQ(q.in_step(), 0u);
}

TEST(MixQueueTest, TheLoopbackSideDropsTheLateSamplesItGaveSilenceFor) {
  // The system audio of six moments waited its patience, and the microphone had delivered `delivered` of
  // them; it then delivers six more, counting from 101.
  struct Case {
    const char* label;
    std::size_t delivered;
    bool new_stream;
    std::vector<std::int16_t> next;
  };
  for (const Case c : {
           Case{"the late samples are dropped, the ones after keep their place", 2, false, {105, 106}},
           Case{"a stream that had not delivered yet owes nothing", 0, false, {101, 102}},
           Case{"a reopened stream owes nothing", 2, true, {101, 102}},
       }) {
    SCOPED_TRACE(c.label);
    MixQueue q;
    q.append(ramp(c.delivered, 1));
    std::vector<std::int16_t> out(6, -1);
    q.take_into_owing_late(out);
    std::vector<std::int16_t> expected = ramp(c.delivered, 1);
    expected.resize(6, 0);
    EXPECT_EQ(out, expected) << "silence for what has not come";
    if (c.new_stream) q.begin_stream();
    q.append(ramp(6, 101));
    std::vector<std::int16_t> next(2, -1);
    q.take_into(next);
    EXPECT_EQ(next, c.next);
  }
}

TEST(RecordingStateTest, StartsWithEverythingOff) {
  auto queue = std::make_shared<MixQueue>();
  auto shared = create_recording_state(queue);
  auto state = shared->lock();
  EXPECT_FALSE(state->is_mic_recording);
  EXPECT_FALSE(state->mic_paused);
  EXPECT_FALSE(state->mic_file_path);
  EXPECT_FALSE(state->is_system_recording);
  EXPECT_FALSE(state->system_paused);
  EXPECT_FALSE(state->system_file_path);
  EXPECT_FALSE(state->system_mic_enabled);
  EXPECT_EQ(state->system_mic_generation, 0u);
  EXPECT_EQ(state->system_mic_buffer, queue);
  EXPECT_EQ(state->system_mic_buffer->size(), 0u);
}

TEST(RecordingStateTest, ANewerMixGenerationRetiresTheOlderOne) {
  auto shared = create_recording_state(std::make_shared<MixQueue>());
  auto state = shared->lock();
  state->is_system_recording = true;
  state->system_mic_enabled = true;

  auto first = begin_mix_generation(*state);
  EXPECT_TRUE(mix_generation_is_current(*state, first));
  auto second = begin_mix_generation(*state);
  EXPECT_EQ(second, first + 1);
  EXPECT_FALSE(mix_generation_is_current(*state, first));
  EXPECT_TRUE(mix_generation_is_current(*state, second));

  // The older thread's failed set-up must not switch off the mix of the newer one.
  retire_failed_mix_generation(*state, first);
  EXPECT_TRUE(state->system_mic_enabled);
  retire_failed_mix_generation(*state, second);
  EXPECT_FALSE(state->system_mic_enabled);
  EXPECT_EQ(state->system_mic_generation, second) << "never reset or lowered";

  state->system_mic_enabled = true;
  state->is_system_recording = false;
  EXPECT_FALSE(mix_generation_is_current(*state, second)) << "a stopped recording retires the mix thread";
}

}  // namespace
}  // namespace quellary::recording
