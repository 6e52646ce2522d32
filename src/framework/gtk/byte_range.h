#pragma once

// Which part of a file a request's Range header asks for (RFC 9110 section 14): media elements read a
// recording in pieces and seek by asking for the bytes from a point on.

#include <cstdint>
#include <optional>
#include <string_view>

namespace fw::gtk {

struct ByteRangeChoice {
  enum class Kind {
    whole,          // no usable Range header: the whole file, 200
    part,           // one satisfiable range: 206 with Content-Range
    unsatisfiable,  // a well-formed range that lies beyond the end: 416
  };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;   // first byte sent
  std::uint64_t length = 0;  // bytes sent
};

// `header` is the Range header's value, if the request had one. "bytes=a-b", "bytes=a-" and "bytes=-n" are
// understood (b past the end is cut to the end; a suffix longer than the file is the whole file). A header
// that is not one such range (another unit, several ranges, a malformed one) is ignored, as a server may:
// the whole file is sent.
ByteRangeChoice choose_byte_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace fw::gtk
