#pragma once

// Owning pointers for the reference-counted GLib, GObject and WebKit types the backend holds, so that every
// reference it takes is given back exactly once.

#include <glib-object.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace fw::gtk {

template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* p) const {
    if (p) Release(p);
  }
};

// Any GObject-derived type (widgets, views, content managers, JSC values and contexts).
template <class T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

// Takes a new reference; sinks a floating one (widgets are born floating).
template <class T>
GObjectPtr<T> take_ref(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

// Adopts a reference the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

using GCharPtr = std::unique_ptr<gchar, ReleaseWith<g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GUriPtr = std::unique_ptr<GUri, ReleaseWith<g_uri_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>>;
using ScriptReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, ReleaseWith<webkit_script_message_reply_unref>>;

}  // namespace fw::gtk
