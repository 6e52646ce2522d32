/*
 * Runs the program's windows, dialogs, events and tray icons on GTK and WebKitGTK. init comes
 * first: it starts GTK, notes the GUI thread and builds the web context, then the page setup, the
 * command bridge and the window set that later calls go through. Until then, window calls are
 * refused or ignored. run_loop blocks in gtk_main until quit, then closes the task queue and
 * destroys the windows. When a window goes, the host is told, and the loop ends once no window is
 * left.
 */
#include "framework/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "framework/gtk/asset_scheme.h"
#include "framework/gtk/automation.h"
#include "framework/gtk/command_bridge.h"
#include "framework/gtk/dialogs.h"
#include "framework/gtk/event_delivery.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gui_queue.h"
#include "framework/gtk/local_file_service.h"
#include "framework/gtk/page_bytes.h"
#include "framework/gtk/page_setup.h"
#include "framework/gtk/tray_indicator.h"
#include "framework/gtk/window_set.h"
#include "platform/os/runtime_dir.h"

namespace fw::gtk {
namespace {

// Every window of the program shows the built-in icon. The pixels stay in the program's read-only data: the
// pixbuf only points at them.
void set_default_window_icon(const std::optional<WindowIcon>& icon) {
  // The pixbuf reads width * height * 4 bytes without checking, so a short buffer is refused: a 32
  // by 32 icon needs 4096. Widening to size_t first keeps the product from wrapping in a narrower
  // type.
  if (!icon || icon->width == 0 || icon->height == 0 ||
      icon->rgba.size() < std::size_t{icon->width} * icon->height * 4) {
    return;
  }
  // Four bytes a pixel, with rows width * 4 apart. The null destroy function means the pixels are
  // not freed with the pixbuf, so they must outlive it.
  auto pixbuf = adopt(gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon->width), static_cast<int>(icon->height),
                                               static_cast<int>(icon->width * 4), nullptr, nullptr));
  if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
}

// Every web process loads the page extension from `folder`, before it shows any page.
void use_page_extension(WebKitWebContext* context, const std::filesystem::path& folder) {
  std::error_code ignored;
  // A missing extension costs only this message; set-up goes on. The error_code form keeps the
  // check from throwing.
  if (!std::filesystem::exists(folder / "quellary-page.so", ignored)) {
    std::fprintf(stderr, "[gtk] no page extension in %s: pages can exchange no file bytes with the host\n",
                 folder.c_str());
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

#ifdef QUELLARY_TEST_HOOKS
constexpr bool kTestHooks = true;
#else
constexpr bool kTestHooks = false;
#endif

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(GtkBackendOptions options) : options_(options) {}
  ~GtkBackend() override;

  Status init(const BackendContext& context) override;
  Status create_window(const WindowConfig& config) override;
  void window_request(const std::string& label, WindowRequest request) override;
  void set_min_size(const std::string& label, std::optional<WindowSize> size) override;
  void deliver_event(const std::string& label, const std::string& event,
                     const std::string& payload_json) override;
  void run_loop() override;
  void quit() override;
  void post(std::function<void()> task) override { queue_->post(std::move(task)); }
  Result<WindowState> window_state(const std::string& label) override;
  Status create_tray_icon(const TrayIconConfig& config) override;
  void set_tray_icon(const std::string& id, const RgbaImage& image) override;
  void show_dialog(const std::string& label, DialogRequest request, DialogReply reply) override;
#ifdef QUELLARY_TEST_HOOKS
  Status drop_paths(const std::string& label, const std::vector<std::filesystem::path>& paths,
                    std::optional<PagePoint> at) override {
    if (!windows_) return make_error("The GTK backend is not set up");
    return windows_->drop_paths(label, paths, at);
  }
#endif
  bool desktop_session() const override { return true; }

 private:
  void on_window_gone(const std::string& label);
  bool automated(const std::string& label) const;

  GtkBackendOptions options_;
  // Made with the object, so post() has a queue even before init. The bridge holds a share of it
  // too.
  std::shared_ptr<GuiQueue> queue_ = GuiQueue::create();
  // Neither the host nor the manifest is owned. Parts built in init keep pointers into the
  // manifest, so both must outlive this object's use of them.
  BackendHost* host_ = nullptr;
  const AppManifest* manifest_ = nullptr;
  std::thread::id gui_thread_;
  // Remembers a quit that comes before the loop starts; run_loop then skips gtk_main instead of
  // waiting for a second one.
  bool quit_requested_ = false;

  // Members are destroyed in reverse order, so the context goes last, after the parts that hold
  // bare pointers to it. A new member belongs below whatever it uses. A non-null context also
  // marks the backend as set up for init and the destructor.
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<LocalFileService> local_files_;
  std::unique_ptr<PageSetup> pages_;
  std::unique_ptr<CommandBridge> bridge_;
  std::unique_ptr<WindowSet> windows_;
  std::unique_ptr<TrayIndicators> trays_;
#ifdef QUELLARY_TEST_HOOKS
  std::unique_ptr<Automation> automation_;
#endif
};

GtkBackend::~GtkBackend() {
  queue_->close();
  if (context_ && std::this_thread::get_id() != gui_thread_) {
    // GTK and WebKit objects may only be let go on their own thread. Whoever drops the backend elsewhere does
    // so while the process ends, so they are left to the end of the process instead.
#ifdef QUELLARY_TEST_HOOKS
    (void)automation_.release();
#endif
    (void)windows_.release();
    (void)trays_.release();
    (void)bridge_.release();
    (void)pages_.release();
    (void)local_files_.release();
    (void)context_.release();
  }
}

Status GtkBackend::init(const BackendContext& context) {
  if (context_) return make_error("The GTK backend is already set up");
  if (!context.manifest || !context.host) return make_error("The GTK backend needs a manifest and a host");
  // The checking form reports a missing display as a failure, where gtk_init would end the
  // process.
  if (!gtk_init_check(nullptr, nullptr)) return make_error("GTK could not start: no display to open");
  // Whichever thread calls init becomes the GUI thread; the destructor compares against it.
  gui_thread_ = std::this_thread::get_id();
  host_ = context.host;
  manifest_ = context.manifest;

  // Local storage, IndexedDB and the cache live in the program's own folder, so they survive restarts and
  // stay apart from any other WebKit program of the user.
  std::string data_dir, cache_dir;
  if (!context.data_dir.empty()) {
    std::error_code error;
    // Creating "cache" creates the data folder above it as well. With an empty data_dir nothing is
    // created, and WebKit is given null for both folders and uses its own defaults.
    std::filesystem::create_directories(context.data_dir / "cache", error);
    if (error) {
      return make_error("Cannot create the web data folder " + context.data_dir.string() + ": " +
                        error.message());
    }
    data_dir = context.data_dir.string();
    cache_dir = (context.data_dir / "cache").string();
  }
  auto data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // A folder named in the options replaces the one under the resources. It is set before the
  // window set exists, so no page is shown without it.
  use_page_extension(context_.get(), options_.page_extension_dir.empty()
                                         ? context.resource_dir / page_bytes::kExtensionFolder
                                         : options_.page_extension_dir);
  register_asset_scheme(context_.get(), &manifest_->assets);
  local_files_ = std::make_unique<LocalFileService>(context_.get(), *manifest_, context.resource_dir);
  set_default_window_icon(manifest_->default_window_icon);

  // The order follows use: the page setup needs the media base of the local file service, and the
  // window set is given bare pointers to the context, the page setup and the bridge.
  pages_ = std::make_unique<PageSetup>(context.page_scripts, local_files_->media_base());
  bridge_ = std::make_unique<CommandBridge>(*host_, queue_);
  windows_ = std::make_unique<WindowSet>(
      WindowSet::Environment{context_.get(), pages_.get(), bridge_.get(), kTestHooks,
                             [this](const std::string& label) { on_window_gone(label); }});
#ifdef QUELLARY_TEST_HOOKS
  if (options_.automation) {
    automation_ = std::make_unique<Automation>(context_.get(), *windows_, manifest_->identity.version);
  }
#endif
  return {};
}

bool GtkBackend::automated(const std::string& label) const {
#ifdef QUELLARY_TEST_HOOKS
  // Needs both test hooks in the build and automation switched on in the options; otherwise
  // `automation_` stays null and no window is automated.
  return automation_ && label == kAutomatedWindow;
#else
  (void)label;
  return false;
#endif
}

Status GtkBackend::create_window(const WindowConfig& config) {
  if (!windows_) return make_error("The GTK backend is not set up");
  return windows_->create(config, automated(config.label));
}

void GtkBackend::window_request(const std::string& label, WindowRequest request) {
  if (windows_) windows_->request(label, request);
}

void GtkBackend::set_min_size(const std::string& label, std::optional<WindowSize> size) {
  if (windows_) windows_->set_min_size(label, size);
}

Result<WindowState> GtkBackend::window_state(const std::string& label) {
  if (!windows_) return make_error("The GTK backend is not set up");
  return windows_->state(label);
}

Status GtkBackend::create_tray_icon(const TrayIconConfig& config) {
  if (!manifest_) return make_error("The GTK backend is not set up");
  // Made for the first icon, so a program without tray icons gets no folder. If a step fails,
  // `trays_` stays null and the next call tries again.
  if (!trays_) {
    // The images go where only this user can reach them, and are written once each.
    auto dir = quellary::platform::user_runtime_dir(manifest_->identity.identifier);
    if (!dir) return make_error(dir.error());
    std::error_code ec;
    std::filesystem::create_directories(*dir / "tray", ec);
    if (ec) return make_error("Cannot create the tray image folder: " + ec.message());
    trays_ = std::make_unique<TrayIndicators>(manifest_->identity.identifier, *dir / "tray");
  }
  auto created = trays_->create(config);
  if (!created) return created;
  // Showing is left to a callback given to the window set. The id is copied because `config`
  // belongs to the caller, and `trays_` is not replaced once it is made.
  windows_->after_first_load([trays = trays_.get(), id = config.id] { trays->show(id); });
  return {};
}

void GtkBackend::set_tray_icon(const std::string& id, const RgbaImage& image) {
  if (trays_) trays_->set_image(id, image);
}

void GtkBackend::show_dialog(const std::string& label, DialogRequest request, DialogReply reply) {
  if (!windows_) {
    // The reply must be settled on this path too, or the asker would be left waiting.
    reply.fail("The GTK backend is not set up");
    return;
  }
  GtkWindow* parent = nullptr;
  // An unknown label leaves `parent` null, and the dialog is then shown on its own.
  if (WebKitWebView* view = windows_->view(label)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // For a view that sits in no window, the topmost widget is not a window, hence the check
    // before the cast.
    if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
  }
  // The qualifier is needed: inside this class the plain name finds the member function, not the
  // free one.
  gtk::show_dialog(parent, request, std::move(reply));
}

void GtkBackend::deliver_event(const std::string& label, const std::string& event,
                               const std::string& payload_json) {
  if (!windows_) return;
  // An event for a window that is not there is dropped without a word.
  if (WebKitWebView* view = windows_->view(label)) deliver_event_to_page(view, event, payload_json);
}

void GtkBackend::run_loop() {
  if (windows_ && !quit_requested_) gtk_main();
  // Tasks still waiting would never run, and the windows go while the host can still hear of them.
  queue_->close();
  if (windows_) windows_->destroy_all();
}

void GtkBackend::quit() {
  quit_requested_ = true;
  // gtk_main_quit needs a running loop, and GTK complains without one. The level is 0 before
  // run_loop and after its loop has ended, when only the flag is set.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkBackend::on_window_gone(const std::string& label) {
  host_->on_window_destroyed(label);
  // The window set must already have dropped this window when it calls back, or closing the last
  // one would not end the loop.
  if (windows_->empty()) quit();
}

}  // namespace

// Only stores the options; no display is opened until init.
std::unique_ptr<fw::Backend> make_backend(GtkBackendOptions options) {
  return std::make_unique<GtkBackend>(options);
}

}  // namespace fw::gtk
