#include "framework/secrets/secret_service_store.h"

#include <libsecret/secret.h>

#include <string_view>
#include <utility>

namespace fw::secrets {
namespace {

// Our items: the attribute "key" names the secret, and libsecret adds the schema name as "xdg:schema".
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.quellary.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kSchema;
}

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Value = std::unique_ptr<SecretValue, SecretValueUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The table borrows `key`, which outlives every call it is passed to.
Attributes attributes_of(const std::string& key) {
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("key"), const_cast<char*>(key.c_str()));
  return table;
}

// The service's own message names the failure; it never carries the value.
Error service_error(std::string_view what, const GError* error) {
  return make_error("The Secret Service " + std::string(what) + ": " +
                    (error && error->message ? error->message : "no reason given"));
}

// UTF-8 text, NUL characters included: the page may store any string, and g_utf8_validate_len refuses NUL
// bytes, so the pieces between them are checked (a NUL byte never sits inside a longer UTF-8 sequence).
bool is_text(std::string_view bytes) {
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (!g_utf8_validate_len(bytes.data() + start, end - start, nullptr)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

struct SecretServiceStore::Service {
  explicit Service(SecretService* proxy) : proxy(proxy) {}
  ~Service() { g_object_unref(proxy); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  SecretService* proxy;
};

SecretServiceStore::SecretServiceStore(std::unique_ptr<Service> service) : service_(std::move(service)) {}

SecretServiceStore::~SecretServiceStore() = default;

Result<std::unique_ptr<SecretServiceStore>> SecretServiceStore::connect() {
  GError* raw = nullptr;
  // Opening a session is a call to the service itself, so success means that one answers and accepts us.
  SecretService* proxy =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!proxy) return service_error("did not answer", error.get());
  return std::make_unique<SecretServiceStore>(std::make_unique<Service>(proxy));
}

Result<std::optional<std::string>> SecretServiceStore::get(const std::string& key) {
  auto attributes = attributes_of(key);
  GError* raw = nullptr;
  Value value(secret_service_lookup_sync(service_->proxy, schema(), attributes.get(), nullptr, &raw));
  ErrorPtr error(raw);
  if (error) return service_error("could not read the secret", error.get());
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // Only text goes back to the page; an item of our schema that holds anything else was not written by us.
  std::string text(bytes, length);
  if (!is_text(text)) return make_error("The Secret Service holds a value for this key that is not text");
  return std::optional<std::string>(std::move(text));
}

Status SecretServiceStore::set(const std::string& key, const std::string& value) {
  auto attributes = attributes_of(key);
  Value secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  const std::string label = "Quellary client: " + key;
  GError* raw = nullptr;
  // No collection named: the default one (the login keyring), where the user expects it.
  const bool stored = secret_service_store_sync(service_->proxy, schema(), attributes.get(), nullptr,
                                                label.c_str(), secret.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (!stored) return service_error("could not store the secret", error.get());
  return {};
}

Status SecretServiceStore::remove(const std::string& key) {
  auto attributes = attributes_of(key);
  GError* raw = nullptr;
  // False without an error: no item held the key, which is no failure.
  secret_service_clear_sync(service_->proxy, schema(), attributes.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (error) return service_error("could not remove the secret", error.get());
  return {};
}

}  // namespace fw::secrets
