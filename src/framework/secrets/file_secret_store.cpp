#include "framework/secrets/file_secret_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/os/file_ops.h"
#include "platform/os/linux/unique_fd.h"
#include "platform/os/os_error.h"

namespace fw::secrets {
namespace {

namespace fs = std::filesystem;
using quellary::platform::last_os_error_text;
using quellary::platform::os_error_text;
using quellary::platform::UniqueFd;

constexpr std::string_view kFolderName = ".secrets";
constexpr std::string_view kFileName = "secrets.json";
constexpr std::string_view kDamagedSuffix = ".damaged";
// Damaged copies are numbered once the first name is taken; past this many something else is wrong.
constexpr int kMaxDamagedCopies = 100;

bool holds_texts(const Json& value) {
  if (!value.is_object()) return false;
  for (const auto& member : value) {
    if (!member.is_string()) return false;
  }
  return true;
}

// A file written in the secrets folder under a name of its own, removed again unless it was renamed into
// place.
class TempFile {
 public:
  static Result<TempFile> write(const fs::path& folder, std::string_view bytes) {
    std::string name = (folder / (std::string(kFileName) + ".new-XXXXXX")).string();
    // mkostemp creates the file with mode 0600 (as POSIX requires of mkstemp): it is never readable by
    // anyone else, not even before its first byte.
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) {
      return make_error("A new secrets file could not be created in " + folder.string() + ": " +
                        last_os_error_text());
    }
    TempFile file(fs::path(std::move(name)));
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        return make_error("The secrets file could not be written: " + last_os_error_text());
      }
      written += static_cast<std::size_t>(n);
    }
    // On disk before it replaces the old file, so a crash leaves one whole version or the other.
    if (::fsync(fd.get()) != 0 || !fd.close()) {
      return make_error("The secrets file could not be written: " + last_os_error_text());
    }
    return file;
  }

  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, fs::path())) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const fs::path& path() const { return path_; }
  // It now lives under another name.
  void renamed() { path_.clear(); }

 private:
  explicit TempFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// Makes a rename in the folder last across a crash. Best effort: the new file is already in place and whole.
void sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

struct FileSecretStore::Contents {
  Json values = Json::object();
  // The bytes of a file that is not a JSON object of texts.
  std::optional<std::string> damaged;
};

FileSecretStore::FileSecretStore(fs::path folder)
    : folder_(std::move(folder)), file_(folder_ / std::string(kFileName)) {}

fs::path FileSecretStore::folder_in(const fs::path& app_data_dir) { return app_data_dir / kFolderName; }

Result<FileSecretStore::Contents> FileSecretStore::load() const {
  UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) {
    if (errno == ENOENT) return Contents{};
    return make_error("The secrets file " + file_.string() + " could not be opened: " + last_os_error_text());
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error("The secrets file " + file_.string() + " could not be read: " + last_os_error_text());
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  Json parsed = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !holds_texts(parsed)) return Contents{Json::object(), std::move(bytes)};
  return Contents{std::move(parsed), std::nullopt};
}

Status FileSecretStore::ensure_folder() const {
  std::error_code ec;
  fs::create_directories(folder_.parent_path(), ec);
  if (ec) {
    return make_error("The folder " + folder_.parent_path().string() +
                      " could not be created: " + os_error_text(ec));
  }
  if (::mkdir(folder_.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) {
    return make_error("The secrets folder " + folder_.string() +
                      " could not be created: " + last_os_error_text());
  }
  struct stat info {};
  if (::lstat(folder_.c_str(), &info) != 0) {
    return make_error("The secrets folder " + folder_.string() +
                      " could not be read: " + last_os_error_text());
  }
  if (!S_ISDIR(info.st_mode))
    return make_error("The secrets folder " + folder_.string() + " is not a folder");
  // A folder that others may enter (made by hand, say) is closed before a secret goes into it.
  if ((info.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) {
    return make_error("The secrets folder " + folder_.string() +
                      " could not be closed to other users: " + last_os_error_text());
  }
  return {};
}

Status FileSecretStore::keep_damaged_copy(const std::string& bytes) const {
  auto copy = TempFile::write(folder_, bytes);
  if (!copy) return make_error(copy.error());
  const std::string base = file_.string() + std::string(kDamagedSuffix);
  for (int n = 0; n < kMaxDamagedCopies; ++n) {
    const fs::path name = n == 0 ? fs::path(base) : fs::path(base + "." + std::to_string(n));
    // Never over an older copy: that one is a damaged file's only trace too.
    const auto error = quellary::platform::rename_no_replace(copy->path(), name);
    if (!error) {
      copy->renamed();
      sync_folder(folder_);
      return {};
    }
    if (error != std::errc::file_exists) {
      return make_error("A copy of the damaged secrets file could not be kept: " + os_error_text(error));
    }
  }
  return make_error("A copy of the damaged secrets file could not be kept: " +
                    std::to_string(kMaxDamagedCopies) + " copies are there already");
}

Status FileSecretStore::write_file(const Json& values) const {
  auto file = TempFile::write(folder_, values.dump(2) + "\n");
  if (!file) return make_error(file.error());
  if (::rename(file->path().c_str(), file_.c_str()) != 0) {
    return make_error("The secrets file " + file_.string() +
                      " could not be replaced: " + last_os_error_text());
  }
  file->renamed();
  sync_folder(folder_);
  return {};
}

Result<std::optional<std::string>> FileSecretStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto contents = load();
  if (!contents) return make_error(contents.error());
  if (contents->damaged) {
    return make_error("The secrets file " + file_.string() +
                      " is damaged: it does not hold a JSON object of texts");
  }
  auto found = contents->values.find(key);
  if (found == contents->values.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->get<std::string>());
}

Status FileSecretStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  auto contents = load();
  if (!contents) return make_error(contents.error());
  if (auto ready = ensure_folder(); !ready) return ready;
  if (contents->damaged) {
    if (auto kept = keep_damaged_copy(*contents->damaged); !kept) return kept;
  }
  contents->values[key] = value;
  return write_file(contents->values);
}

Status FileSecretStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto contents = load();
  if (!contents) return make_error(contents.error());
  // A damaged file is replaced too: afterwards the key certainly holds nothing, and the copy keeps the rest.
  if (!contents->damaged && contents->values.erase(key) == 0) return {};
  if (auto ready = ensure_folder(); !ready) return ready;
  if (contents->damaged) {
    if (auto kept = keep_damaged_copy(*contents->damaged); !kept) return kept;
  }
  return write_file(contents->values);
}

}  // namespace fw::secrets
