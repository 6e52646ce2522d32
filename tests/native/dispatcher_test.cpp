// The command table and the dispatcher, driven through the headless backend exactly as a page calls them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "headless_app.h"
#include "shell/command_table.h"
#include "stand_in_program.h"
#include "temp_home.h"

namespace quellary {
namespace {

using fw::Json;
using ::testing::HasSubstr;

// One row of the table below: a call and the single reply it must get. The rows fill this struct
// by position, so a new field belongs at the end with a default; put anywhere else, it would shift
// the values of the rows.
struct DispatchCase {
  std::string label;
  std::string command;
  Json args;
  bool ok;
  // For a rejection: texts it must contain. For a success: the exact value.
  std::vector<std::string> error_parts;
  // Rejections leave this out. A success checked by prefix still has to pass `nullptr` here, just
  // to reach the field after it.
  Json value = nullptr;
  // For a success whose text carries a date: how it begins, in place of the exact value.
  std::string value_prefix = {};
};

// A quiet output to record from, so that a system recording can start.
recording::CaptureEnvironment one_output() {
  // The fake audio and the environment are given the same clock, so both tell the same time.
  auto clock = std::make_shared<platform::audio::SteadyClock>();
  auto audio = std::make_shared<platform::audio::fake::FakeAudio>(clock);
  audio->add(platform::audio::Flow::render, platform::audio::fake::FakeDevice{"spk", "Speakers"});
  // The id repeats that of the device just added; with any other, the default would name no device
  // in this fake.
  audio->set_default(platform::audio::Flow::render, "spk");
  return recording::CaptureEnvironment{audio, clock};
}

// googletest builds a new fixture for each test, so a recording started in one test is unknown to
// the next. Within one test the program lives on, and what a call starts is still there for the
// later calls.
class DispatcherTest : public ::testing::Test {
 protected:
  // The commands that now reach their bodies write into the program data folder: keep it in a temporary home.
  testing::TempHome home;
  // Declared after `home` because members are built in order and destroyed in reverse: the
  // temporary home is there before the program starts and until after it has ended.
  testing::HeadlessProgram program{one_output()};
};

// Runs the rows against one program, one after the other, and compares each reply with its row. A
// row covers either the reading of the arguments (missing, wrong type, null) or the handing on of
// a good call to its body.
TEST_F(DispatcherTest, ReadsArgumentsAndAnswersAsTheTableSays) {
  // The order of the rows matters. The row with only `micEnabled` really starts a system
  // recording, and the next one relies on it: its null `micDeviceId` is read as absent, so the
  // call reaches the body and is refused there as already in progress. The later microphone start
  // succeeds while that recording is still going.
  const std::vector<DispatchCase> cases = {
      {"fixed: least free space", "get_min_recording_disk_space_gb", Json::object(), true, {}, Json(5.0)},
      {"fixed: check permission", "check_screen_recording_permission", Json::object(), true, {}, Json(true)},
      {"fixed: request permission",
       "request_screen_recording_permission",
       Json::object(),
       true,
       {},
       Json(true)},
      {"fixed: settings do nothing", "open_screen_recording_settings", Json::object(), true, {}, Json()},
      {"extra keys are ignored",
       "get_min_recording_disk_space_gb",
       Json{{"x", 1}, {"deviceId", false}},
       true,
       {},
       Json(5.0)},
      {"case differs: not found",
       "Get_min_recording_disk_space_gb",
       Json::object(),
       false,
       {"Get_min_recording_disk_space_gb", "not found"}},
      {"trailing blank: not found",
       "get_recordings ",
       Json::object(),
       false,
       {"get_recordings ", "not found"}},
      {"unknown name: not found", "no_such_command", Json::object(), false, {"no_such_command", "not found"}},
      {"only micEnabled: micDeviceId is none",
       "start_system_recording",
       Json{{"micEnabled", true}},
       true,
       {},
       nullptr,
       "System recording started: Desktop_"},
      {"micDeviceId null is absent: the body refuses a second start",
       "start_system_recording",
       Json{{"micDeviceId", nullptr}, {"micEnabled", false}},
       false,
       {"System recording already in progress"}},
      {"only micDeviceId: micEnabled missing",
       "start_system_recording",
       Json{{"micDeviceId", "mic-1"}},
       false,
       {"micEnabled", "start_system_recording", "missing"}},
      {"micDeviceId of the wrong type",
       "start_system_recording",
       Json{{"micDeviceId", 7}, {"micEnabled", true}},
       false,
       {"micDeviceId", "start_system_recording", "invalid type"}},
      {"first failing argument wins",
       "set_system_mic_enabled",
       Json{{"enabled", "yes"}, {"micDeviceId", 3}},
       false,
       {"`enabled`", "set_system_mic_enabled", "invalid type: string, expected a boolean"}},
      {"boolean as number",
       "set_system_mic_enabled",
       Json{{"enabled", 1}},
       false,
       {"`enabled`", "invalid type: number, expected a boolean"}},
      {"boolean as string",
       "start_system_recording",
       Json{{"micEnabled", "true"}},
       false,
       {"`micEnabled`", "invalid type: string"}},
      {"empty object: deviceId missing",
       "start_mic_recording",
       Json::object(),
       false,
       {"deviceId", "start_mic_recording", "missing required key"}},
      {"empty text is passed on",
       "start_mic_recording",
       Json{{"deviceId", ""}},
       true,
       {},
       nullptr,
       "Microphone recording started: Mic_"},
      {"text given null is refused",
       "delete_recording",
       Json{{"filePath", nullptr}},
       false,
       {"filePath", "invalid type: null, expected a string"}},
      {"two texts read in order", "rename_recording", Json{{"newName", 1}}, false, {"oldPath", "missing"}},
      {"task: byte of 256",
       "save_temp_file",
       Json{{"data", {1, 256}}, {"filename", "a.mp3"}},
       false,
       {"`data`", "save_temp_file", "256"}},
      {"task: byte of -1",
       "save_temp_file",
       Json{{"data", {-1}}, {"filename", "a.mp3"}},
       false,
       {"`data`", "save_temp_file", "-1"}},
      {"task: byte of 1.5",
       "save_temp_file",
       Json{{"data", {1.5}}, {"filename", "a.mp3"}},
       false,
       {"`data`", "invalid type: number"}},
      {"task: data not an array",
       "save_temp_file",
       Json{{"data", "AAEC"}, {"filename", "a.mp3"}},
       false,
       {"`data`", "invalid type: string"}},
      {"task: bytes 0 and 255 pass, the next argument is read",
       "save_temp_file",
       Json{{"data", {0, 255}}},
       false,
       {"filename", "save_temp_file", "missing"}},
      {"task: sourcePath missing", "convert_uploaded_file", Json::object(), false, {"sourcePath", "missing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto reply = program.invoke(c.command, c.args);
    // A reply that looks right is not enough: a command answered twice, or by two parties, would
    // show up here as 2.
    EXPECT_EQ(program.driver.answers_to_last_call(), 1);
    // An assertion rather than an expectation, since the later rows build on the state that this
    // one leaves; the reply is printed to show why it differed.
    ASSERT_EQ(reply.ok, c.ok) << reply.value.dump();
    // The start commands answer with a name that carries the time, such as "Desktop_" and what
    // follows, so just the beginning can be compared.
    if (c.ok && !c.value_prefix.empty()) {
      ASSERT_TRUE(reply.value.is_string()) << reply.value.dump();
      EXPECT_THAT(reply.value.get<std::string>(), ::testing::StartsWith(c.value_prefix));
      continue;
    }
    if (c.ok) {
      EXPECT_EQ(reply.value, c.value);
      continue;
    }
    // Checked before the text is taken out, because `get<std::string>()` throws on any other type
    // and would hide which row failed.
    ASSERT_TRUE(reply.value.is_string()) << reply.value.dump();
    // The parts are looked for one by one and in no order. For the byte 256 the text has to name
    // the argument, the command and the offending number.
    for (const auto& part : c.error_parts) EXPECT_THAT(reply.value.get<std::string>(), HasSubstr(part));
  }
}

// Calls each entry of the table by its own name, to catch one that is listed but leads nowhere.
// What the bodies do with the made-up values is of no interest here.
TEST_F(DispatcherTest, EveryNameOfTheTableIsRouted) {
  // The folder commands start the desktop opener: a stand-in takes its place.
  testing::StandInProgram opener;
  testing::ScopedEnv path("PATH", opener.folder().string() + ":" + std::getenv("PATH"));
  const auto table = shell::command_table();
  // Adding or removing a command means changing this number and the one below.
  ASSERT_EQ(table.size(), 30u);
  std::set<std::string_view> names;
  // A set keeps equal names once, so a name listed twice among 30 entries would leave 29 here.
  for (const auto& entry : table) names.insert(entry.name);
  EXPECT_EQ(names.size(), 30u) << "names are unique";

  // One object serves every command, as keys that a command does not ask for are ignored. The
  // empty array is a valid list of bytes, and the null `micDeviceId` counts as absent.
  for (const auto& entry : table) {
    SCOPED_TRACE(std::string(entry.name));
    // Arguments of every type the table uses, so each command gets past its reading.
    Json args{{"data", Json::array()}, {"filename", "f"},       {"url", "u"},
              {"oldPath", "o"},        {"newName", "n"},        {"filePath", "p"},
              {"deviceId", "d"},       {"sourcePath", "s"},     {"micEnabled", false},
              {"enabled", false},      {"micDeviceId", nullptr}};
    auto reply = program.invoke(std::string(entry.name), args);
    EXPECT_EQ(program.driver.answers_to_last_call(), 1);
    // A body may well refuse values such as "p" or "u", and that is accepted. Just the two texts
    // that mean the call never got to its body are ruled out: an unknown name and arguments that
    // could not be read.
    if (!reply.ok) {
      EXPECT_THAT(reply.value.get<std::string>(), ::testing::Not(HasSubstr("not found")));
      EXPECT_THAT(reply.value.get<std::string>(), ::testing::Not(HasSubstr("invalid args")));
    }
  }
}

// Fixes which entries are marked to run as tasks. Both sides are sets, so the order of the table
// plays no part; marking another command as a task has to be matched here.
TEST_F(DispatcherTest, OnlyTheTwoUploadCommandsRunAsTasks) {
  std::set<std::string_view> tasks;
  for (const auto& entry : shell::command_table()) {
    if (entry.runs == shell::Runs::task) tasks.insert(entry.name);
  }
  EXPECT_EQ(tasks, (std::set<std::string_view>{"save_temp_file", "convert_uploaded_file"}));
}

TEST_F(DispatcherTest, OwnCommandsAreRefusedToPagesOfAnotherOrigin) {
  for (const std::string origin :
       {"https://example.com", "http://127.0.0.1:1420", "", "app://localhost.evil"}) {
    SCOPED_TRACE(origin);
    // Goes to the driver directly, since this form of the call lets the test name the window and
    // the origin.
    auto reply = program.driver.invoke("get_min_recording_disk_space_gb", Json::object(), "main", origin);
    ASSERT_FALSE(reply.ok);
    EXPECT_THAT(reply.value.get<std::string>(), HasSubstr("get_min_recording_disk_space_gb"));
  }
}

// Tells two refusals apart: a command of a known plugin without an implementation gets an exact
// text about the platform, while for an unknown plugin the reply just has to name the call.
TEST_F(DispatcherTest, GrantedCommandsThatTheProgramDoesNotCarrySayWhichCallIsUnsupported) {
  auto reply = program.invoke("plugin:fs|watch", Json{{"paths", Json::array({"/tmp"})}});
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("plugin:fs|watch is not supported on this platform"));

  auto unknown = program.invoke("plugin:nope|thing");
  ASSERT_FALSE(unknown.ok);
  EXPECT_THAT(unknown.value.get<std::string>(), HasSubstr("plugin:nope|thing"));
}

TEST_F(DispatcherTest, CloseSplashscreenShowsTheMainWindowMaximisedAndFocused) {
  // The starting state is checked first: without it, a window that was visible from the beginning
  // would pass the checks at the end.
  auto before = program.driver.recorder().window("main");
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->visible);

  auto reply = program.invoke("close_splashscreen");
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  // A command with nothing to report answers with JSON null, and this compares equal to a default
  // `Json()`.
  EXPECT_EQ(reply.value, Json());
  // The window requests are posted to the GUI thread; a second call after them has seen them applied.
  (void)program.invoke("get_min_recording_disk_space_gb");
  auto after = program.driver.recorder().window("main");
  EXPECT_TRUE(after->visible);
  EXPECT_TRUE(after->maximized);
  EXPECT_TRUE(after->focused);
}

}  // namespace
}  // namespace quellary
