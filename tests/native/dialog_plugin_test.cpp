// The dialog plugin of the program on the headless backend: what each dialog answers, what it asks the
// backend for, and what the user's choice of a path permits afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/dialogs.h"
#include "headless_app.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::DialogAnswer;
using fw::Json;

// Calls the dialog plugin as the page would and checks three sides of it: the reply, the request
// that reached the backend and the paths permitted afterwards. A test scripts the user's answer
// before the call, then reads the recorded dialog back in its typed form. The picked paths are
// shared with the file-system plugin, so a choice made in a dialog changes what a later write may
// do. The last test leaves the fixture aside and exercises the reply object that carries an answer
// back.
class DialogPluginTest : public ::testing::Test {
 protected:
  // The answer has to be queued before the command runs, because the dialog takes it when it is
  // shown. Without one the dialog counts as cancelled.
  fw::CommandReply call(const std::string& command, Json args, std::optional<DialogAnswer> answer = {}) {
    if (answer) program.driver.answer_next_dialog(std::move(*answer));
    return program.invoke("plugin:dialog|" + command, std::move(args));
  }

  // The request of the dialog shown last, over the window it was shown for.
  template <class Request>
  Request last_request(const std::string& window = "main") const {
    auto dialogs = program.driver.recorder().dialogs();
    // Throws because a function that returns a value cannot use gtest's fatal assertions, and
    // back() on an empty list would be undefined.
    if (dialogs.empty()) throw std::runtime_error("no dialog was shown");
    EXPECT_EQ(dialogs.back().window_label, window);
    // std::get throws if the last dialog was of another kind, so naming the type here also checks
    // which dialog was opened.
    return std::get<Request>(dialogs.back().request);
  }

  std::size_t dialogs_shown() const { return program.driver.recorder().dialogs().size(); }
  bool picked(const fs::path& path) const { return program.driver.app().picked_paths().allows(path); }

  // Declared before the program, so the temporary home is in place when the program starts and
  // goes away only after it.
  testing::TempHome home;
  testing::HeadlessProgram program;
};

TEST_F(DialogPluginTest, MessageDialogsAnswerAsTheUserClosedThem) {
  // The title a dialog falls back to when the page gives none, or gives null.
  const std::string product = program.driver.app().manifest().identity.product_name;
  struct Case {
    std::string command;
    Json args;
    std::optional<DialogAnswer> answer;  // none: nothing scripted, so the dialog is cancelled
    Json expected;
    // The fields in order: title, message, level, buttons, label of the accepting button, label of
    // the cancelling button. An empty optional means the page left it out.
    fw::MessageDialog shown;
  } cases[] = {
      {"message",
       {{"message", "Saved"}},
       DialogAnswer::accept(),
       Json(),
       {product, "Saved", std::nullopt, fw::MessageButtons::ok, std::nullopt, std::nullopt}},
      {"message",
       {{"message", "Disk full"}, {"title", "Export"}, {"kind", "error"}, {"okLabel", "Understood"}},
       std::nullopt,
       Json(),
       {"Export", "Disk full", fw::MessageLevel::error, fw::MessageButtons::ok, "Understood", std::nullopt}},
      {"ask",
       {{"message", "Replace it?"}, {"kind", "warning"}},
       DialogAnswer::accept(),
       Json(true),
       {product, "Replace it?", fw::MessageLevel::warning, fw::MessageButtons::yes_no, std::nullopt,
        std::nullopt}},
      {"ask",
       {{"message", "Replace it?"}, {"title", nullptr}},
       DialogAnswer::cancelled(),
       Json(false),
       {product, "Replace it?", std::nullopt, fw::MessageButtons::yes_no, std::nullopt, std::nullopt}},
      {"confirm",
       {{"message", "Delete all?"}, {"okLabel", "Delete All"}, {"cancelLabel", "Keep"}, {"kind", "info"}},
       DialogAnswer::accept(),
       Json(true),
       {product, "Delete all?", fw::MessageLevel::info, fw::MessageButtons::ok_cancel, "Delete All", "Keep"}},
      {"confirm",
       {{"message", "Delete all?"}},
       std::nullopt,
       Json(false),
       {product, "Delete all?", std::nullopt, fw::MessageButtons::ok_cancel, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto reply = call(c.command, c.args, c.answer);
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    // A message replies null whether it was accepted or cancelled, since it has one button. For
    // ask and confirm the reply is true or false, and a dialog closed without a scripted answer
    // gives false.
    EXPECT_EQ(reply.value, c.expected);
    // The page waits on one reply per call, so each dialog must answer exactly once.
    EXPECT_EQ(program.driver.answers_to_last_call(), 1);
    const auto shown = last_request<fw::MessageDialog>();
    // Compared field by field, so that a failure names the field that differs.
    EXPECT_EQ(shown.title, c.shown.title);
    EXPECT_EQ(shown.message, c.shown.message);
    EXPECT_EQ(shown.level, c.shown.level);
    EXPECT_EQ(shown.buttons, c.shown.buttons);
    EXPECT_EQ(shown.ok_label, c.shown.ok_label);
    EXPECT_EQ(shown.cancel_label, c.shown.cancel_label);
  }
}

TEST_F(DialogPluginTest, FileDialogsAnswerThePickedPathsOrNullAndAskWhatThePageAsked) {
  testing::TempDir elsewhere;
  const auto a = elsewhere.path() / "Team sync.m4a";
  const auto b = elsewhere.path() / "b.mp3";
  const Json filters = Json::array({Json{{"name", "Audio & Video"}, {"extensions", {"mp3", "m4a"}}},
                                    Json{{"name", "All Files"}, {"extensions", {"*"}}}});

  auto single = call("open", {{"filters", filters}, {"defaultPath", elsewhere.path().string()}},
                     DialogAnswer::chose({a}));
  ASSERT_TRUE(single.ok) << single.value.dump();
  // Without "multiple" the reply is the bare path as a string, not an array with one element.
  EXPECT_EQ(single.value, Json(a.string()));
  const auto open = last_request<fw::OpenDialog>();
  EXPECT_FALSE(open.multiple);
  EXPECT_FALSE(open.directory);
  EXPECT_EQ(open.default_path, elsewhere.path());
  ASSERT_EQ(open.filters.size(), 2u);
  EXPECT_EQ(open.filters[0].name, "Audio & Video");
  EXPECT_EQ(open.filters[0].extensions, (std::vector<std::string>{"mp3", "m4a"}));
  EXPECT_EQ(open.filters[1].extensions, (std::vector<std::string>{"*"}));

  auto several = call("open", {{"multiple", true}, {"title", "Browse"}}, DialogAnswer::chose({a, b}));
  ASSERT_TRUE(several.ok) << several.value.dump();
  // With "multiple" the reply is an array, in the order in which the paths were chosen.
  EXPECT_EQ(several.value, Json::array({a.string(), b.string()}));
  EXPECT_EQ(last_request<fw::OpenDialog>().title, "Browse");
  EXPECT_TRUE(last_request<fw::OpenDialog>().multiple);

  auto folder = call("open", {{"directory", true}}, DialogAnswer::chose({elsewhere.path()}));
  ASSERT_TRUE(folder.ok) << folder.value.dump();
  // Picking a folder changes the kind of dialog but not the reply: one path, as a string.
  EXPECT_EQ(folder.value, Json(elsewhere.path().string()));
  EXPECT_TRUE(last_request<fw::OpenDialog>().directory);

  const auto target = elsewhere.path() / "quellary-transcripts-2024-05-01.zip";
  auto saved = call("save",
                    {{"defaultPath", "quellary-transcripts-2024-05-01.zip"},
                     {"filters", Json::array({Json{{"name", "Archive"}, {"extensions", {"zip"}}}})}},
                    DialogAnswer::chose({target}));
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  EXPECT_EQ(saved.value, Json(target.string()));
  const auto save = last_request<fw::SaveDialog>();
  // The page may suggest just a file name; it reaches the backend as given, not joined to a
  // folder. Above, the open dialog got a whole folder path in the same argument.
  EXPECT_EQ(save.default_path, fs::path("quellary-transcripts-2024-05-01.zip"));
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "Archive");

  // Cancelled, by the user or because nothing was scripted: null, whatever the shape asked for.
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"open", Json::object()}, {"open", {{"multiple", true}}}, {"save", Json::object()}}) {
    SCOPED_TRACE(command + " " + args.dump());
    auto cancelled = call(command, args, DialogAnswer::cancelled());
    ASSERT_TRUE(cancelled.ok);
    // Null even with "multiple": a page that asked for several paths must expect null and not an
    // empty array.
    EXPECT_EQ(cancelled.value, Json());
    auto unscripted = call(command, args);
    ASSERT_TRUE(unscripted.ok);
    EXPECT_EQ(unscripted.value, Json());
  }
}

TEST_F(DialogPluginTest, EveryPickedPathIsAdmittedAFolderWithWhatIsBelowIt) {
  testing::TempDir elsewhere;
  const auto opened = elsewhere.path() / "opened.mp3";
  // Neither the folder "new" nor the file in it is created, so a save path is admitted before
  // anything exists there.
  const auto saved = elsewhere.path() / "new" / "export.srt";
  const auto folder = elsewhere.path() / "exports";
  const auto untouched = elsewhere.path() / "untouched.mp3";
  fs::create_directories(folder);

  ASSERT_TRUE(call("open", {{"multiple", true}}, DialogAnswer::chose({opened})).ok);
  ASSERT_TRUE(call("save", Json::object(), DialogAnswer::chose({saved})).ok);
  ASSERT_TRUE(call("open", {{"directory", true}}, DialogAnswer::chose({folder})).ok);
  // A cancelled dialog admits nothing, even if the toolkit had a path selected when it was closed.
  ASSERT_TRUE(call("save", Json::object(), DialogAnswer{false, {untouched}}).ok);

  EXPECT_TRUE(picked(opened));
  EXPECT_TRUE(picked(saved));
  EXPECT_TRUE(picked(folder));
  // Nothing named a or b.txt exists in the folder; the permission covers paths at more than one
  // level below it.
  EXPECT_TRUE(picked(folder / "a" / "b.txt"));
  EXPECT_FALSE(picked(untouched));
  // Choosing a file to save admits that path alone, not the folder it lies in.
  EXPECT_FALSE(picked(elsewhere.path() / "new" / "other.srt"));
  // A picked file is not a folder.
  EXPECT_FALSE(picked(opened / "inside"));
}

TEST_F(DialogPluginTest, ASavePathOutsideTheFileSystemScopeBecomesWritable) {
  testing::TempDir elsewhere;
  const auto target = elsewhere.path() / "Interview.txt";
  // The same request is sent before and after the dialog, so the choice made in between is what
  // turns the refusal into a success.
  const Json write{{"path", target.string()}, {"data", "Speaker 1: hello"}};

  auto refused = program.invoke("plugin:fs|write_text_file", write);
  ASSERT_FALSE(refused.ok) << "the folder is outside the file-system scope";
  // The refusal comes before the file is touched: not even an empty one is left behind.
  EXPECT_FALSE(fs::exists(target));

  auto saved = call("save", {{"defaultPath", "Interview.txt"}}, DialogAnswer::chose({target}));
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  ASSERT_EQ(saved.value, Json(target.string()));

  auto written = program.invoke("plugin:fs|write_text_file", write);
  ASSERT_TRUE(written.ok) << written.value.dump();
  // Read straight from the disk and not through the plugin, so the check does not depend on read
  // permissions.
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Speaker 1: hello");
  // Only the chosen file: its neighbour stays out of reach.
  EXPECT_FALSE(program
                   .invoke("plugin:fs|write_text_file",
                           {{"path", (elsewhere.path() / "other.txt").string()}, {"data", "x"}})
                   .ok);
}

TEST_F(DialogPluginTest, BadArgumentsAreRefusedWithTheFrameworksTextsAndShowNothing) {
  namespace errors = fw::errors;
  // The error texts carry the full command name, such as "plugin:dialog|open", while call() takes
  // the short one.
  auto name = [](const std::string& command) { return "plugin:dialog|" + command; };
  // The cases go from a missing argument through wrong types to values of the right type but wrong
  // content. The path with a NUL is built with an explicit length of 3, as a plain literal would
  // end after "a".
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"message", Json::object(), errors::missing_argument(name("message"), "message")},
      {"confirm", {{"title", "x"}}, errors::missing_argument(name("confirm"), "message")},
      {"ask", {{"message", 5}}, errors::wrong_argument_type(name("ask"), "message", "a string", "number")},
      {"message",
       {{"message", "m"}, {"title", true}},
       errors::wrong_argument_type(name("message"), "title", "a string", "boolean")},
      {"confirm",
       {{"message", "m"}, {"cancelLabel", Json::array()}},
       errors::wrong_argument_type(name("confirm"), "cancelLabel", "a string", "array")},
      {"message",
       {{"message", "m"}, {"kind", "fatal"}},
       errors::invalid_argument(name("message"), "kind",
                                "expected \"info\", \"warning\" or \"error\", got \"fatal\"")},
      {"open",
       {{"multiple", "yes"}},
       errors::wrong_argument_type(name("open"), "multiple", "a boolean", "string")},
      {"open",
       {{"directory", 1}},
       errors::wrong_argument_type(name("open"), "directory", "a boolean", "number")},
      {"save",
       {{"defaultPath", 7}},
       errors::wrong_argument_type(name("save"), "defaultPath", "a string", "number")},
      {"save",
       {{"defaultPath", std::string("a\0b", 3)}},
       errors::invalid_argument(name("save"), "defaultPath", "the path holds a NUL character")},
      {"open",
       {{"filters", "mp3"}},
       errors::wrong_argument_type(name("open"), "filters", "a sequence of filters {name, extensions}",
                                   "string")},
      {"open",
       {{"filters", Json::array({Json{{"name", "Audio"}}})}},
       errors::invalid_argument(name("open"), "filters",
                                "every filter needs extensions, a sequence of strings")},
      {"save",
       {{"filters", Json::array({Json{{"extensions", {"zip"}}}})}},
       errors::invalid_argument(name("save"), "filters", "every filter needs a name that is a string")},
      {"save",
       {{"filters", Json::array({Json{{"name", "Archive"}, {"extensions", {"zip", 3}}}})}},
       errors::invalid_argument(name("save"), "filters", "every extension must be a string")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto reply = call(c.command, c.args);
    ASSERT_FALSE(reply.ok);
    // A refused call replies with the error text itself as a JSON string.
    EXPECT_EQ(reply.value, Json(c.error));
  }
  // The count runs over all the cases, because they share one program: arguments are checked
  // before the backend is asked for a dialog.
  EXPECT_EQ(dialogs_shown(), 0u);
}

TEST(DialogReplyTest, AnswersOnceAndADialogDroppedUnansweredFailsRatherThanLeavingItsCallerWaiting) {
  // Declared outside the inner scopes, since a callback may still write to it while a reply is
  // being destroyed.
  std::vector<fw::Result<DialogAnswer>> answers;
  {
    fw::DialogReply reply([&](fw::Result<DialogAnswer> answer) { answers.push_back(std::move(answer)); });
    // Copies share one answer. The copy accepts first, so the later cancel and the failure on the
    // original are ignored, and so is the destruction of both.
    auto copy = reply;
    copy.answer(DialogAnswer::accept());
    reply.answer(DialogAnswer::cancelled());
    reply.fail("late");
  }
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]);
  EXPECT_TRUE(answers[0]->accepted);

  answers.clear();
  {
    // Goes out of scope unanswered, and its destruction calls the callback with an error, so the
    // caller still hears back once.
    fw::DialogReply dropped([&](fw::Result<DialogAnswer> answer) { answers.push_back(std::move(answer)); });
  }
  ASSERT_EQ(answers.size(), 1u);
  // Must hold before error() is read below, since only a failed result carries an error.
  ASSERT_FALSE(answers[0]);
  EXPECT_EQ(answers[0].error(), "The dialog was closed before it was answered");
}

}  // namespace
}  // namespace quellary
