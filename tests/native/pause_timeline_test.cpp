// A recording's pauses on the wall clock: where a moment stands in the recording, and which parts of a run
// of samples are left out.
#include "recording/pause_timeline.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace quellary::recording {
namespace {

using Part = std::tuple<std::uint64_t, std::size_t, std::size_t>;  // position, offset, count

std::vector<Part> parts_of(const PauseTimeline& timeline, std::uint64_t at, std::size_t count) {
  std::vector<Part> parts;
  timeline.unpaused(at, count, [&](std::uint64_t position, std::size_t offset, std::size_t n) {
    parts.emplace_back(position, offset, n);
  });
  return parts;
}

TEST(PauseTimelineTest, MomentsInsideAPauseAreLeftOutAndThoseAfterItCloseUp) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pauses;  // from, to; to 0 for one still open
    std::uint64_t at;
    std::size_t count;
    std::vector<Part> parts;
    std::uint64_t end;  // where the run's end stands in the recording
  };
  const Case cases[] = {
      {"no pause", {}, 10, 5, {{10, 0, 5}}, 15},
      {"before a pause", {{100, 150}}, 20, 30, {{20, 0, 30}}, 50},
      {"across a pause", {{100, 150}}, 90, 100, {{90, 0, 10}, {100, 60, 40}}, 140},
      {"inside a pause", {{100, 150}}, 110, 20, {}, 100},
      {"after two pauses", {{100, 150}, {200, 210}}, 300, 10, {{240, 0, 10}}, 250},
      {"across two pauses",
       {{100, 150}, {200, 210}},
       90,
       130,
       {{90, 0, 10}, {100, 60, 50}, {150, 120, 10}},
       160},
      {"into an open pause", {{100, 0}}, 90, 20, {{90, 0, 10}}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PauseTimeline timeline;
    for (const auto& [from, to] : c.pauses) {
      timeline.pause(from);
      if (to != 0) timeline.resume(to);
    }
    EXPECT_EQ(parts_of(timeline, c.at, c.count), c.parts);
    EXPECT_EQ(timeline.recording(c.at + c.count), c.end);
  }
}

TEST(PauseTimelineTest, APauseNeverStartsBeforeTheLastOneEndedNorEndsBeforeItStarted) {
  PauseTimeline timeline;
  timeline.pause(100);
  timeline.pause(120);  // already paused: the first moment stands
  timeline.resume(150);
  timeline.pause(140);   // asked for before the last resume: from the resume on
  timeline.resume(130);  // before its own start: an empty pause
  EXPECT_FALSE(timeline.paused());
  EXPECT_EQ(timeline.recording(200), 150u);
  EXPECT_EQ(parts_of(timeline, 145, 10), (std::vector<Part>{{100, 5, 5}}));
}

}  // namespace
}  // namespace quellary::recording
