#pragma once

// Which part of a file a request asks for with its Range header (RFC 9110 section 14): media elements read a
// recording in pieces and seek by asking for the bytes from a point on. The header is read by libsoup.

#include <libsoup/soup.h>

#include <cstdint>

namespace fw::gtk {

struct ByteRangeChoice {
  enum class Kind {
    whole,          // no usable Range header: the whole file, 200
    part,           // one satisfiable range: 206 with Content-Range
    unsatisfiable,  // a range that starts at or beyond the end: 416
  };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;   // first byte sent
  std::uint64_t length = 0;  // bytes sent
};

// The part of a file of `size` bytes that `request` (its headers; may be null) asks for. One range that
// libsoup understands is served, its end cut to the end of the file; what it does not understand, and several
// ranges, are ignored as a server may: the whole file goes.
ByteRangeChoice choose_byte_range(SoupMessageHeaders* request, std::uint64_t size);

}  // namespace fw::gtk
