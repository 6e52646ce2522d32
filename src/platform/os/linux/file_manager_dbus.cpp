#include <gio/gio.h>

#include <memory>

#include "platform/os/file_manager.h"

namespace quellary::platform {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// A file manager that has not answered by then is treated as absent, so the command thread is not held up.
constexpr gint kCallTimeoutMs = 5000;

}  // namespace

bool show_item_over_session_bus(const std::filesystem::path& file) {
  GError* raw_error = nullptr;
  std::unique_ptr<gchar, GFree> uri(g_filename_to_uri(file.c_str(), nullptr, &raw_error));
  std::unique_ptr<GError, GErrorFree> error(raw_error);
  if (!uri) return false;

  // A private connection each time: the shared session connection would outlive a bus that went away, and
  // the GUI toolkit may hold it with settings of its own.
  raw_error = nullptr;
  std::unique_ptr<gchar, GFree> address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  error.reset(raw_error);
  if (!address) return false;
  raw_error = nullptr;
  std::unique_ptr<GDBusConnection, GObjectUnref> connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  error.reset(raw_error);
  if (!connection) return false;

  const gchar* uris[] = {uri.get(), nullptr};
  raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_error);
  error.reset(raw_error);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace quellary::platform
