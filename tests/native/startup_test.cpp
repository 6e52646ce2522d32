// The start-up routine: registrations, managed state and the fatal ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/headless/headless_backend.h"
#include "headless_app.h"
#include "recording/recording_state.h"
#include "shell/tray_anim_state.h"

namespace quellary {
namespace {

using ::testing::ElementsAre;

// Checks start-up at three depths: the builder alone, a whole program on a headless backend, and
// run_program in a child process that is expected to exit. The function hands out a factory, not a
// backend, so each call of it makes a new backend with its own recorder. The tests of failure swap
// in their own manifest builder through parts_with and look only at the exit code and standard
// error.
fw::BackendFactory headless_backend() {
  return [] {
    return std::make_unique<fw::headless::HeadlessBackend>(std::make_shared<fw::headless::Recorder>());
  };
}

TEST(StartupTest, RegistersTheSevenPluginsInTheirOrder) {
  auto builder = shell::make_app_builder(headless_backend());
  // ElementsAre compares the whole list, so a missing, extra or reordered name fails.
  EXPECT_THAT(builder.plugin_names(),
              ElementsAre("fs", "opener", "single-instance", "deep-link", "dialog", "updater", "process"));
}

TEST(StartupTest, BothManagedStatesAreThereFromTheFirstCall) {
  testing::HeadlessProgram program;
  EXPECT_TRUE(program.invoke("get_min_recording_disk_space_gb").ok);

  auto* recording = program.driver.app().state<recording::SharedRecordingState>();
  ASSERT_NE(recording, nullptr);
  {
    // The guard lives until the end of this block, so the recording state is unlocked before the
    // tray state is looked up.
    auto state = (*recording)->lock();
    EXPECT_FALSE(state->is_mic_recording || state->is_system_recording || state->system_mic_enabled);
    EXPECT_EQ(state->system_mic_generation, 0u);
    ASSERT_NE(state->system_mic_buffer, nullptr);
  }
  auto* tray = program.driver.app().state<shell::TrayAnimState>();
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(tray->flags->lock()->running);
}

TEST(StartupTest, TheMainWindowIsCreatedHiddenAndMaximised) {
  testing::HeadlessProgram program;
  auto windows = program.driver.recorder().windows();
  // The configured main window comes first; the setup hook adds the splash window after it.
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows[0].config.label, "main");
  EXPECT_EQ(windows[0].config.url, "index.html");
  EXPECT_FALSE(windows[0].visible);
  EXPECT_TRUE(windows[0].maximized);
}

shell::ProgramParts parts_with(shell::ManifestBuilder build) {
  shell::ProgramParts parts;
  parts.backend = headless_backend();
  parts.build_manifest = std::move(build);
  return parts;
}

// Exactly one line on standard error.
const char* const kOneLine = "^[^\n]*\n$";

TEST(StartupDeathTest, AFailedManifestBuildEndsTheProcessWith101) {
  // In this style the child runs the test binary afresh up to the statement, instead of going on
  // from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The return type is spelled out because a body that only throws would be deduced as void.
  EXPECT_EXIT(shell::run_program(parts_with([](fw::AssetTable) -> fw::AppManifest {
                throw std::runtime_error("broken configuration");
              })),
              ::testing::ExitedWithCode(101), kOneLine);
  EXPECT_EXIT(shell::run_program(parts_with([](fw::AssetTable) -> fw::AppManifest {
                throw std::runtime_error("broken configuration");
              })),
              ::testing::ExitedWithCode(101), "generated application context");
}

TEST(StartupDeathTest, AFailedRunEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Two windows with one label: the framework cannot create the second one.
  auto clashing = [](fw::AssetTable assets) {
    auto manifest = manifest::build_app_manifest(assets);
    // The manifest itself builds without error, so the failure comes later than in the test above.
    // front() needs at least one configured window.
    manifest.windows.push_back(manifest.windows.front());
    return manifest;
  };
  EXPECT_EXIT(shell::run_program(parts_with(clashing)), ::testing::ExitedWithCode(101), kOneLine);
  // The message must also name the label that clashes.
  EXPECT_EXIT(shell::run_program(parts_with(clashing)), ::testing::ExitedWithCode(101),
              "error while running the application: .*main");
}

}  // namespace
}  // namespace quellary
