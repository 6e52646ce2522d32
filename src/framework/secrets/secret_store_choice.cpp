/*
 * Decides which backend holds the secrets and delays that decision until a secret is first needed.
 * Each FirstUseSecretStore operation goes through chosen(), which runs the chooser and from then
 * on hands back the same store.
 */
#include "framework/secrets/secret_store_choice.h"

#include <cstdio>
#include <utility>

#include "framework/secrets/file_secret_store.h"
#include "framework/secrets/secret_service_store.h"

namespace fw::secrets {

std::unique_ptr<SecretStore> choose_secret_store(const std::filesystem::path& app_data_dir) {
  auto service = SecretServiceStore::connect();
  if (service) {
    std::fprintf(stderr, "[secrets] secrets are kept in the desktop's Secret Service\n");
    return std::move(service).value();
  }
  auto file = std::make_unique<FileSecretStore>(FileSecretStore::folder_in(app_data_dir));
  std::fprintf(stderr, "[secrets] %s; secrets are kept in %s\n", service.error().c_str(),
               file->file().c_str());
  return file;
}

FirstUseSecretStore::FirstUseSecretStore(Chooser choose) : choose_(std::move(choose)) {}

SecretStore& FirstUseSecretStore::chosen() {
  // Callers that arrive together wait for one choice. If choose_ throws, the flag stays unset and
  // the next call tries again.
  std::call_once(once_, [this] { store_ = choose_(); });
  return *store_;
}

Result<std::optional<std::string>> FirstUseSecretStore::get(const std::string& key) {
  return chosen().get(key);
}

Status FirstUseSecretStore::set(const std::string& key, const std::string& value) {
  return chosen().set(key, value);
}

Status FirstUseSecretStore::remove(const std::string& key) { return chosen().remove(key); }

}  // namespace fw::secrets
