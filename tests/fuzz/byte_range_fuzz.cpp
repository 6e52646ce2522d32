// The Range header of a request for a local file: eight bytes of file size, then the header's value.
#include <cstring>

#include "framework/gtk/byte_range.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t file_size = 0;
  if (size >= sizeof file_size) {
    std::memcpy(&file_size, data, sizeof file_size);
    data += sizeof file_size;
    size -= sizeof file_size;
  }
  const auto header = quellary::fuzz::as_text(data, size);
  using Kind = fw::gtk::ByteRangeChoice::Kind;
  for (const auto& value : {std::optional<std::string_view>(header), std::optional<std::string_view>()}) {
    const auto choice = fw::gtk::choose_byte_range(value, file_size);
    switch (choice.kind) {
      case Kind::whole:
        quellary::fuzz::require(choice.first == 0 && choice.length == file_size);
        break;
      case Kind::part:
        // Never past the end of the file: what is sent is always there.
        quellary::fuzz::require(choice.length > 0 && choice.first < file_size);
        quellary::fuzz::require(choice.length <= file_size - choice.first);
        break;
      case Kind::unsatisfiable:
        quellary::fuzz::require(value.has_value());
        break;
    }
  }
  return 0;
}
