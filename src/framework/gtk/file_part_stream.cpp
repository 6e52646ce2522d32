/*
 * Implements a GInputStream that serves one bounded slice of an open file. file_part_stream
 * creates the object, moves the descriptor in and sets the slice; after that the GInputStream base
 * calls read_part, which moves `offset` up and `remaining` down until nothing remains. Closing the
 * stream drops the descriptor early, and finalizing destroys the member that held it.
 */
#include "framework/gtk/file_part_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

// The stream type, in GObject's terms. Its functions run on whatever thread reads the stream; GInputStream
// lets only one operation run at a time.
struct QuellaryFilePartStream {
  // Must stay the first member: GObject treats a pointer to this struct as a pointer to its
  // parent.
  GInputStream parent_instance;
  quellary::platform::UniqueFd file;  // built in _init, destroyed in _finalize
  guint64 offset;
  guint64 remaining;
};

struct QuellaryFilePartStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QuellaryFilePartStream, quellary_file_part_stream, G_TYPE_INPUT_STREAM)

namespace {

QuellaryFilePartStream* part_of(GInputStream* stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, quellary_file_part_stream_get_type(), QuellaryFilePartStream);
}

gssize read_part(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  QuellaryFilePartStream* self = part_of(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // Keeps the read inside the slice: a request for 4096 bytes with 100 remaining reads 100.
  // Returning 0 tells the reader that the stream has ended.
  const gsize wanted = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  if (wanted == 0 || !self->file.valid()) return 0;
  for (;;) {
    const ssize_t got = ::pread(self->file.get(), buffer, wanted, static_cast<off_t>(self->offset));
    if (got >= 0) {
      self->offset += static_cast<guint64>(got);
      // A file cut short while it is read ends here rather than waiting for bytes that will not come.
      self->remaining = got == 0 ? 0 : self->remaining - static_cast<guint64>(got);
      return got;
    }
    if (errno == EINTR) continue;
    // Saved at once, since the calls that build the error may change errno.
    const int code = errno;
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "Cannot read the file: %s",
                std::strerror(code));
    return -1;
  }
}

gboolean close_part(GInputStream* stream, GCancellable*, GError**) {
  part_of(stream)->file.reset();
  return TRUE;
}

}  // namespace

static void quellary_file_part_stream_init(QuellaryFilePartStream* self) {
  // GObject allocates the instance without running C++ constructors. Without this, the later move
  // assignment would work on an object that was never built.
  new (&self->file) quellary::platform::UniqueFd();
  self->offset = 0;
  self->remaining = 0;
}

static void quellary_file_part_stream_finalize(GObject* object) {
  // The counterpart of the placement new. The parent's finalize must still be called for the base
  // class to clean up.
  reinterpret_cast<QuellaryFilePartStream*>(object)->file.~UniqueFd();
  G_OBJECT_CLASS(quellary_file_part_stream_parent_class)->finalize(object);
}

static void quellary_file_part_stream_class_init(QuellaryFilePartStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quellary_file_part_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_part;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_part;
}

namespace fw::gtk {

GObjectPtr<GInputStream> file_part_stream(quellary::platform::UniqueFd file, std::uint64_t offset,
                                          std::uint64_t length) {
  auto* self =
      static_cast<QuellaryFilePartStream*>(g_object_new(quellary_file_part_stream_get_type(), nullptr));
  self->file = std::move(file);
  self->offset = offset;
  self->remaining = length;
  // g_object_new returns a reference that is already owned, so it is adopted rather than taken
  // again.
  return adopt(G_INPUT_STREAM(self));
}

}  // namespace fw::gtk
