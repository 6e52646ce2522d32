#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "framework/json.h"
#include "framework/secrets/secret_store.h"

namespace fw::secrets {

// Secrets in one JSON file that only the user can read, for systems where no Secret Service answers. The
// folder is made with mode 0700 and every version of the file is written to a new file of mode 0600 in that
// folder and renamed over the old one, so a reader sees the old file or the new one, never a torn or an
// exposed one. A file that is not a JSON object of texts is damaged: reading it fails, and the next change
// first keeps a copy of it beside it (`secrets.json.damaged`), so nothing in it is lost.
class FileSecretStore final : public SecretStore {
 public:
  // `folder` is created at the first change; nothing is written before one.
  explicit FileSecretStore(std::filesystem::path folder);

  // `<app data>/.secrets`. The page's file and asset scopes never reach it: their wildcards never match a
  // component that begins with ".", so only a pattern that names ".secrets" could, and none does.
  static std::filesystem::path folder_in(const std::filesystem::path& app_data_dir);

  const std::filesystem::path& file() const { return file_; }

  Result<std::optional<std::string>> get(const std::string& key) override;
  Status set(const std::string& key, const std::string& value) override;
  Status remove(const std::string& key) override;

 private:
  struct Contents;
  Result<Contents> load() const;
  Status ensure_folder() const;
  Status keep_damaged_copy(const std::string& bytes) const;
  Status write_file(const Json& values) const;

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::mutex mutex_;  // one change at a time: each reads, changes and writes the whole file
};

}  // namespace fw::secrets
