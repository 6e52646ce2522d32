// The shared recording state and the mix queue.
#include "recording/recording_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

namespace quellary::recording {
namespace {

// Each value tells its sample's place, so a lost, doubled or swapped sample shows in a comparison.
std::vector<std::int16_t> ramp(std::size_t n, std::int16_t first = 1) {
  std::vector<std::int16_t> samples(n);
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

using Clock = platform::audio::Clock;

// Counted from the clock's epoch, so the moments are exact and the tests don't depend on real
// time.
Clock::time_point at_ms(int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); }

TEST(MixQueueTest, HandsOverEverythingInOrderWithTheMomentsItsBatchesArrived) {
  MixQueue q;
  q.begin_stream(std::chrono::milliseconds(60));
  q.append(ramp(3), at_ms(10));
  q.append(std::vector<std::int16_t>{}, at_ms(15));
  // Gives 4 and 5, going on from the 1, 2, 3 above, so the whole take equals ramp(5).
  q.append(ramp(2, 4), at_ms(20));
  EXPECT_EQ(q.size(), 5u);
  MicTake take;
  q.take_all(take);
  EXPECT_EQ(take.samples, ramp(5));
  ASSERT_EQ(take.batches.size(), 2u) << "an empty batch is no batch";
  EXPECT_EQ(take.batches[0].samples, 3u);
  EXPECT_EQ(take.batches[0].arrived, at_ms(10));
  EXPECT_EQ(take.batches[0].stream_latency, std::chrono::milliseconds(60)) << "the stream's first batch";
  EXPECT_EQ(take.batches[1].samples, 2u);
  // Only the batch that opens a stream carries its latency; later ones have none.
  EXPECT_FALSE(take.batches[1].stream_latency);
  EXPECT_EQ(q.size(), 0u);
  // The same MicTake is used again: taking from an empty queue must clear what the last take left
  // in it.
  q.take_all(take);
  EXPECT_TRUE(take.samples.empty() && take.batches.empty());
}

TEST(MixQueueTest, HoldsAHeldUpServersBacklogAndKeepsThePlaceOfWhatItsBoundDiscards) {
  // Ten seconds of a backlog, as a held-up server hands it over, stays whole.
  MixQueue q;
  // 1000 batches of 160 samples make 160000, ten seconds at 16 kHz.
  for (int i = 0; i < 1000; ++i) q.append(std::vector<std::int16_t>(160, 1), at_ms(i));
  EXPECT_EQ(q.size(), 160000u);
  // Past the bound, the oldest give way, and the batch behind them counts them as moments without samples.
  q.clear();
  MicTake take;
  q.take_all(take);
  // The new stream drops the count of the samples cleared above, so the skipped figure below
  // starts from nothing. A latency of zero is still a value, unlike none.
  q.begin_stream(Clock::duration::zero());
  q.append(ramp(kMixQueueBound - 100), at_ms(1));
  // The two batches come to 200 more than the bound. The first loses its 200 oldest and keeps
  // kMixQueueBound - 100 - 200 samples, so the oldest left has the value 201.
  q.append(ramp(300, 1), at_ms(2));
  q.take_all(take);
  ASSERT_EQ(take.samples.size(), kMixQueueBound);
  ASSERT_EQ(take.batches.size(), 2u);
  EXPECT_EQ(take.batches[0].skipped, 200u);
  EXPECT_EQ(take.batches[0].samples, kMixQueueBound - 300);
  EXPECT_EQ(take.batches[0].stream_latency, Clock::duration::zero()) << "the stream still begins there";
  EXPECT_EQ(take.samples.front(), 201);
  // A batch larger than the bound keeps its newest samples; a batch discarded whole hands its place on.
  q.append(ramp(10), at_ms(3));
  // Alone 5 over the bound, it pushes out the 10 samples before it and its own first 5. That makes
  // 15 skipped, and 6 is the first value kept.
  q.append(ramp(kMixQueueBound + 5, 1), at_ms(4));
  q.take_all(take);
  ASSERT_EQ(take.batches.size(), 1u);
  EXPECT_EQ(take.batches[0].skipped, 10u + 5u);
  EXPECT_EQ(take.samples.front(), 6);
}

TEST(MixQueueTest, ClearingKeepsThePlaceOfAStreamThatGoesOnAndANewStreamOwesNothing) {
  MixQueue q;
  q.begin_stream(std::chrono::milliseconds(5));
  q.append(ramp(50), at_ms(1));
  q.clear();
  // Continues the ramp at 51, as the same stream would after the 50 samples thrown away.
  q.append(ramp(10, 51), at_ms(2));
  MicTake take;
  q.take_all(take);
  ASSERT_EQ(take.batches.size(), 1u);
  EXPECT_EQ(take.batches[0].skipped, 50u) << "what was thrown away stands for moments without samples";
  // The batch that carried the latency was cleared, so the next one takes it over.
  EXPECT_EQ(take.batches[0].stream_latency, std::chrono::milliseconds(5));
  q.append(ramp(50), at_ms(3));
  q.clear();
  // Begun after the clear, this stream must not inherit the 50 samples skipped in the old one.
  q.begin_stream(std::chrono::milliseconds(7));
  q.append(ramp(10), at_ms(4));
  q.take_all(take);
  ASSERT_EQ(take.batches.size(), 1u);
  EXPECT_EQ(take.batches[0].skipped, 0u);
  EXPECT_EQ(take.batches[0].stream_latency, std::chrono::milliseconds(7));
}

// Also checks that the state holds the very queue it was given, which is how both sides come to
// share it.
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

  // Each call hands out the next number and makes it the current one. A mix thread keeps its
  // number and can ask later whether it has been replaced.
  auto first = begin_mix_generation(*state);
  EXPECT_TRUE(mix_generation_is_current(*state, first));
  auto second = begin_mix_generation(*state);
  EXPECT_EQ(second, first + 1);
  EXPECT_FALSE(mix_generation_is_current(*state, first));
  EXPECT_TRUE(mix_generation_is_current(*state, second));

  // The older thread's failed set-up must not switch off the mix of the newer one.
  retire_failed_mix_generation(*state, first);
  EXPECT_TRUE(state->system_mic_enabled);
  // The current generation's failure does switch the mix off, while the number stays, so an old
  // thread can't match a later one.
  retire_failed_mix_generation(*state, second);
  EXPECT_FALSE(state->system_mic_enabled);
  EXPECT_EQ(state->system_mic_generation, second) << "never reset or lowered";

  // Switched on again so that the stopped recording is the only reason left for the generation not
  // to be current.
  state->system_mic_enabled = true;
  state->is_system_recording = false;
  EXPECT_FALSE(mix_generation_is_current(*state, second)) << "a stopped recording retires the mix thread";
}

}  // namespace
}  // namespace quellary::recording
