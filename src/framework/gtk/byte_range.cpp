#include "framework/gtk/byte_range.h"

namespace fw::gtk {

ByteRangeChoice choose_byte_range(SoupMessageHeaders* request, std::uint64_t size) {
  const ByteRangeChoice whole{ByteRangeChoice::Kind::whole, 0, size};
  // libsoup counts in signed 64 bits; no file is that long.
  if (!request || size > static_cast<std::uint64_t>(G_MAXINT64)) return whole;
  SoupRange* ranges = nullptr;
  int count = 0;
  if (!soup_message_headers_get_ranges(request, static_cast<goffset>(size), &ranges, &count)) return whole;
  const SoupRange range = ranges[0];
  soup_message_headers_free_ranges(request, ranges);
  if (count != 1) return whole;
  // libsoup leaves the bounds to the server: a suffix longer than the file (or a start past what it can
  // count) comes back as a negative start, and an end past the file as it was asked for.
  if (range.start < 0) return whole;
  const auto first = static_cast<std::uint64_t>(range.start);
  if (first >= size) return ByteRangeChoice{ByteRangeChoice::Kind::unsatisfiable, 0, 0};
  const std::uint64_t last = range.end < 0 || static_cast<std::uint64_t>(range.end) >= size
                                 ? size - 1
                                 : static_cast<std::uint64_t>(range.end);
  if (last < first) return whole;
  return ByteRangeChoice{ByteRangeChoice::Kind::part, first, last - first + 1};
}

}  // namespace fw::gtk
