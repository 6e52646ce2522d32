/*
 * Runs the application from start to exit and carries calls between the pages, the plugins and the
 * GUI. Builder gathers the parts, and its run method moves them into one AppCore, starts
 * everything in a fixed order and stays in the GUI loop. AppCore sends permitted plugin calls to
 * the worker pool, secret commands to the secrets thread and the program's own commands to a queue
 * of their own. Window and tray work from other threads is posted to the backend, while label and
 * id sets under one mutex record what exists. The handles hold a shared pointer to the core and
 * forward to it.
 */
#include "framework/app.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <future>

#include "framework/app_core.h"
#include "framework/permissions/gate.h"
#include "framework/plugin.h"
#include "framework/plugins/core/core_plugins.h"
#include "framework/secrets/secret_store_choice.h"
#include "platform/os/known_folders.h"
#include "platform/os/own_process.h"

namespace fw {
namespace {

std::filesystem::path executable_dir() {
  if (auto exe = quellary::platform::executable_path()) return exe->parent_path();
  std::error_code ec;
  // The overload with an error code does not throw for a file system error; it returns an empty
  // path.
  return std::filesystem::current_path(ec);
}

std::filesystem::path default_app_data_dir(const AppManifest& manifest) {
  auto base = quellary::platform::local_app_data_dir();
  return (base ? *base : std::filesystem::path(".")) / manifest.identity.identifier;
}

// Splits "plugin:<name>|<command>"; nullopt for anything else.
std::optional<std::pair<std::string_view, std::string_view>> split_plugin_call(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  // Both parts must be non-empty: "plugin:|x" and "plugin:fs|" are refused. The first bar splits,
  // so a later one stays in the command. The returned views point into the caller's string.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  return std::pair{name.substr(0, bar), name.substr(bar + 1)};
}

// Turns an exception from a command into a rejection, so the page still gets an answer and nothing
// escapes into the thread that runs the task.
void run_guarded(const Responder& responder, std::string_view command, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    responder.reject("Command " + std::string(command) + " failed: " + e.what());
  } catch (...) {
    responder.reject("Command " + std::string(command) + " failed");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------- AppCore

AppCore::AppCore(std::unique_ptr<Backend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
                 StateRegistry states, CommandHandler handler, AppManifest manifest, RunOptions options)
    : backend_(std::move(backend)),
      plugins_(std::move(plugins)),
      states_(std::move(states)),
      handler_(std::move(handler)),
      manifest_(std::move(manifest)),
      resource_dir_(executable_dir()),
      app_data_dir_(options.app_data_dir.empty() ? default_app_data_dir(manifest_) : options.app_data_dir),
      workers_("tasks", options.worker_threads == 0 ? 1 : options.worker_threads),
      secrets_(std::make_unique<secrets::FirstUseSecretStore>(
          [dir = app_data_dir_] { return secrets::choose_secret_store(dir); })) {
  core_plugins_ = plugins::core_plugins();
}

// After Builder::run this is the second call, as its guard has already shut the core down; the
// three shutdowns have to bear being repeated.
AppCore::~AppCore() { shutdown(); }

void AppCore::shutdown() {
  commands_.shutdown();
  workers_.shutdown();
  secrets_.shutdown();
}

void AppCore::on_command(CommandCall call, Responder responder) {
  // Comes before the origin test: for plugin calls the permission check gets the origin and
  // decides.
  if (split_plugin_call(call.name)) {
    route_plugin_call(std::move(call), std::move(responder));
    return;
  }
  // The program's own commands act on the user's files; only the embedded pages may call them.
  if (!is_local_origin(call.origin)) {
    responder.reject(errors::remote_origin_refused(call.name));
    return;
  }
  // Before the program's handler, on the secrets thread: the secret store may block on D-Bus.
  if (secrets::SecretCommands::handles(call.name)) {
    secrets_.post(std::move(call), std::move(responder));
    return;
  }
  // Shared because a std::function must be copyable. The AppHandle inside keeps the core alive, so
  // the bare `this` in the task below stays valid until the task is done.
  auto invoke =
      std::make_shared<Invoke>(Invoke{std::move(call), std::move(responder), AppHandle(shared_from_this())});
  commands_.post([this, invoke] {
    run_guarded(invoke->responder, invoke->call.name, [&] {
      // False from the handler means that it does not know the command. After true nothing more is
      // sent here, so the handler answers through the responder itself.
      if (!handler_ || !handler_(*invoke))
        invoke->responder.reject(errors::command_not_found(invoke->call.name));
    });
  });
}

void AppCore::route_plugin_call(CommandCall call, Responder responder) {
  // Checked before the plugin is looked up, so a page learns nothing about plugins it was not granted.
  if (manifest_.permissions) {
    // One web view per window: the web view carries its window's label.
    const permissions::CallSite site{call.window_label, call.window_label, call.origin};
    // The check gets the full name, such as "plugin:fs|read", not the split parts.
    if (auto allowed = permissions::check_plugin_command(*manifest_.permissions, call.name, site); !allowed) {
      responder.reject(allowed.error());
      return;
    }
  }
  // Dereferenced without a test because on_command calls this only for names that split.
  auto [plugin_name, command] = *split_plugin_call(call.name);
  // The plugins hear of a page's new listener on the calling thread, before the listen command
  // itself is queued for a worker.
  if (plugin_name == "event" && command == "listen" && call.args.contains("event") &&
      call.args["event"].is_string()) {
    const AppHandle app(shared_from_this());
    const auto event = call.args["event"].get<std::string>();
    for (const auto& p : plugins_) p->on_page_listens(app, call.window_label, event);
  }
  Plugin* plugin = nullptr;
  for (const auto& p : plugins_) {
    if (p->name() == plugin_name) plugin = p.get();
  }
  // Core plugins only fill a gap: a program plugin of the same name takes the call.
  for (const auto& p : core_plugins_) {
    if (!plugin && p->name() == plugin_name) plugin = p.get();
  }
  if (!plugin) {
    responder.reject(errors::command_not_found(call.name));
    return;
  }
  // A copy, because the view points into call.name and the call is moved away in the next
  // statement.
  std::string command_name(command);
  auto invoke =
      std::make_shared<Invoke>(Invoke{std::move(call), std::move(responder), AppHandle(shared_from_this())});
  // The bare plugin pointer holds as long as the core that owns the plugin, which the invoke keeps
  // alive.
  workers_.post([plugin, invoke, command_name] {
    run_guarded(invoke->responder, invoke->call.name, [&] {
      if (!plugin->handle(command_name, *invoke)) {
        invoke->responder.reject(errors::command_not_found(invoke->call.name));
      }
    });
  });
}

// Only drops the label from the record, and does nothing for an unknown one. create_window also
// uses it to take back a label whose window could not be made.
void AppCore::on_window_destroyed(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  windows_.erase(label);
}

// On the GUI thread the task runs at once, so it can overtake tasks that are still queued.
void AppCore::post_to_gui(std::function<void()> task) {
  if (on_gui_thread()) {
    task();
  } else {
    backend_->post(std::move(task));
  }
}

void AppCore::emit(std::string_view event, const Json& payload) {
  // The payload becomes text on the caller's thread, so the task needs no reference to it. Invalid
  // UTF-8 is replaced; the default handler would throw.
  auto text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  backend_->post([self = shared_from_this(), name = std::string(event), text = std::move(text)] {
    // The labels are read when the task runs, so a window made after the emit but before the
    // delivery gets the event too.
    for (const auto& label : self->window_labels()) self->backend_->deliver_event(label, name, text);
  });
}

void AppCore::emit_to(std::string_view window_label, std::string_view event, const Json& payload) {
  auto text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  backend_->post([self = shared_from_this(), label = std::string(window_label), name = std::string(event),
                  text = std::move(text)] {
    // An event for a window that has gone by now is dropped without notice.
    if (self->has_window(label)) self->backend_->deliver_event(label, name, text);
  });
}

// The label is entered before the window exists, so two threads cannot both create the same one,
// and it is taken out again on failure. The lock ends before the backend is called, since
// on_window_destroyed takes the same mutex.
Status AppCore::create_window(const WindowConfig& config) {
  if (config.label.empty()) return make_error("A window needs a label");
  {
    std::lock_guard lock(windows_mutex_);
    if (windows_.contains(config.label))
      return make_error("A window labelled " + config.label + " already exists");
    windows_.insert(config.label);
  }
  if (!on_gui_thread()) {
    backend_->post([self = shared_from_this(), config] {
      if (!self->backend_->create_window(config)) self->on_window_destroyed(config.label);
    });
    // Off the GUI thread success means only that the creation is queued. If it fails later, the
    // caller is not told; the label just disappears from the record.
    return {};
  }
  auto created = backend_->create_window(config);
  if (!created) on_window_destroyed(config.label);
  return created;
}

void AppCore::window_request(const std::string& label, WindowRequest request) {
  post_to_gui([self = shared_from_this(), label, request] {
    if (self->has_window(label)) self->backend_->window_request(label, request);
  });
}

Result<WindowState> AppCore::window_state(const std::string& label) {
  auto ask = [this, &label]() -> Result<WindowState> {
    if (!has_window(label)) return make_error("No window labelled " + label);
    return backend_->window_state(label);
  };
  // Posting from the GUI thread and then waiting would block the very loop that has to give the
  // answer.
  if (on_gui_thread()) return ask();
  // The promise cannot be copied, but the task must be, so it sits behind a shared pointer.
  auto answer = std::make_shared<std::promise<Result<WindowState>>>();
  auto future = answer->get_future();
  // The task is the promise's only owner: when the loop ends with the task still waiting, dropping it breaks
  // the promise and ends this wait, instead of leaving the worker waiting while the end of the program joins
  // it.
  backend_->post([self = shared_from_this(), label, answer = std::move(answer)] {
    answer->set_value(self->has_window(label)
                          ? self->backend_->window_state(label)
                          : Result<WindowState>(make_error("No window labelled " + label)));
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop ended before it got to the question.
    return make_error("The application has ended");
  }
}

// Returns a copy, so callers can walk the labels without holding the mutex while windows come and
// go.
std::vector<std::string> AppCore::window_labels() const {
  std::lock_guard lock(windows_mutex_);
  return {windows_.begin(), windows_.end()};
}

// Off the GUI thread the answer may be out of date at once, which is why posted tasks ask again
// before they touch the window.
bool AppCore::has_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  return windows_.contains(label);
}

Status AppCore::create_tray_icon(const TrayIconConfig& config) {
  if (config.id.empty()) return make_error("A tray icon needs an id");
  {
    std::lock_guard lock(windows_mutex_);
    // One insert both tests for the id and reserves it. As with create_window, a failed creation
    // gives it back, and off the GUI thread success means only queued.
    if (!tray_icons_.insert(config.id).second)
      return make_error("A tray icon " + config.id + " already exists");
  }
  // Captures a bare `this`; the posted task that carries it also holds a shared pointer to the
  // core.
  auto forget = [this](const std::string& id) {
    std::lock_guard lock(windows_mutex_);
    tray_icons_.erase(id);
  };
  if (!on_gui_thread()) {
    backend_->post([self = shared_from_this(), config, forget] {
      if (!self->backend_->create_tray_icon(config)) forget(config.id);
    });
    return {};
  }
  auto created = backend_->create_tray_icon(config);
  if (!created) forget(config.id);
  return created;
}

bool AppCore::has_tray_icon(std::string_view id) const {
  std::lock_guard lock(windows_mutex_);
  return tray_icons_.contains(id);
}

// An id without an icon is checked for inside the task and ignored.
void AppCore::set_tray_icon(const std::string& id, RgbaImage image) {
  backend_->post([self = shared_from_this(), id, image = std::move(image)] {
    if (self->has_tray_icon(id)) self->backend_->set_tray_icon(id, image);
  });
}

void AppCore::request_exit(int code) {
  // Stored before the quit is posted, so Builder::run finds it when the loop ends. With several
  // requests the last code stored counts.
  exit_code_.store(code);
  backend_->post([self = shared_from_this()] { self->backend_->quit(); });
}

// ---------------------------------------------------------------------------------------------- handles

WindowHandle::WindowHandle(std::shared_ptr<AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

void WindowHandle::request(WindowRequest request) const { core_->window_request(label_, request); }

void WindowHandle::set_min_size(std::optional<WindowSize> size) const {
  core_->post_to_gui([core = core_, label = label_, size] {
    if (core->has_window(label)) core->backend().set_min_size(label, size);
  });
}

Result<WindowState> WindowHandle::state() const { return core_->window_state(label_); }

Result<bool> WindowHandle::is_visible() const {
  auto state = core_->window_state(label_);
  // Passes the error on, so a missing window is not mistaken for a hidden one.
  if (!state) return make_error(state.error());
  return state->visible;
}

TrayHandle::TrayHandle(std::shared_ptr<AppCore> core, std::string id)
    : core_(std::move(core)), id_(std::move(id)) {}

void TrayHandle::set_icon(RgbaImage image) const { core_->set_tray_icon(id_, std::move(image)); }

AppHandle::AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

Status AppHandle::create_tray_icon(const TrayIconConfig& config) const {
  return core_->create_tray_icon(config);
}

// The handle keeps the id, not the icon, so it may outlast the icon; set_icon then has no effect.
std::optional<TrayHandle> AppHandle::tray_by_id(std::string_view id) const {
  if (!core_->has_tray_icon(id)) return std::nullopt;
  return TrayHandle(core_, std::string(id));
}

bool AppHandle::desktop_session() const { return core_->backend().desktop_session(); }

// Searches the program's plugins only, not the core ones. The pointer belongs to the core and must
// not be deleted or kept beyond it.
Plugin* AppHandle::plugin(std::string_view name) const {
  for (const auto& p : core_->plugins()) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

void AppHandle::emit(std::string_view event, const Json& payload) const { core_->emit(event, payload); }

void AppHandle::emit_to(std::string_view window_label, std::string_view event, const Json& payload) const {
  core_->emit_to(window_label, event, payload);
}

scope::PickedPaths& AppHandle::picked_paths() const { return core_->picked_paths(); }

void AppHandle::show_dialog(std::string window_label, DialogRequest request, DialogReply reply) const {
  core_->post_to_gui([core = core_, label = std::move(window_label), request = std::move(request),
                      reply = std::move(reply)]() mutable {
    core->backend().show_dialog(label, std::move(request), std::move(reply));
  });
}

void AppHandle::drop_paths(std::string window_label, std::vector<std::filesystem::path> paths,
                           std::optional<PagePoint> at, std::function<void(Status)> done) const {
  // done is called on the GUI thread in both cases, with an error when the window does not exist.
  core_->post_to_gui(
      [core = core_, label = std::move(window_label), paths = std::move(paths), at, done = std::move(done)] {
        done(core->has_window(label) ? core->backend().drop_paths(label, paths, at)
                                     : Status(make_error("No window labelled " + label)));
      });
}

std::optional<WindowHandle> AppHandle::get_window(std::string_view label) const {
  if (!core_->has_window(label)) return std::nullopt;
  return WindowHandle(core_, std::string(label));
}

std::vector<std::string> AppHandle::window_labels() const { return core_->window_labels(); }

Status AppHandle::create_window(const WindowConfig& config) const { return core_->create_window(config); }

const AppManifest& AppHandle::manifest() const { return core_->manifest(); }

const std::filesystem::path& AppHandle::resource_dir() const { return core_->resource_dir(); }

const std::filesystem::path& AppHandle::app_data_dir() const { return core_->app_data_dir(); }

// Always goes through the backend's queue, unlike post_to_gui, which runs the task directly when
// already on the GUI thread.
void AppHandle::run_on_gui(std::function<void()> task) const { core_->backend().post(std::move(task)); }

void AppHandle::spawn_task(std::function<void()> task) const { core_->spawn_task(std::move(task)); }

void AppHandle::exit(int code) const { core_->request_exit(code); }

const StateRegistry& AppHandle::registry() const { return core_->states(); }

// ---------------------------------------------------------------------------------------------- Builder

Builder::Builder(BackendFactory backend) : backend_(std::move(backend)) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::on_ready(ReadyObserver observer) {
  ready_ = std::move(observer);
  return *this;
}

Builder& Builder::options(RunOptions options) {
  options_ = std::move(options);
  return *this;
}

// Meaningful before run only, which moves the plugins into the core.
std::vector<std::string> Builder::plugin_names() const {
  std::vector<std::string> names;
  for (const auto& p : plugins_) names.emplace_back(p->name());
  return names;
}

Result<int> Builder::run(AppManifest manifest) && {
  if (!backend_) return make_error("No GUI backend was given");
  auto backend = backend_();
  if (!backend) return make_error("The GUI backend could not be created");

  // Collected now, because plugins_ is moved into the core below.
  std::vector<std::string> scripts;
  for (const auto& p : plugins_) {
    for (auto& s : p->page_scripts()) scripts.push_back(std::move(s));
  }

  // Read before options_ is moved away.
  const bool prepare_secrets = options_.prepare_secret_store;
  auto core = std::make_shared<AppCore>(std::move(backend), std::move(plugins_), std::move(states_),
                                        std::move(handler_), std::move(manifest), std::move(options_));
  core->mark_gui_thread();
  // Its destructor covers each return from here on, errors and early ends included, so on_exit can
  // reach a plugin whose setup never ran. Plugins are told first, while the threads still work.
  // Being declared after `core`, it is destroyed before that pointer.
  struct Shutdown {
    AppCore& core;
    ~Shutdown() {
      for (const auto& p : core.plugins()) p->on_exit();
      core.shutdown();
    }
  } shutdown{*core};

  // A plugin may end the start here, before the GUI exists (a second start that handed over to the first).
  for (const auto& p : core->plugins()) {
    auto code = p->before_windows(AppHandle(core));
    if (!code) return make_error(code.error());
    // The outer value says that the call worked, the inner one whether to stop: a plugin that
    // returns 0 ends the run with exit code 0, an empty optional lets the start go on.
    if (*code) return **code;
  }
  // Only a start that goes on to show its windows: one that hands over to the first instance needs no store.
  if (prepare_secrets) core->prepare_secret_store();

  // Points into the core for the manifest and the core itself, so it must not be used beyond the
  // core's life.
  BackendContext context{&core->manifest(), core.get(), std::move(scripts), core->app_data_dir(),
                         core->resource_dir()};
  if (auto ready = core->backend().init(context); !ready) return make_error(ready.error());

  for (const auto& window : core->manifest().windows) {
    if (!window.create) continue;
    // This thread was marked as the GUI thread above, so each window is made at once and a failure
    // comes back here.
    if (auto created = core->create_window(window); !created) return make_error(created.error());
  }

  AppHandle app(core);
  // Runs after the windows of the manifest exist, so a plugin's setup can look them up; the
  // program's own hook follows and finds the plugins set up.
  for (const auto& p : core->plugins()) {
    if (auto set_up = p->setup(app); !set_up) return make_error(set_up.error());
  }
  if (setup_) {
    if (auto set_up = setup_(app); !set_up) return make_error(set_up.error());
  }
  if (ready_) ready_(app);

  core->backend().run_loop();
  return core->exit_code();
}

}  // namespace fw
