// Revealing a file through the desktop's file manager on the session bus, and the fallback without one.
#include "platform/os/file_manager.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <mutex>
#include <thread>

#include "platform/os/process.h"
#include "stand_in_program.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;

// A session bus of the test's own: a dbus-daemon that this test starts and ends.
class PrivateBus {
 public:
  // With `--fork` the daemon goes on in the background while the started process ends, so waiting
  // for completion does not block. If it cannot be started, the address stays empty and
  // `running()` is false.
  PrivateBus() {
    auto started = platform::run_to_completion(
        {"dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"}});
    if (!started || !started->succeeded()) return;
    std::istringstream lines(started->out);
    std::string pid;
    // The two lines are read in the order they arrive: the address first, then the process id.
    std::getline(lines, address_);
    std::getline(lines, pid);
    pid_ = std::stoi(pid);
  }
  ~PrivateBus() {
    // The daemon has detached itself, so it is ended by its id. The guard matters: `kill` with -1
    // would signal every process that this user may signal.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }
  bool running() const { return pid_ > 0; }

 private:
  std::string address_;
  int pid_ = -1;
};

// The argument types here, a list of strings and a string, have to agree with the format that
// `note()` unpacks.
constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
    "<arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

// A file manager that owns the FileManager1 name on the bus and notes the items it was asked to show.
class StandInFileManager {
 public:
  // Returns once the thread has taken the name on the bus or given up, so a test can call straight
  // away. The thread is started in the body, after the members have their initial values, because
  // `serve()` writes to them.
  explicit StandInFileManager(const std::string& address) {
    std::promise<bool> ready;
    auto registered = ready.get_future();
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    ready_ = registered.get();
  }
  ~StandInFileManager() {
    // Set just when the set-up succeeded, and before the promise was fulfilled, so this thread
    // sees the final value. The quit is queued on the loop's own context: should the loop not have
    // begun yet, the request waits for it instead of being lost.
    if (loop_)
      g_main_context_invoke(
          context_,
          [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    // Needed on failure too: `serve()` has then run to its end, but a thread that is destroyed
    // unjoined terminates the program.
    thread_.join();
  }
  bool ready() const { return ready_; }
  std::vector<std::string> shown() const {
    // Calls are noted on the serving thread while a test reads from its own, so the list is copied
    // out under the lock.
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve(const std::string& address, std::promise<bool>& ready) {
    context_ = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread's default at registration. It
    // has to be pushed before that, or the calls would go to a context that no loop here runs.
    g_main_context_push_thread_default(context_);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    bool ok = connection && node;
    if (ok) {
      // The callbacks capture nothing, as C function pointers require; the object itself comes
      // back through the user data given at registration.
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer self) {
            // Noted before the answer goes out, so a caller that waits for the answer finds the
            // item in `shown()`.
            static_cast<StandInFileManager*>(self)->note(parameters);
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr,
          nullptr,
          {}};
      // The object is registered before the name is requested, so whoever sees the name on the bus
      // also finds the object. An id of 0 means failure.
      ok = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0],
                                             &vtable, this, nullptr, nullptr) != 0;
      GVariant* owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      ok = ok && owned;
      if (owned) g_variant_unref(owned);
    }
    if (ok) loop_ = g_main_loop_new(context_, FALSE);
    // Lets the constructor go on, so `loop_` must be in place by now for the destructor to find
    // it. On failure the loop is skipped and the clean-up follows at once, with null checks for
    // what was never made.
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    if (loop_) g_main_loop_unref(loop_);
    if (node) g_dbus_node_info_unref(node);
    if (connection) g_object_unref(connection);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  void note(GVariant* parameters) {
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // The iterator is newly allocated and freed below; the `&` makes the strings borrowed from
    // `parameters`, and `push_back` copies them.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    std::lock_guard lock(mutex_);
    const gchar* uri;
    while (g_variant_iter_next(uris, "&s", &uri)) shown_.push_back(uri);
    g_variant_iter_free(uris);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool ready_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> shown_;
};

TEST(FileManager, RevealsTheFileThroughTheSessionBusWhenAFileManagerAnswers) {
  if (!platform::find_program("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  PrivateBus bus;
  ASSERT_TRUE(bus.running());
  testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  testing::TempDir dir;
  // The blank, the `#` and the `%` each have a meaning in a URI, so they must arrive as %20, %23
  // and %25.
  const fs::path file = dir.path() / "Team sync #1 100%.mp3";
  std::ofstream(file) << "x";
  testing::StandInProgram opener;

  {
    // Lives in a block of its own, so that the file manager is gone before the second attempt
    // below.
    StandInFileManager file_manager(bus.address());
    ASSERT_TRUE(file_manager.ready());
    ASSERT_TRUE(platform::reveal_in_file_manager(file, opener.path().string()));
    EXPECT_EQ(file_manager.shown(), (std::vector<std::string>{"file://" + dir.path().string() +
                                                              "/Team%20sync%20%231%20100%25.mp3"}));
  }

  // The bus is there but nobody owns the name: the folder opens instead.
  ASSERT_TRUE(platform::reveal_in_file_manager(file, opener.path().string()));
  // Two reveals but one call of the opener: the first was served over the bus without starting it.
  EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{dir.path().string()}}));
}

// The address leads to a socket that does not exist, so connecting fails. The opener must then be
// given the folder, not the file in it.
TEST(FileManager, WithoutASessionBusTheFolderOpens) {
  testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quellary-test-bus");
  testing::TempDir dir;
  std::ofstream(dir.path() / "a.mp3") << "x";
  testing::StandInProgram opener;
  ASSERT_TRUE(platform::reveal_in_file_manager(dir.path() / "a.mp3", opener.path().string()));
  EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{dir.path().string()}}));
}

}  // namespace
}  // namespace quellary
