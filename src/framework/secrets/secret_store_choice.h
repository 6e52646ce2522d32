#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/secrets/secret_store.h"

namespace fw::secrets {

// The desktop's Secret Service when one answers on the session bus; otherwise the file store below the
// framework's data folder (`<app data>/.secrets/secrets.json`). Says which on standard error.
std::unique_ptr<SecretStore> choose_secret_store(const std::filesystem::path& app_data_dir);

// Makes the choice at the first call and keeps it for the run. A Secret Service that fails later fails that
// call: the secret does not quietly move to the file, where it would be less protected than the user was
// told and a later run, finding the service again, would not look for it.
class FirstUseSecretStore final : public SecretStore {
 public:
  using Chooser = std::function<std::unique_ptr<SecretStore>()>;
  explicit FirstUseSecretStore(Chooser choose);

  Result<std::optional<std::string>> get(const std::string& key) override;
  Status set(const std::string& key, const std::string& value) override;
  Status remove(const std::string& key) override;
  // Makes the choice, if not yet made.
  void prepare() override { (void)chosen(); }

 private:
  SecretStore& chosen();

  Chooser choose_;
  std::once_flag once_;
  std::unique_ptr<SecretStore> store_;
};

}  // namespace fw::secrets
