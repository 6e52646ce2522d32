# Builds the tray animation frames (tray/frame-NN.png) into the program as byte arrays, so that the running
# program never reads tray/. The generated file defines quellary::shell::detail::kTrayFrameBytes.
function(quellary_embed_tray_frames target frame_dir)
  file(GLOB frames "${frame_dir}/frame-*.png")
  list(SORT frames)
  list(LENGTH frames count)
  if(NOT count EQUAL 24)
    message(FATAL_ERROR "Expected 24 tray frames in ${frame_dir}, found ${count}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${frames})
  set(arrays "")
  set(spans "")
  set(index 0)
  foreach(frame IN LISTS frames)
    file(READ "${frame}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "constexpr std::uint8_t kFrame${index}[] = {${bytes}};\n")
    string(APPEND spans "    std::span<const std::uint8_t>(kFrame${index}),\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(out "${CMAKE_BINARY_DIR}/generated/shell/tray_frame_bytes.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated from tray/ by tools/tray-frames/embed_frames.cmake; do not edit.
#include \"shell/tray_frames.h\"

namespace quellary::shell::detail {
namespace {
${arrays}}  // namespace

const std::array<std::span<const std::uint8_t>, kTrayFrameCount> kTrayFrameBytes = {
${spans}};

}  // namespace quellary::shell::detail
" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
