// The process plugin: exit with a code, and a restart that runs the program again only after every other
// plugin has let go at the end of the application.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/headless/test_driver.h"
#include "framework/plugins/process/process.h"
#include "manifest/app_manifest.h"
#include "platform/os/own_process.h"

namespace quellary {
namespace {

using fw::Json;
namespace fs = std::filesystem;

// What happened at the application's end, in order.
class EndLog {
 public:
  // Entries keep the order in which they were added. The lock allows the application's end to
  // write on one thread while the test reads on another.
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy made under the lock, so the caller can compare it while later entries are still
  // being added.
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // A promise can be fulfilled once and a second call would throw, so one EndLog serves one run of
  // an application. A test that starts several applications needs a new log for each.
  void ended() { ended_.set_value(); }
  // Waits for the end; run() has then decided its exit code.
  bool wait_for_end() {
    // The limit turns an application that does not end into a failed check instead of a test that
    // hangs. Waiting does not use up the future, so it may be asked again.
    return ended_future_.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::promise<void> ended_;
  // Must stay declared after ended_, because members are initialized in the order of declaration
  // and this one is taken from the promise. get_future() may be called only once, which is why the
  // result is kept.
  std::future<void> ended_future_ = ended_.get_future();
};

// A plugin registered before the process plugin, standing for the single-instance lock that must be gone
// before the new instance starts.
class EndProbe final : public fw::Plugin {
 public:
  explicit EndProbe(std::shared_ptr<EndLog> log) : log_(std::move(log)) {}
  std::string_view name() const override { return "end-probe"; }
  bool handle(std::string_view, fw::Invoke&) override { return false; }
  void on_exit() override { log_->add("earlier plugin let go"); }

 private:
  std::shared_ptr<EndLog> log_;
};

// Registered after the process plugin, only to learn that the application's end is over.
class EndSignal final : public fw::Plugin {
 public:
  explicit EndSignal(std::shared_ptr<EndLog> log) : log_(std::move(log)) {}
  std::string_view name() const override { return "end-signal"; }
  bool handle(std::string_view, fw::Invoke&) override { return false; }
  void on_exit() override { log_->ended(); }

 private:
  std::shared_ptr<EndLog> log_;
};

// Asks for the main window's state from a thread of its own once the loop is over, as a command still running
// on a worker would, and notes what it was told.
class LateWindowQuestion final : public fw::Plugin {
 public:
  explicit LateWindowQuestion(std::shared_ptr<EndLog> log) : log_(std::move(log)) {}
  std::string_view name() const override { return "late-window-question"; }
  bool handle(std::string_view, fw::Invoke&) override { return false; }
  // The window handle is fetched while the application is starting and kept, so that on_exit has
  // one to ask after the loop has ended.
  fw::Status setup(const fw::AppHandle& app) override {
    window_ = app.get_window("main");
    return {};
  }
  void on_exit() override {
    if (!window_) return log_->add("no main window");
    // Shared with the thread, because on_exit may give up after ten seconds and return while the
    // thread is still waiting. The promise then lives on until the thread lets go of it.
    auto answered = std::make_shared<std::promise<std::string>>();
    auto answer = answered->get_future();
    // Detached: a thread left waiting must not hold this test up by being joined.
    std::thread([window = *window_, answered] {
      auto state = window.state();
      answered->set_value(state ? "answered" : state.error());
    }).detach();
    // Notes the error text or "answered", whichever the thread delivered, or "still waiting" when
    // nothing came in time. A window question that blocks forever thus becomes a wrong log entry
    // and not a stuck test.
    log_->add(answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? answer.get()
                                                                                     : "still waiting");
  }

 private:
  std::shared_ptr<EndLog> log_;
  std::optional<fw::WindowHandle> window_;
};

class ProcessPluginTest : public ::testing::Test {
 protected:
  // Starts the application with the probe before the process plugin and the signal after it. The
  // exit hooks run in that order, so the log shows whether the relaunch came after the earlier
  // plugin let go, and the signal comes once both are done.
  void start() {
    // The relaunch is replaced by a function that only writes a line, since a real one would
    // replace the test program. It writes the executable and then each argument, so the program's
    // name appears twice: once as the path and once as argv[0].
    fw::plugins::ProcessOptions options{
        executable, argv, [log = log](const fs::path& exe, const std::vector<std::string>& args) {
          std::string line = "relaunch " + exe.string();
          for (const auto& a : args) line += " " + a;
          log->add(line);
          return fw::Status{};
        }};
    fw::Builder builder(driver.backend_factory());
    builder.plugin(std::make_unique<EndProbe>(log))
        .plugin(fw::plugins::process(std::move(options)))
        .plugin(std::make_unique<EndSignal>(log));
    ASSERT_TRUE(driver.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{})));
  }

  const fs::path executable = "/opt/quellary/quellary";
  const std::vector<std::string> argv{"quellary", "quellary://auth?code=1", "--flag"};
  std::shared_ptr<EndLog> log = std::make_shared<EndLog>();
  fw::headless::TestDriver driver;
};

TEST_F(ProcessPluginTest, ExitEndsTheApplicationWithTheGivenCode) {
  struct Case {
    Json args;
    int code;
  };
  // A missing code and a null code both mean 0. The -1 must come back as it is, because the
  // outcome is the value run() decided and not a process status cut down to one byte.
  const Case cases[] = {
      {Json::object(), 0}, {Json{{"code", nullptr}}, 0}, {Json{{"code", 3}}, 3}, {Json{{"code", -1}}, -1}};
  for (const auto& c : cases) {
    // Each case ends its application, so each needs a new log, whose promise is still unfulfilled,
    // and a driver of its own in place of the fixture's.
    log = std::make_shared<EndLog>();
    fw::headless::TestDriver one;
    fw::Builder builder(one.backend_factory());
    builder.plugin(fw::plugins::process({executable, argv, nullptr}))
        .plugin(std::make_unique<EndSignal>(log));
    ASSERT_TRUE(one.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{})));
    auto exited = one.invoke("plugin:process|exit", c.args);
    ASSERT_TRUE(exited.ok) << c.args.dump() << ": " << exited.value.dump();
    EXPECT_EQ(exited.value, Json());
    // Waiting before stop() makes sure that the exit command ended the application. Otherwise the
    // outcome could be the result of stop() itself.
    ASSERT_TRUE(log->wait_for_end());
    auto outcome = one.stop();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.value(), c.code) << c.args.dump();
  }
}

TEST_F(ProcessPluginTest, AnExitCodeThatIsNoWholeNumberIsRefusedAndTheApplicationRuns) {
  start();
  const char* command = "plugin:process|exit";
  struct Case {
    Json code;
    std::string error;
  };
  // A value of the wrong type and a whole number that does not fit get different errors.
  // 4294967296 is 2 to the power of 32: cut down to 32 bits it would be 0 and pass for a normal
  // exit.
  const Case cases[] = {
      {"3", fw::errors::wrong_argument_type(command, "code", "i32", "string")},
      {1.5, fw::errors::wrong_argument_type(command, "code", "i32", "number")},
      {4294967296LL, fw::errors::invalid_argument(command, "code", "out of range for i32")},
  };
  for (const auto& c : cases) {
    auto refused = driver.invoke(command, Json{{"code", c.code}});
    ASSERT_FALSE(refused.ok) << c.code.dump();
    EXPECT_EQ(refused.value, c.error);
  }
  EXPECT_TRUE(driver.invoke("plugin:process|exit", Json{{"code", 0}}).ok)
      << "the application was still running";
  ASSERT_TRUE(log->wait_for_end());
  EXPECT_EQ(log->entries(), std::vector<std::string>{"earlier plugin let go"})
      << "an exit relaunches nothing";
}

TEST_F(ProcessPluginTest, RestartRunsTheCapturedProgramOnceTheOtherPluginsHaveLetGo) {
  start();
  // The command is answered before the application ends, so the reply can be checked first and the
  // log after the wait.
  auto restarted = driver.invoke("plugin:process|restart");
  ASSERT_TRUE(restarted.ok) << restarted.value.dump();
  EXPECT_EQ(restarted.value, Json());
  ASSERT_TRUE(log->wait_for_end());
  EXPECT_EQ(log->entries(), (std::vector<std::string>{
                                "earlier plugin let go",
                                "relaunch /opt/quellary/quellary quellary quellary://auth?code=1 --flag",
                            }));
  auto outcome = driver.stop();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.value(), 0);
}

// Starts its own set of plugins because it needs an empty executable path. The real exec_program
// is handed in, and the refusal has to come before it is reached.
TEST_F(ProcessPluginTest, WithoutItsOwnFileTheProgramRefusesToRestartAndKeepsRunning) {
  fw::Builder builder(driver.backend_factory());
  builder.plugin(fw::plugins::process({fs::path(), argv, fw::plugins::exec_program}))
      .plugin(std::make_unique<EndSignal>(log));
  ASSERT_TRUE(driver.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{})));
  auto refused = driver.invoke("plugin:process|restart");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "The program's own file could not be found, so it cannot be restarted");
  EXPECT_TRUE(driver.invoke("plugin:process|exit").ok) << "the application was still running";
  ASSERT_TRUE(log->wait_for_end());
}

TEST(ProcessOptionsTest, TheRunningProgramIsCapturedWhenThePluginIsMade) {
  const auto own = fw::plugins::own_process_options();
  // On Linux this link names the file of the running program, whatever argv[0] says.
  EXPECT_EQ(own.executable, fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(own.argv, platform::command_line());
  EXPECT_TRUE(own.relaunch);
}

TEST(ProcessOptionsTest, ARelaunchThatCannotStartTheProgramSaysWhy) {
  // In a child process: a relaunch hands on none of this process's descriptors, failed or not.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it does not run the test program's exit handlers or flush
  // output buffers copied from the parent. Its result goes through the pipe, because a failed
  // EXPECT in the child would not reach the parent.
  if (child == 0) {
    ::close(report[0]);
    // A successful exec does not return, so any text sent from here means that the program was not
    // replaced.
    auto failed = fw::plugins::exec_program("/nonexistent/quellary", {"quellary"});
    const std::string text = failed ? "exec returned success" : failed.error();
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[256];
  // read() reports the end only when no write end is open any more. That is why the parent closes
  // its own before this loop; otherwise it would wait forever after the child had gone.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(text, "Could not start /nonexistent/quellary again: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quellary

namespace quellary {
namespace {

// The question plugin stands between the process plugin and the signal, so its answer is in the
// log before the wait ends. The window call has to fail with this text promptly, instead of
// waiting for a loop that no longer runs.
TEST(ApplicationEndTest, AWindowQuestionAskedAfterTheLoopIsAnsweredThatTheApplicationHasEnded) {
  auto log = std::make_shared<EndLog>();
  fw::headless::TestDriver driver;
  fw::Builder builder(driver.backend_factory());
  builder.plugin(fw::plugins::process({"/opt/quellary/quellary", {"quellary"}, nullptr}))
      .plugin(std::make_unique<LateWindowQuestion>(log))
      .plugin(std::make_unique<EndSignal>(log));
  ASSERT_TRUE(driver.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{})));
  ASSERT_TRUE(driver.invoke("plugin:process|exit", Json{{"code", 0}}).ok);
  ASSERT_TRUE(log->wait_for_end());
  ASSERT_TRUE(driver.stop());
  EXPECT_EQ(log->entries(), std::vector<std::string>{"The application has ended"});
}

}  // namespace
}  // namespace quellary
