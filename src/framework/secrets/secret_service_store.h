#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/secrets/secret_store.h"

namespace fw::secrets {

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet ...) through libsecret: one item per key
// in the default collection, under a schema of our own ("com.quellary.desktop.Secret", attribute "key"),
// labelled "Quellary client: <key>". Calls block while the service answers, or while it asks the user to
// unlock the collection, so they belong on a worker thread.
class SecretServiceStore final : public SecretStore {
 public:
  // Opens a session with the service on the session bus; fails when there is no bus, no service on it, or
  // the service refuses.
  static Result<std::unique_ptr<SecretServiceStore>> connect();
  ~SecretServiceStore() override;
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  Result<std::optional<std::string>> get(const std::string& key) override;
  Status set(const std::string& key, const std::string& value) override;
  Status remove(const std::string& key) override;

  struct Service;  // the open connection; only connect() makes one
  explicit SecretServiceStore(std::unique_ptr<Service> service);

 private:
  std::unique_ptr<Service> service_;
};

}  // namespace fw::secrets
