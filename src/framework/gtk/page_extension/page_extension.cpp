// The page extension: a module that every web process of the program loads, holding the page's end of the
// byte path (framework/gtk/page_bytes.h). It runs inside the web process, beside the page's own scripts, so
// that a file's bytes are read straight into the ArrayBuffer the page receives and a body's bytes go straight
// from the page's memory into their file: the host only hands over descriptors. Only the top frame of a page
// of the local origin gets its functions.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "framework/gtk/page_bytes.h"
#include "platform/os/os_error.h"

namespace {

using namespace fw::gtk::page_bytes;
using quellary::platform::os_error_text;

// Above this a destination is worth faulting in at once rather than page by page as the read reaches it.
constexpr std::size_t kPopulateAbove = 4 << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kReadPiece = 8 << 20;
// Above this a read is shared out between threads, each taking a part of at least this size: most of a large
// read's time is the kernel faulting in and zeroing the fresh destination page by page, which is work that
// several cores do side by side.
constexpr std::size_t kSharedReadPart = 16 << 20;
constexpr unsigned kMaxReaders = 8;
constexpr std::size_t kWritePiece = 8 << 20;

struct HeldFile {
  int fd = -1;
  std::uint64_t length = 0;
  std::string failure_prefix;
};

// What one page has waiting: files to read and bodies to write, by ticket. Lives with the page, on the web
// process's main thread; a new document starts it afresh.
struct PageState {
  std::map<std::string, HeldFile> files;
  std::map<std::string, JSCValue*> bodies;  // Uint8Arrays, each referenced while it waits
  std::uint64_t issued = 0;

  ~PageState() { clear(); }

  void clear() {
    for (auto& [ticket, file] : files) ::close(file.fd);
    files.clear();
    for (auto& [ticket, body] : bodies) g_object_unref(body);
    bodies.clear();
  }

  void release(const std::string& ticket) {
    if (auto file = files.find(ticket); file != files.end()) {
      ::close(file->second.fd);
      files.erase(file);
    }
    if (auto body = bodies.find(ticket); body != bodies.end()) {
      g_object_unref(body->second);
      bodies.erase(body);
    }
  }
};

constexpr const char* kStateKey = "quellary-page-bytes";

std::shared_ptr<PageState> state_of(WebKitWebPage* page) {
  auto* held = static_cast<std::shared_ptr<PageState>*>(g_object_get_data(G_OBJECT(page), kStateKey));
  if (held) return *held;
  auto state = std::make_shared<PageState>();
  g_object_set_data_full(G_OBJECT(page), kStateKey, new std::shared_ptr<PageState>(state),
                         [](gpointer p) { delete static_cast<std::shared_ptr<PageState>*>(p); });
  return state;
}

WebKitUserMessage* failed(const std::string& reason) {
  return webkit_user_message_new(std::string(kFailed).c_str(), g_variant_new("(s)", reason.c_str()));
}

// The message's one descriptor, owned by the caller; -1 when it has none.
int descriptor_of(WebKitUserMessage* message) {
  GUnixFDList* list = webkit_user_message_get_fd_list(message);
  if (!list || g_unix_fd_list_get_length(list) != 1) return -1;
  return g_unix_fd_list_get(list, 0, nullptr);
}

// kBytesMessage: keeps the file until the page's fill() takes it.
WebKitUserMessage* hold_file(PageState& state, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sts)")))
    return failed("Malformed bytes message");
  const char* ticket = nullptr;
  const char* prefix = nullptr;
  guint64 length = 0;
  g_variant_get(params, "(&st&s)", &ticket, &length, &prefix);
  const int fd = descriptor_of(message);
  if (fd < 0) return failed("The bytes message came without its file");
  state.release(ticket);
  state.files[ticket] = HeldFile{fd, length, prefix};
  return webkit_user_message_new(std::string(kHeld).c_str(), nullptr);
}

// kBodyMessage: writes the body into the file the host opened for it, here on the page's thread, so that
// nothing on the page can change or detach the bytes while they are written.
WebKitUserMessage* write_body(PageState& state, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")))
    return failed("Malformed body message");
  const char* ticket = nullptr;
  g_variant_get(params, "(&s)", &ticket);
  const int fd = descriptor_of(message);
  if (fd < 0) return failed("The body message came without its file");
  auto found = state.bodies.find(ticket);
  if (found == state.bodies.end()) {
    ::close(fd);
    return failed("The page no longer holds the bytes of this call");
  }
  JSCValue* body = found->second;
  state.bodies.erase(found);
  gsize length = 0;
  const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(body, &length));
  std::uint64_t written = 0;
  int error = 0;
  while (written < length) {
    const std::uint64_t piece = std::min<std::uint64_t>(length - written, kWritePiece);
    const ssize_t n = ::write(fd, data + written, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // The host makes the file durable before it takes the old one's place: starting each piece's way to the
    // disk now lets that flush overlap the rest of the write instead of following it.
    (void)::sync_file_range(fd, static_cast<off_t>(written), n, SYNC_FILE_RANGE_WRITE);
    written += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  g_object_unref(body);
  if (error != 0) return failed(os_error_text(error));
  return webkit_user_message_new(std::string(kWritten).c_str(), g_variant_new("(t)", written));
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const std::string_view name = webkit_user_message_get_name(message);
  WebKitUserMessage* reply = nullptr;
  if (name == kBytesMessage) {
    reply = hold_file(*state_of(page), message);
  } else if (name == kBodyMessage) {
    reply = write_body(*state_of(page), message);
  } else {
    return FALSE;
  }
  webkit_user_message_send_reply(message, reply);
  return TRUE;
}

// A large destination faulted in with one call, which costs much less than a fault for every page as the read
// reaches it. Huge pages would be cheaper still when the kernel has them free, but asking for them makes it
// compact memory first where it has not, which stalls a 300 MiB read for most of a second.
void populate(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

// One fill() under way: the read runs on a thread of its own, the answer on the page's thread.
struct Fill {
  HeldFile file;
  JSCValue* buffer = nullptr;  // referenced until the answer, so the buffer outlives the read
  JSCValue* done = nullptr;
  char* data = nullptr;
  std::size_t capacity = 0;
  std::uint64_t count = 0;
  int error = 0;
  std::string refusal;  // why nothing was read, when it is not the system's error

  struct Part {
    std::uint64_t from = 0, to = 0, count = 0;
    int error = 0;
  };

  static unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

  void read_part(Part& part) const {
    if (part.to - part.from > kPopulateAbove) populate(data + part.from, part.to - part.from);
    while (part.from + part.count < part.to) {
      const std::uint64_t at = part.from + part.count;
      const std::uint64_t piece = std::min<std::uint64_t>(part.to - at, kReadPiece);
      const ssize_t n = ::pread(file.fd, data + at, piece, static_cast<off_t>(at));
      if (n < 0) {
        if (errno == EINTR) continue;
        part.error = errno;
        return;
      }
      if (n == 0) return;
      part.count += static_cast<std::uint64_t>(n);
    }
  }

  ~Fill() {
    if (file.fd >= 0) ::close(file.fd);
    if (buffer) g_object_unref(buffer);
    if (done) g_object_unref(done);
  }

  void read() {
    const std::uint64_t wanted = std::min<std::uint64_t>(file.length, capacity);
    const unsigned readers = static_cast<unsigned>(
        std::clamp<std::uint64_t>(wanted / kSharedReadPart, 1, std::max(1u, std::min(kMaxReaders, cores()))));
    std::vector<Part> parts(readers);
    // Page-aligned parts, so that no two threads fault in the same page.
    const std::uint64_t share = (wanted / readers + kPage - 1) & ~std::uint64_t{kPage - 1};
    for (unsigned i = 0; i < readers; ++i) {
      parts[i].from = std::min<std::uint64_t>(wanted, i * share);
      parts[i].to = i + 1 == readers ? wanted : std::min<std::uint64_t>(wanted, (i + 1) * share);
    }
    {
      // Every thread is made before any part starts: making a thread maps its stack, which waits for the
      // address space's lock that a part's faulting in holds, so threads made one after another as parts
      // run would each start only once the one before had faulted its part in.
      std::latch all_made(readers);
      std::vector<std::jthread> others;
      others.reserve(readers - 1);  // so that making a thread is the only step that can fail
      unsigned made = 1;
      try {
        for (; made < readers; ++made) {
          others.emplace_back([this, &all_made, &part = parts[made]] {
            all_made.arrive_and_wait();
            read_part(part);
          });
        }
      } catch (const std::system_error&) {
        // No more threads to be had: the parts without one are read here.
      }
      all_made.count_down(readers - made);
      all_made.arrive_and_wait();
      read_part(parts[0]);
      for (unsigned i = made; i < readers; ++i) read_part(parts[i]);
    }
    // What the page gets is the run of bytes from the start up to the first part that came up short.
    for (const Part& part : parts) {
      if (part.error != 0) {
        error = part.error;
        return;
      }
    }
    for (const Part& part : parts) {
      count += part.count;
      if (part.from + part.count < part.to) return;  // the file got shorter meanwhile
    }
  }

  // On the page's thread.
  void answer() {
    JSCContext* context = jsc_value_get_context(done);
    JSCValue* arguments[2];
    if (!refusal.empty()) {
      arguments[0] = jsc_value_new_string(context, refusal.c_str());
    } else if (error != 0) {
      arguments[0] =
          jsc_value_new_string(context, (file.failure_prefix + ": " + os_error_text(error)).c_str());
    } else {
      arguments[0] = jsc_value_new_null(context);
    }
    arguments[1] = jsc_value_new_number(context, static_cast<double>(count));
    if (JSCValue* result = jsc_value_function_callv(done, 2, arguments)) g_object_unref(result);
    jsc_context_clear_exception(context);
    g_object_unref(arguments[0]);
    g_object_unref(arguments[1]);
  }
};

std::string text_of(GPtrArray* args, guint index) {
  if (args->len <= index) return {};
  auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, index));
  if (!jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string copy(text ? text : "");
  g_free(text);
  return copy;
}

// The page's functions carry their page's state, weakly: a function kept past its page finds nothing.
using StateRef = std::weak_ptr<PageState>;

JSCValue* page_hold(GPtrArray* args, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  auto state = static_cast<StateRef*>(data)->lock();
  if (!state || args->len < 1) return jsc_value_new_undefined(context);
  auto* bytes = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (!jsc_value_is_typed_array(bytes) || jsc_value_typed_array_get_type(bytes) != JSC_TYPED_ARRAY_UINT8) {
    return jsc_value_new_undefined(context);
  }
  const std::string ticket = "b" + std::to_string(++state->issued);
  state->bodies[ticket] = JSC_VALUE(g_object_ref(bytes));
  return jsc_value_new_string(context, ticket.c_str());
}

void page_release(GPtrArray* args, gpointer data) {
  if (auto state = static_cast<StateRef*>(data)->lock()) state->release(text_of(args, 0));
}

void page_fill(GPtrArray* args, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  auto state = static_cast<StateRef*>(data)->lock();
  if (!state || args->len < 3) return;
  auto* buffer = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* done = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
  if (!jsc_value_is_array_buffer(buffer) || !jsc_value_is_function(done)) {
    jsc_context_throw(context, "fill needs a ticket, an ArrayBuffer and a function");
    return;
  }
  auto fill = std::make_unique<Fill>();
  fill->buffer = JSC_VALUE(g_object_ref(buffer));
  fill->done = JSC_VALUE(g_object_ref(done));
  auto found = state->files.find(text_of(args, 0));
  if (found == state->files.end()) {
    fill->refusal = "The bytes of this answer are no longer waiting";
    fill->answer();
    return;
  }
  fill->file = std::move(found->second);
  state->files.erase(found);
  gsize capacity = 0;
  fill->data = static_cast<char*>(jsc_value_array_buffer_get_data(buffer, &capacity));
  fill->capacity = capacity;
  std::thread([fill = fill.release()] {
    fill->read();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          static_cast<Fill*>(p)->answer();
          return G_SOURCE_REMOVE;
        },
        fill, [](gpointer p) { delete static_cast<Fill*>(p); });
  }).detach();
}

JSCValue* page_function(JSCContext* context, const char* name, GCallback callback, const StateRef& state,
                        GType returns) {
  return jsc_value_new_function_variadic(
      context, name, callback, new StateRef(state), [](gpointer p) { delete static_cast<StateRef*>(p); },
      returns);
}

bool served(WebKitFrame* frame) {
  const char* uri = webkit_frame_get_uri(frame);
  const std::string prefix = std::string(kServedOrigin) + "/";
  return uri && std::string_view(uri).substr(0, prefix.size()) == prefix;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  auto state = state_of(page);
  // A new document: whatever the old one left waiting is void.
  state->clear();
  if (!served(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* hold = page_function(context, "hold", G_CALLBACK(page_hold), state, JSC_TYPE_VALUE);
  JSCValue* fill = page_function(context, "fill", G_CALLBACK(page_fill), state, G_TYPE_NONE);
  JSCValue* release = page_function(context, "release", G_CALLBACK(page_release), state, G_TYPE_NONE);
  const auto flags = static_cast<JSCValuePropertyFlags>(0);
  jsc_value_object_define_property_data(object, "hold", flags, hold);
  jsc_value_object_define_property_data(object, "fill", flags, fill);
  jsc_value_object_define_property_data(object, "release", flags, release);
  // Configurable, so that the channel's script can take it off the window before the page's scripts run.
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, std::string(kPageObject).c_str(),
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, object);
  g_object_unref(global);
  g_object_unref(release);
  g_object_unref(fill);
  g_object_unref(hold);
  g_object_unref(object);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
