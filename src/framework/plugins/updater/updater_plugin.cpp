/*
 * Answers the update commands: a check asks the configured endpoints for a release and stores a
 * newer one under a fresh number, and later calls name that number to fetch, verify and install
 * the package. The manifest's settings are read again for each check and each download, so nothing
 * from them is cached. The map of pending updates is shared state, locked for brief looks and
 * edits and not across network transfers or the file replacement. A package enters that map only
 * after its signature has verified, which is why installing does not verify it again. A check has
 * to come first, and a download before a plain install.
 */
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/channel.h"
#include "framework/plugins/standard_plugins.h"
#include "framework/plugins/updater/executable_swap.h"
#include "framework/plugins/updater/http_fetch.h"
#include "framework/plugins/updater/minisign.h"
#include "framework/plugins/updater/updater.h"
#include "platform/os/own_process.h"

namespace fw::plugins {
namespace {

// A release description is a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxFeedBytes = 1024 * 1024;

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// Succeeds only with at least one endpoint and a non-empty key, so callers need not test for
// either. Endpoints that are not strings are skipped: a list of one string and one number gives
// one endpoint.
Result<UpdaterSettings> settings_of(const AppManifest& manifest) {
  auto it = manifest.plugins.find("updater");
  if (it == manifest.plugins.end() || !it->is_object()) return make_error("The updater is not configured");
  UpdaterSettings settings;
  if (auto endpoints = it->find("endpoints"); endpoints != it->end() && endpoints->is_array()) {
    for (const auto& endpoint : *endpoints) {
      if (endpoint.is_string()) settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (settings.endpoints.empty()) return make_error("The updater has no endpoint configured");
  if (auto pubkey = it->find("pubkey"); pubkey != it->end() && pubkey->is_string()) {
    settings.pubkey = pubkey->get<std::string>();
  }
  if (settings.pubkey.empty()) return make_error("The updater has no public key configured");
  return settings;
}

// An update that a check found, and its package once downloaded and verified.
struct PendingUpdate {
  updater::Release release;
  // Null until a download has verified. Shared, so that an install can keep using the bytes after
  // the lock is released, even if the map entry is erased or given another package meanwhile.
  std::shared_ptr<const std::string> package;
};

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options) : options_(std::move(options)) {}

  std::string_view name() const override { return "updater"; }

  // False means that the command is not one of these and the call is still unanswered. Otherwise
  // the call has been answered exactly once, with a result or an error, by the time this returns.
  bool handle(std::string_view command, Invoke& invoke) override {
    if (command == "check") {
      answer(invoke, check(invoke));
    } else if (command == "download") {
      answer(invoke, download(invoke));
    } else if (command == "install") {
      answer(invoke, install(invoke));
    } else if (command == "download_and_install") {
      answer(invoke, download_and_install(invoke));
    } else {
      return false;
    }
    return true;
  }

 private:
  static void answer(const Invoke& invoke, Result<Json> outcome) {
    if (outcome) {
      invoke.responder.resolve(std::move(*outcome));
    } else {
      invoke.responder.reject(outcome.error());
    }
  }

  Result<Json> check(const Invoke& invoke) {
    auto settings = settings_of(invoke.app.manifest());
    if (!settings) return make_error(settings.error());
    auto release = read_release(*settings);
    if (!release) return make_error(release.error());

    const auto& current = invoke.app.manifest().package.version;
    // Null tells the caller that there is nothing newer. With 1.5.0 running, an offered 1.5.0 or
    // 1.4.9 ends here and uses up no number.
    if (release->version <= current) return Json();

    // The number is taken under a short lock of its own, so two checks at once get different ones
    // while the JSON is built unlocked. Each successful check adds an entry, even for a version
    // that an earlier check already stored.
    std::uint64_t rid = 0;
    {
      std::lock_guard lock(mutex_);
      rid = next_rid_++;
    }
    Json update{{"rid", rid}, {"currentVersion", current.to_string()}, {"version", release->version_text}};
    if (release->pub_date) update["date"] = *release->pub_date;
    if (release->notes) update["body"] = *release->notes;
    update["rawJson"] = release->raw;
    std::lock_guard lock(mutex_);
    // Has to stay after the JSON is filled in, because the move empties the release that those
    // fields are copied from.
    pending_.emplace(rid, PendingUpdate{std::move(*release), nullptr});
    return update;
  }

  // The first endpoint that serves a usable description wins; otherwise the last one's failure is reported.
  Result<updater::Release> read_release(const UpdaterSettings& settings) const {
    // Filled on every path that moves on to the next endpoint. As settings_of() refuses an empty
    // list, the error returned after the loop has a text from one of them.
    std::string failure;
    for (const auto& endpoint : settings.endpoints) {
      auto text = updater::fetch_text(endpoint, kMaxFeedBytes);
      if (!text) {
        failure = text.error();
        continue;
      }
      auto release = updater::parse_release(*text, options_.platform);
      if (!release) {
        failure = release.error();
        continue;
      }
      // Tested inside the loop, so that a refused package address falls through to the next
      // endpoint instead of failing later, at the download.
      if (auto usable = updater::check_update_url(release->url); !usable) {
        failure = "The release description's package address is refused: " + usable.error();
        continue;
      }
      return release;
    }
    return make_error(failure);
  }

  Result<Json> download(const Invoke& invoke) {
    auto downloaded = fetch_package(invoke);
    if (!downloaded) return make_error(downloaded.error());
    return Json();
  }

  Result<Json> install(const Invoke& invoke) {
    auto rid = rid_of(invoke);
    if (!rid) return make_error(rid.error());
    // Just the pointer is copied under the lock; writing the file would otherwise hold up every
    // other command that needs the map.
    std::shared_ptr<const std::string> package;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(*rid);
      if (it == pending_.end()) return make_error(unknown_rid(*rid));
      package = it->second.package;
    }
    if (!package) return make_error("Update " + std::to_string(*rid) + " has not been downloaded yet");
    if (auto placed = place(*rid, *package); !placed) return make_error(placed.error());
    return Json();
  }

  // Installs the bytes that fetch_package() returned instead of looking them up again, so it does
  // not depend on the entry still being in the map.
  Result<Json> download_and_install(const Invoke& invoke) {
    auto downloaded = fetch_package(invoke);
    if (!downloaded) return make_error(downloaded.error());
    if (auto placed = place(downloaded->first, *downloaded->second); !placed)
      return make_error(placed.error());
    return Json();
  }

  // Downloads the package of the call's update, reports the download on the call's channel and keeps the
  // package only once its signature has verified.
  Result<std::pair<std::uint64_t, std::shared_ptr<const std::string>>> fetch_package(const Invoke& invoke) {
    auto rid = rid_of(invoke);
    if (!rid) return make_error(rid.error());
    auto channel = channel_of(invoke);
    if (!channel) return make_error(channel.error());
    // A copy, because the lock is released for the whole transfer and another call may erase the
    // entry during it.
    std::optional<updater::Release> release;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(*rid);
      if (it == pending_.end()) return make_error(unknown_rid(*rid));
      release = it->second.release;
    }
    auto settings = settings_of(invoke.app.manifest());
    if (!settings) return make_error(settings.error());
    // Parsed before the transfer starts, so a malformed key fails the call without downloading
    // anything.
    auto key = updater::parse_public_key(settings->pubkey);
    if (!key) return make_error(key.error());

    auto package = std::make_shared<std::string>();
    const updater::DownloadObserver observer{
        [&](std::optional<std::uint64_t> length) {
          // The length is null when the download reports none, so the receiver cannot count on
          // being able to show a percentage.
          channel->send(Json{{"event", "Started"},
                             {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
        },
        [&](std::string_view chunk) {
          package->append(chunk);
          // The size of this chunk, not a running total: chunks of 1000 and 500 bytes send 1000
          // and then 500, and the receiver adds them up.
          channel->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        }};
    if (auto done = updater::download(release->url, observer, options_.max_package_bytes); !done) {
      return make_error(done.error());
    }
    // Marks the end of the transfer, not success: verification comes next, and the call may still
    // be rejected after this event.
    channel->send(Json{{"event", "Finished"}});

    if (auto verified = updater::verify_signature(*package, release->signature, *key); !verified) {
      return make_error(verified.error());
    }
    std::shared_ptr<const std::string> kept = std::move(package);
    std::lock_guard lock(mutex_);
    // Looked up afresh, since an install may have erased the entry during the download. The
    // package is then not stored, but the caller still receives it.
    auto it = pending_.find(*rid);
    if (it != pending_.end()) it->second.package = kept;
    return std::pair{*rid, kept};
  }

  // Puts a verified package in place of the program; the update is then done with.
  Status place(std::uint64_t rid, const std::string& package) {
    if (options_.executable.empty()) {
      return make_error("The program's own file could not be found, so the update cannot be installed");
    }
    // Taken before mutex_, and no code here takes the two in the opposite order; keep it so, or
    // two calls could deadlock. mutex_ is left free during the replacement. If that fails, the
    // entry stays and the install can be tried again.
    std::lock_guard installing(install_mutex_);
    if (auto replaced = updater::replace_executable(options_.executable, package); !replaced) return replaced;
    std::lock_guard lock(mutex_);
    pending_.erase(rid);
    return {};
  }

  // Accepts a whole number from zero up, whether the JSON holds it as signed or unsigned: 7
  // passes, while -1, 1.5 and "7" give the type error.
  static Result<std::uint64_t> rid_of(const Invoke& invoke) {
    const auto& args = invoke.call.args;
    auto it = args.find("rid");
    if (it == args.end()) return make_error(errors::missing_argument(invoke.call.name, "rid"));
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::uint64_t>();
    return make_error(errors::wrong_argument_type(invoke.call.name, "rid", "a resource id (a whole number)",
                                                  json_type_name(*it)));
  }

  // Absence is tested first, so that a missing argument and a malformed channel get different
  // errors.
  static Result<Channel> channel_of(const Invoke& invoke) {
    if (!invoke.call.args.contains("onEvent")) {
      return make_error(errors::missing_argument(invoke.call.name, "onEvent"));
    }
    auto channel = Channel::from_arg(invoke, "onEvent");
    if (!channel) {
      return make_error(
          errors::invalid_argument(invoke.call.name, "onEvent", "expected a channel (\"__channel__:<id>\")"));
    }
    return *channel;
  }

  static std::string unknown_rid(std::uint64_t rid) {
    return "No update with resource id " + std::to_string(rid) + " is known; check for updates first";
  }

  const UpdaterOptions options_;
  std::mutex mutex_;  // guards pending_ and next_rid_
  // Entries leave only after a successful install, so an update that is found but not installed
  // stays for the plugin's lifetime.
  std::map<std::uint64_t, PendingUpdate> pending_;
  std::uint64_t next_rid_ = 1;
  std::mutex install_mutex_;  // one replacement of the program at a time
};

}  // namespace

// When the path cannot be found, the field stays empty and the plugin still works for checks and
// downloads; place() reports the problem at install time.
UpdaterOptions own_updater_options() {
  UpdaterOptions options;
  if (auto exe = quellary::platform::executable_path()) options.executable = *exe;
  return options;
}

std::unique_ptr<Plugin> updater(UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

std::unique_ptr<Plugin> updater() { return updater(own_updater_options()); }

}  // namespace fw::plugins
