// The secret store against a real Secret Service: the GNOME Keyring daemon that with_keyring.sh starts on a
// private session bus, its login keyring unlocked with an empty password.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "framework/secrets/secret_service_store.h"
#include "headless_app.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::Json;
using fw::secrets::SecretServiceStore;

// Checks the secret store by looking at the same keyring from two sides: through the store or the
// whole program, and through libsecret directly. The first test drives the store alone, the second
// sends the program's commands, and both compare the outcome with the items found by a separate
// search. The last test ends the keyring daemon, waits until its bus name is free, and then
// expects the program's commands to fail without creating the secrets folder. That test must come
// last, because the others need the running daemon.
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// What the keyring holds for one key of our schema, as another program (the keyring manager) sees it.
struct StoredItem {
  std::string label;
  std::string key_attribute;
  std::string schema_attribute;
};

std::vector<StoredItem> items_for(const std::string& key) {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
  ErrorPtr error(raw);
  EXPECT_NE(service, nullptr) << (error ? error->message : "");
  if (!service) return {};
  // The table has no free functions and only borrows its strings, so the key must outlive the
  // search.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("key"), const_cast<char*>(key.c_str()));
  // Without a schema the search matches on the key attribute alone, and SECRET_SEARCH_ALL returns
  // every match instead of the first, so a duplicate item would show in the count.
  GList* found = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &raw);
  error.reset(raw);
  g_hash_table_unref(attributes);
  // The message is read only when the expectation fails, and then the error is set.
  EXPECT_FALSE(error) << error->message;
  std::vector<StoredItem> items;
  for (GList* node = found; node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    GHashTable* held = secret_item_get_attributes(item);
    gchar* label = secret_item_get_label(item);
    // Copies the value into a string, since the looked-up pointer belongs to the table released
    // below. A missing attribute reads as empty.
    auto attribute = [held](const char* name) {
      const auto* value = static_cast<const char*>(g_hash_table_lookup(held, name));
      return std::string(value ? value : "");
    };
    items.push_back({label ? label : "", attribute("key"), attribute("xdg:schema")});
    g_free(label);
    g_hash_table_unref(held);
  }
  // Drops the search's reference to each item along with the list itself.
  g_list_free_full(found, g_object_unref);
  g_object_unref(service);
  return items;
}

// Records the connection error as a test failure and returns null. ASSERT macros cannot be used in
// a function that returns a value, so the caller must assert on the pointer before using it.
std::unique_ptr<SecretServiceStore> connect_or_fail() {
  auto store = SecretServiceStore::connect();
  if (!store) ADD_FAILURE() << store.error();
  return store ? std::move(store).value() : nullptr;
}

TEST(SecretService, StoresOneLabelledItemPerKeyAndRemovesIt) {
  auto store = connect_or_fail();
  ASSERT_TRUE(store);
  const std::string key = "integration.round-trip";
  // The NUL is appended as a character of its own, because a literal converted from a C string
  // would end there. With the quote and the two-byte é, it shows that a value comes back byte for
  // byte.
  const std::string odd = std::string("quote \" nul ") + '\0' + " caf\xc3\xa9";

  ASSERT_TRUE(store->set(key, "first"));
  // The same key with another value: the read below must give the second, and the search must find
  // one item, not two.
  ASSERT_TRUE(store->set(key, odd));
  auto got = store->get(key);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, std::optional<std::string>(odd));

  auto items = items_for(key);
  ASSERT_EQ(items.size(), 1u) << "a second set replaces the item";
  EXPECT_EQ(items[0].label, "Quellary client: " + key);
  EXPECT_EQ(items[0].key_attribute, key);
  // libsecret files the schema's name under the xdg:schema attribute.
  EXPECT_EQ(items[0].schema_attribute, "com.quellary.desktop.Secret");

  ASSERT_TRUE(store->remove(key));
  ASSERT_TRUE(store->remove(key)) << "removing an absent key is no failure";
  auto gone = store->get(key);
  ASSERT_TRUE(gone) << gone.error();
  // An absent key is a successful read with an empty optional, distinct from a failed call.
  EXPECT_FALSE(gone->has_value());
  EXPECT_TRUE(items_for(key).empty());
}

TEST(SecretService, TheProgramKeepsTheTokenInTheServiceAndWritesNoFile) {
  // Declared before the program, so it is set up first and torn down after the program has gone.
  testing::TempHome home;
  testing::HeadlessProgram program;
  const auto secrets_folder = program.driver.app().app_data_dir() / ".secrets";

  auto set = program.invoke("set_secret", {{"key", "desktop_session_token"}, {"value", "tok-integration"}});
  ASSERT_TRUE(set.ok) << set.value;
  // Asked of the service directly, since the program's own read would succeed wherever it had kept
  // the token.
  EXPECT_EQ(items_for("desktop_session_token").size(), 1u);
  auto got = program.invoke("get_secret", {{"key", "desktop_session_token"}});
  ASSERT_TRUE(got.ok) << got.value;
  EXPECT_EQ(got.value, Json("tok-integration"));
  auto deleted = program.invoke("delete_secret", {{"key", "desktop_session_token"}});
  ASSERT_TRUE(deleted.ok) << deleted.value;
  // For the page, an absent secret is null, not an error.
  EXPECT_TRUE(program.invoke("get_secret", {{"key", "desktop_session_token"}}).value.is_null());

  // Checked at the end, so that it covers the set, the reads and the delete together.
  EXPECT_FALSE(fs::exists(secrets_folder));
}

// Whether anyone owns the Secret Service's name, asked over a connection of the test's own.
bool service_owned() {
  GError* raw = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!address) return false;
  // A new private connection, not GLib's shared one. The message-bus flag makes it say Hello,
  // which the bus demands before it serves other calls.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  g_free(address);
  error.reset(raw);
  if (!connection) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &raw);
  error.reset(raw);
  // A gboolean, because g_variant_get writes an int-sized value for "b", which a C++ bool could
  // not hold. It stays FALSE if the call brings no reply.
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return owned;
}

// Run on its own by with_keyring.sh, after the others: it ends the keyring.
TEST(SecretServiceGone, CallsFailClearlyAndNothingFallsBackToTheFile) {
  const char* keyring_pid = std::getenv("QUELLARY_TEST_KEYRING_PID");
  ASSERT_NE(keyring_pid, nullptr) << "run by with_keyring.sh";
  testing::TempHome home;
  testing::HeadlessProgram program;
  const auto secrets_folder = program.driver.app().app_data_dir() / ".secrets";
  // Storing once while the daemon runs shows that the service was in use, so the later failures
  // come from its end.
  auto set = program.invoke("set_secret", {{"key", "desktop_session_token"}, {"value", "tok-before"}});
  ASSERT_TRUE(set.ok) << set.value;

  // A result of 0 says only that the signal was sent, not that the daemon has exited, hence the
  // wait that follows.
  ASSERT_EQ(::kill(std::atoi(keyring_pid), SIGTERM), 0);
  // Waits for the name to go, not for a time: the bus lets it go when the daemon's connection closes.
  while (service_owned()) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  auto later = program.invoke("set_secret", {{"key", "desktop_session_token"}, {"value", "tok-after"}});
  ASSERT_FALSE(later.ok);
  const auto error = later.value.get<std::string>();
  // rfind from position 0 can match only at the start, so 0 means that the message begins with
  // this text.
  EXPECT_EQ(error.rfind("The Secret Service could not store the secret: ", 0), 0u) << error;
  // The error text must not carry the secret's value.
  EXPECT_EQ(error.find("tok-after"), std::string::npos);
  // This key was stored before the daemon ended, so the read must report a failure and not answer
  // null as for an absent key.
  auto read = program.invoke("get_secret", {{"key", "desktop_session_token"}});
  ASSERT_FALSE(read.ok);
  EXPECT_EQ(read.value.get<std::string>().rfind("The Secret Service could not read the secret: ", 0), 0u)
      << read.value;
  EXPECT_FALSE(fs::exists(secrets_folder));
}

}  // namespace
}  // namespace quellary
