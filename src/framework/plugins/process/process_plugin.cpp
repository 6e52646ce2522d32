/*
 * Lets the page end or restart the application. Both commands answer the page first and then ask
 * the application to exit. A restart also sets restart_requested_, which on_exit() reads later to
 * run the relaunch function from the options. own_process_options() fills those options from the
 * running process, with exec_program as the relaunch.
 */
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "framework/plugins/process/process.h"
#include "framework/plugins/standard_plugins.h"
#include "platform/os/own_process.h"

namespace fw::plugins {
namespace {

class ProcessPlugin final : public Plugin {
 public:
  explicit ProcessPlugin(ProcessOptions options) : options_(std::move(options)) {}

  std::string_view name() const override { return "process"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    if (command == "exit") {
      exit(invoke);
    } else if (command == "restart") {
      // Refused while the application still runs, rather than ending it with nothing to start in its place.
      if (options_.executable.empty() || !options_.relaunch) {
        invoke.responder.reject("The program's own file could not be found, so it cannot be restarted");
        return true;
      }
      // Set before exit() is called, so that on_exit() finds it however soon it runs.
      restart_requested_.store(true);
      invoke.responder.resolve(Json());
      invoke.app.exit(0);
    } else {
      return false;
    }
    return true;
  }

  // The relaunch waits until here, after every earlier plugin's on_exit: the new instance would otherwise
  // find the single-instance lock still held and hand itself over to this one, which is going away.
  void on_exit() override {
    // Taking the flag and clearing it in one step means that one request relaunches at most once;
    // after a plain exit it is false and nothing is started.
    if (!restart_requested_.exchange(false)) return;
    auto relaunched = options_.relaunch(options_.executable, options_.argv);
    // By now the page has had its answer and the application is ending, so standard error is where
    // a failure is reported.
    if (!relaunched) std::fprintf(stderr, "quellary: %s\n", relaunched.error().c_str());
  }

 private:
  static void exit(const Invoke& invoke) {
    // A missing or null code means 0. A number such as 1.0 is held as a float and refused as the
    // wrong type.
    int code = 0;
    const auto& args = invoke.call.args;
    if (auto it = args.find("code"); it != args.end() && !it->is_null()) {
      if (!it->is_number_integer()) {
        invoke.responder.reject(
            errors::wrong_argument_type(invoke.call.name, "code", "i32", json_type_name(*it)));
        return;
      }
      // The JSON value may be held unsigned, and each form is compared in its own type. Read as
      // signed, 18446744073709551615 would become -1 and pass; compared unsigned, it is above
      // 2147483647 and is refused.
      const bool fits = it->is_number_unsigned()
                            ? it->get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                            : it->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                  it->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
      if (!fits) {
        invoke.responder.reject(errors::invalid_argument(invoke.call.name, "code", "out of range for i32"));
        return;
      }
      code = static_cast<int>(it->get<std::int64_t>());
    }
    invoke.responder.resolve(Json());
    invoke.app.exit(code);
  }

  const ProcessOptions options_;
  std::atomic<bool> restart_requested_{false};
};

}  // namespace

ProcessOptions own_process_options() {
  ProcessOptions options;
  // When the lookup fails the path stays empty, and handle() then refuses a restart.
  if (auto exe = quellary::platform::executable_path()) options.executable = *exe;
  options.argv = quellary::platform::command_line();
  // Keeps argv[0] present even when the command line could not be read.
  if (options.argv.empty()) options.argv.push_back(options.executable.string());
  options.relaunch = exec_program;
  return options;
}

std::unique_ptr<Plugin> process(ProcessOptions options) {
  return std::make_unique<ProcessPlugin>(std::move(options));
}

std::unique_ptr<Plugin> process() { return process(own_process_options()); }

}  // namespace fw::plugins
