// The secret store: key rules, the file backend, the choice made once per run, and the page's three commands
// through the program with no session bus (so the file backend serves them).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "framework/permissions/gate.h"
#include "framework/secrets/file_secret_store.h"
#include "framework/secrets/secret_commands.h"
#include "framework/secrets/secret_key.h"
#include "framework/secrets/secret_store_choice.h"
#include "headless_app.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::secrets::FileSecretStore;
using fw::secrets::FirstUseSecretStore;
using fw::secrets::SecretStore;

// Tests the secret store from the bottom up: the key rules, the JSON file backend on a real
// folder, the wrapper that picks a backend on first use, and the commands a page calls. The small
// helpers look at the disk directly, so that modes, inodes and copies are checked without trusting
// the store's own answers. The backend tests call a store object, while the command tests send
// JSON through a headless program and read the file it leaves. Where a real backend is chosen, the
// bus address has to point at nothing beforehand, or a running service could take the secrets
// instead of the file.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Tells a replaced file from one rewritten in place, as only the replaced one has another inode.
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// A file that can't be opened reads as empty text, so a comparison with non-empty text fails
// instead of throwing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  // Parents made here get the usual modes under the umask, not the store's private ones.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Sets the umask for a scope. It belongs to the whole process, so files made by other threads
// meanwhile are affected too. Copying is ruled out because each copy would restore the old mask at
// its own end.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// ------------------------------------------------------------------------------------------------- keys

TEST(SecretKey, AcceptsOnlyShortPlainNames) {
  struct Case {
    std::string key;
    bool valid;
  };
  // 64 characters pass and 65 don't. The key with a NUL is built with its length, since a plain
  // literal would end at the NUL and test the valid key "a". The accented letter is two bytes
  // outside ASCII and is refused like any other sign not on the list.
  const std::vector<Case> cases = {
      {"desktop_session_token", true},
      {"a", true},
      {"A.b-c_9", true},
      {std::string(64, 'k'), true},
      {"", false},
      {std::string(65, 'k'), false},
      {"two words", false},
      {"a/b", false},
      {"../secrets", false},
      {"key\n", false},
      {std::string("a\0b", 3), false},
      {"caf\xc3\xa9", false},
      {"a:b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::secrets::is_valid_secret_key(c.key), c.valid) << c.key;
}

// ------------------------------------------------------------------------------------------ file backend

class FileSecretStoreTest : public ::testing::Test {
 protected:
  // Nothing creates this folder for the tests, so the first set has to make it.
  fs::path folder() const { return dir_.path() / "data" / ".secrets"; }
  fs::path file() const { return folder() / "secrets.json"; }

 private:
  testing::TempDir dir_;  // before the store, which is made in it

 protected:
  FileSecretStore store{folder()};
};

TEST_F(FileSecretStoreTest, KeepsValuesAcrossStoresAndForgetsRemovedOnes) {
  // Having no file yet is a normal state: get succeeds with an empty optional, and only a real
  // failure is an error.
  auto nothing = store.get("desktop_session_token");
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_FALSE(nothing->has_value());
  ASSERT_TRUE(store.remove("desktop_session_token"));
  EXPECT_FALSE(fs::exists(folder())) << "nothing is written before the first value";

  // Holds what JSON has to escape (quote, backslash, NUL) and a character of two bytes. The NUL is
  // added as a char because a literal would stop there.
  const std::string odd = std::string("quote \" slash \\ nul ") + '\0' + " caf\xc3\xa9";
  ASSERT_TRUE(store.set("desktop_session_token", "first"));
  ASSERT_TRUE(store.set("desktop_session_token", "second"));
  ASSERT_TRUE(store.set("other", odd));

  // A second store on the same folder can know the values only from the disk.
  FileSecretStore again(folder());
  EXPECT_EQ(again.get("desktop_session_token").value(), std::optional<std::string>("second"));
  EXPECT_EQ(again.get("other").value(), std::optional<std::string>(odd));

  ASSERT_TRUE(again.remove("desktop_session_token"));
  ASSERT_TRUE(again.remove("desktop_session_token")) << "removing an absent key is no failure";
  // Asked of the first store, which did not do the removal: it must see what another store wrote
  // and not answer from an older copy in memory.
  EXPECT_FALSE(store.get("desktop_session_token").value().has_value());
  EXPECT_EQ(store.get("other").value(), std::optional<std::string>(odd));
}

TEST_F(FileSecretStoreTest, OnlyTheUserCanReachTheFolderAndTheFileWhateverTheUmask) {
  // With no bits masked, a file created with default modes would be open to everyone, so the
  // private modes below can only come from the store.
  ScopedUmask open_to_all(0);
  ASSERT_TRUE(store.set("k", "v"));
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);
  // The second set puts a new file in place of the first, and that one needs the narrow mode as
  // well.
  ASSERT_TRUE(store.set("k", "w"));
  EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(FileSecretStoreTest, ClosesAFolderThatOthersCouldEnter) {
  fs::create_directories(folder());
  // Mode 0755, set outright so that the umask has no say. The store has to narrow a folder it
  // finds, not only one it creates.
  fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(store.set("k", "v"));
  EXPECT_EQ(mode_of(folder()), 0700u);
}

TEST_F(FileSecretStoreTest, ReplacesTheFileByRenameAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(store.set("k", "old"));
  const std::string old_text = read_text(file());
  // A second name for the old version: a write in place would change what it shows.
  const fs::path old_version = folder().parent_path() / "old-version";
  // The link lies outside the secrets folder, so the listing at the end shows only what the store
  // left. It also keeps the old inode in use, so the new file can't be given the same number.
  fs::create_hard_link(file(), old_version);
  const auto old_inode = inode_of(file());

  ASSERT_TRUE(store.set("k", "new"));
  EXPECT_NE(inode_of(file()), old_inode);
  EXPECT_EQ(read_text(old_version), old_text);
  EXPECT_EQ(store.get("k").value(), std::optional<std::string>("new"));
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"secrets.json"});
}

TEST_F(FileSecretStoreTest, ADamagedFileFailsReadsAndIsKeptAsACopyBeforeItIsReplaced) {
  // A cut-off object, an empty file, an array, a value that is no string, and null. The last three
  // are valid JSON, so parsing alone is not enough: the content has to be an object of strings.
  const std::vector<std::string> damaged = {"{\"k\": \"trunc", "", "[\"a\"]", "{\"k\": 5}", "null"};
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(damaged[i]);
    // Clears the copy of the round before; otherwise this round's copy would get a numbered name.
    fs::remove_all(folder());
    write_text(file(), damaged[i]);

    auto read = store.get("k");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("damaged"), std::string::npos) << read.error();
    EXPECT_NE(read.error().find(file().string()), std::string::npos) << read.error();

    ASSERT_TRUE(store.set("k", "fresh"));
    // The copy is compared byte for byte with the damaged text, so nothing that might still be
    // recovered by hand is lost.
    EXPECT_EQ(read_text(folder() / "secrets.json.damaged"), damaged[i]);
    // The damaged file was written with ordinary modes, so the copy has to be narrowed and may not
    // just inherit them.
    EXPECT_EQ(mode_of(folder() / "secrets.json.damaged"), 0600u);
    EXPECT_EQ(store.get("k").value(), std::optional<std::string>("fresh"));
  }
}

TEST_F(FileSecretStoreTest, ALaterDamageNeverOverwritesAnEarlierCopy) {
  write_text(file(), "first damage");
  ASSERT_TRUE(store.set("k", "v"));
  write_text(file(), "second damage");
  // Removing rewrites the file as well, so it has to save a damaged one first, just as set does.
  // The plain name is taken by then and the copy goes to ".damaged.1".
  ASSERT_TRUE(store.remove("k"));

  EXPECT_EQ(read_text(folder() / "secrets.json.damaged"), "first damage");
  EXPECT_EQ(read_text(folder() / "secrets.json.damaged.1"), "second damage");
  auto after = store.get("k");
  // After the removal the store is readable again and simply has no such key.
  ASSERT_TRUE(after) << after.error();
  EXPECT_FALSE(after->has_value());
}

// ----------------------------------------------------------------------------------- the choice of backend

// Answers from a script and counts calls; `fail` makes every call fail as a service that went away would.
class ScriptedStore final : public SecretStore {
 public:
  explicit ScriptedStore(bool fail) : fail_(fail) {}
  fw::Result<std::optional<std::string>> get(const std::string&) override {
    if (fail_) return fw::make_error("The Secret Service could not read the secret: gone");
    return std::optional<std::string>("scripted");
  }
  fw::Status set(const std::string&, const std::string&) override {
    if (fail_) return fw::make_error("The Secret Service could not store the secret: gone");
    return {};
  }
  fw::Status remove(const std::string&) override { return {}; }

 private:
  bool fail_;
};

TEST(FirstUseSecretStore, ChoosesOnceAndReportsTheChosenBackendsFailures) {
  int choices = 0;
  // Stands in for the real choice and counts how often it is asked for. The counter is held by
  // reference, so it is declared before the store.
  FirstUseSecretStore store([&choices]() -> std::unique_ptr<SecretStore> {
    ++choices;
    return std::make_unique<ScriptedStore>(/*fail=*/true);
  });
  EXPECT_EQ(choices, 0) << "nothing is chosen before the first call";

  auto stored = store.set("k", "v");
  ASSERT_FALSE(stored);
  // The backend's own text comes through unchanged.
  EXPECT_EQ(stored.error(), "The Secret Service could not store the secret: gone");
  EXPECT_FALSE(store.get("k"));
  EXPECT_TRUE(store.remove("k"));
  // Three calls, two of them failed, and still one choice: a failure must not move the secrets to
  // another backend halfway through a run.
  EXPECT_EQ(choices, 1);
}

TEST(FirstUseSecretStore, PrepareMakesTheChoiceThatTheCallsThenUse) {
  int choices = 0;
  FirstUseSecretStore store([&choices]() -> std::unique_ptr<SecretStore> {
    ++choices;
    return std::make_unique<ScriptedStore>(/*fail=*/false);
  });
  store.prepare();
  EXPECT_EQ(choices, 1);
  // Preparing again has to leave the first choice alone.
  store.prepare();
  auto got = store.get("k");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value_or(""), "scripted");
  EXPECT_EQ(choices, 1) << "the choice is made once, whoever makes it";
}

// Notes on which thread it was prepared and what the calls found by then.
class PreparedStore final : public SecretStore {
 public:
  explicit PreparedStore(std::promise<std::thread::id> prepared) : prepared_(std::move(prepared)) {}

  void prepare() override {
    // A plain flag without a lock, which relies on prepare and get running on the same thread.
    ready_ = true;
    // A promise takes one value only, so a second prepare on this store would throw.
    prepared_.set_value(std::this_thread::get_id());
  }
  fw::Result<std::optional<std::string>> get(const std::string&) override {
    return std::optional<std::string>(ready_ ? "after preparing" : "before preparing");
  }
  fw::Status set(const std::string&, const std::string&) override { return {}; }
  fw::Status remove(const std::string&) override { return {}; }

 private:
  std::promise<std::thread::id> prepared_;
  bool ready_ = false;
};

TEST(SecretCommands, PrepareRunsOnTheSecretsThreadAheadOfTheCallsAfterIt) {
  std::promise<std::thread::id> prepared;
  // Taken before the promise moves into the store, since a moved-from promise has no future to
  // give.
  auto prepared_on = prepared.get_future();
  fw::secrets::SecretCommands commands(std::make_unique<PreparedStore>(std::move(prepared)));
  // Not waited for: the call below is posted right behind it, and the reply tells which of the two
  // ran first.
  commands.prepare();

  std::promise<fw::CommandReply> replied;
  auto reply = replied.get_future();
  fw::CommandCall call;
  call.name = "get_secret";
  call.args = {{"key", "desktop_session_token"}};
  call.window_label = std::string(fw::secrets::SecretCommands::kWindow);
  commands.post(std::move(call), fw::Responder("get_secret", [&replied](fw::CommandReply answer) {
                  replied.set_value(std::move(answer));
                }));

  // A limit, so that a lost reply fails the test instead of hanging it.
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto answer = reply.get();
  ASSERT_TRUE(answer.ok) << answer.value;
  // The store would have said "before preparing" had the call overtaken the preparation.
  EXPECT_EQ(answer.value, "after preparing");
  EXPECT_NE(prepared_on.get(), std::this_thread::get_id())
      << "prepared on the secrets thread, not the caller's";
  commands.shutdown();
}

TEST(ChooseSecretStore, WithoutASessionBusTheFileBelowTheDataFolderServes) {
  // An address that leads nowhere instead of an unset variable, as D-Bus clients may look for a
  // default bus when none is given. It has to be in place before the choice is made.
  testing::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quellary-test-bus");
  testing::TempDir data;
  auto store = fw::secrets::choose_secret_store(data.path());
  ASSERT_TRUE(store->set("k", "v"));
  EXPECT_TRUE(fs::is_regular_file(data.path() / ".secrets" / "secrets.json"));
}

// ------------------------------------------------------------------------------------- the page's commands

class SecretCommandsTest : public ::testing::Test {
 protected:
  fw::CommandReply call(std::string name, fw::Json args) {
    // For calls the program should accept. Tests of refusals use the driver directly, where window
    // and origin can be given.
    return program.invoke(std::move(name), std::move(args));
  }
  fs::path secrets_file() const { return program.driver.app().app_data_dir() / ".secrets" / "secrets.json"; }

  testing::TempHome home;
  // Points at nothing, so that no Secret Service can answer and the file serves.
  testing::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quellary-test-bus"};
  // Declared last, so it is built after the temporary home and the bus address are set and
  // destroyed before they go.
  testing::HeadlessProgram program;
};

TEST_F(SecretCommandsTest, SetGetAndDeleteGoThroughTheFileWhenNoServiceAnswers) {
  auto absent = call("get_secret", {{"key", "desktop_session_token"}});
  ASSERT_TRUE(absent.ok) << absent.value;
  // An absent key is a successful null, which a page can tell from a failed read.
  EXPECT_TRUE(absent.value.is_null());

  auto set = call("set_secret", {{"key", "desktop_session_token"}, {"value", "tok-123"}});
  ASSERT_TRUE(set.ok) << set.value;
  EXPECT_TRUE(set.value.is_null());
  EXPECT_EQ(mode_of(secrets_file()), 0600u);
  EXPECT_EQ(mode_of(secrets_file().parent_path()), 0700u);

  auto got = call("get_secret", {{"key", "desktop_session_token"}});
  ASSERT_TRUE(got.ok) << got.value;
  EXPECT_EQ(got.value, fw::Json("tok-123"));

  // The second round deletes a key that is already gone and has to succeed as well.
  for (int i = 0; i < 2; ++i) {
    auto deleted = call("delete_secret", {{"key", "desktop_session_token"}});
    ASSERT_TRUE(deleted.ok) << "delete " << i << ": " << deleted.value;
    EXPECT_TRUE(deleted.value.is_null());
  }
  auto gone = call("get_secret", {{"key", "desktop_session_token"}});
  ASSERT_TRUE(gone.ok) << gone.value;
  EXPECT_TRUE(gone.value.is_null());
}

TEST_F(SecretCommandsTest, BadArgumentsGetTheFrameworksTextsAndNeverEchoTheValue) {
  namespace errors = fw::errors;
  const std::string invalid_key_reason = "expected 1 to 64 characters of A-Z, a-z, 0-9, '.', '_' and '-'";
  struct Case {
    std::string command;
    fw::Json args;
    std::string error;
  };
  // The cases go from a missing argument to a wrong type to bad content. A null counts as a wrong
  // type, not as missing. The text "s3cret" is put wherever an error might quote it: in an
  // argument the command doesn't take, in a valid value beside a bad key, and in the bad key
  // itself.
  const std::vector<Case> cases = {
      {"get_secret", fw::Json::object(), errors::missing_argument("get_secret", "key")},
      {"delete_secret", {{"value", "s3cret"}}, errors::missing_argument("delete_secret", "key")},
      {"get_secret", {{"key", 7}}, errors::wrong_argument_type("get_secret", "key", "a string", "number")},
      {"delete_secret",
       {{"key", nullptr}},
       errors::wrong_argument_type("delete_secret", "key", "a string", "null")},
      {"get_secret", {{"key", ""}}, errors::invalid_argument("get_secret", "key", invalid_key_reason)},
      {"get_secret",
       {{"key", std::string(65, 'k')}},
       errors::invalid_argument("get_secret", "key", invalid_key_reason)},
      {"set_secret",
       {{"key", "../s3cret"}, {"value", "s3cret"}},
       errors::invalid_argument("set_secret", "key", invalid_key_reason)},
      {"set_secret", {{"key", "k"}}, errors::missing_argument("set_secret", "value")},
      {"set_secret",
       {{"key", "k"}, {"value", 42}},
       errors::wrong_argument_type("set_secret", "value", "a string", "number")},
      {"set_secret",
       {{"key", "k"}, {"value", nullptr}},
       errors::wrong_argument_type("set_secret", "value", "a string", "null")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto reply = call(c.command, c.args);
    ASSERT_FALSE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, fw::Json(c.error));
    // A wrong type is reported by its name, such as "number", and a bad key by the rule it breaks,
    // so no text has to repeat what was sent.
    EXPECT_EQ(reply.value.get<std::string>().find("s3cret"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(secrets_file())) << "no bad call writes anything";
}

TEST_F(SecretCommandsTest, PagesOfAnotherOriginAndOtherWindowsAreRefused) {
  // Something has to be there first, so that a refused set or delete that still took effect would
  // show at the end.
  ASSERT_TRUE(call("set_secret", {{"key", "desktop_session_token"}, {"value", "kept"}}).ok);
  const std::vector<std::pair<std::string, fw::Json>> calls = {
      {"set_secret", {{"key", "desktop_session_token"}, {"value", "planted"}}},
      {"get_secret", {{"key", "desktop_session_token"}}},
      {"delete_secret", {{"key", "desktop_session_token"}}},
  };
  for (const auto& [name, args] : calls) {
    // The window is the permitted one, so the foreign origin alone has to cause the refusal.
    auto remote = program.driver.invoke(name, args, "main", "https://evil.example");
    ASSERT_FALSE(remote.ok) << name;
    EXPECT_EQ(remote.value, fw::Json(fw::errors::remote_origin_refused(name)));
    // The local origin in any window but the interface's: the splash, or one that merely resembles it.
    for (const std::string window : {"splashscreen", "Main", "main2"}) {
      // "Main" and "main2" show that the label is compared whole and with its case. The error
      // differs from the one for a foreign origin.
      auto other = program.driver.invoke(name, args, window);
      ASSERT_FALSE(other.ok) << name << " from " << window;
      EXPECT_EQ(other.value, fw::Json(fw::permissions::command_not_allowed(name))) << window;
    }
  }
  // Still "kept", so neither the set nor the delete got through from any of these places.
  EXPECT_EQ(call("get_secret", {{"key", "desktop_session_token"}}).value, fw::Json("kept"));
}

TEST_F(SecretCommandsTest, ADamagedFileIsAClearErrorAndTheNextSetKeepsItsCopy) {
  // A file cut off in the middle of a value, put there behind the running program's back.
  write_text(secrets_file(), "{\"desktop_session_token\": \"tok-");
  auto read = call("get_secret", {{"key", "desktop_session_token"}});
  ASSERT_FALSE(read.ok);
  EXPECT_NE(read.value.get<std::string>().find("is damaged"), std::string::npos) << read.value;

  auto set = call("set_secret", {{"key", "desktop_session_token"}, {"value", "tok-456"}});
  ASSERT_TRUE(set.ok) << set.value;
  EXPECT_EQ(read_text(secrets_file().string() + ".damaged"), "{\"desktop_session_token\": \"tok-");
  EXPECT_EQ(call("get_secret", {{"key", "desktop_session_token"}}).value, fw::Json("tok-456"));
}

TEST_F(SecretCommandsTest, TheValueNeverReachesTheLog) {
  ::testing::internal::CaptureStderr();
  auto set = call("set_secret", {{"key", "desktop_session_token"}, {"value", "tok-never-logged"}});
  auto got = call("get_secret", {{"key", "desktop_session_token"}});
  // The capture ends before the assertions, because one that returned early would leave stderr
  // redirected. It spans both the set and the get, as either could log the value.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(set.ok && got.ok);
  EXPECT_EQ(log.find("tok-never-logged"), std::string::npos) << log;
}

}  // namespace
}  // namespace quellary
