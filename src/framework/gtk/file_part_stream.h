#pragma once

#include <gio/gio.h>

#include <cstdint>

#include "framework/gtk/gobject_ptr.h"
#include "platform/os/linux/unique_fd.h"

namespace fw::gtk {

// A stream of `length` bytes of an open file from `offset` on, read piece by piece as the reader asks, so
// that a range of a large recording is never held in memory whole. It owns the descriptor and reads with
// pread, so no file position is shared. A file that got shorter ends the stream early.
GObjectPtr<GInputStream> file_part_stream(quellary::platform::UniqueFd file, std::uint64_t offset,
                                          std::uint64_t length);

}  // namespace fw::gtk
