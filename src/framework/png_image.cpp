/*
 * Decodes with libpng's simplified API in two steps: the header gives the size, then the pixels
 * fill a buffer of that size.
 */
#include "framework/png_image.h"

#include <png.h>

#include <cstring>

namespace fw {

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return make_error(std::string("Not a readable PNG image: ") + image.message);
  }
  // Must precede PNG_IMAGE_SIZE, which depends on the format: at four bytes a pixel, 10 by 10
  // needs 400.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return make_error("The PNG image could not be decoded: " + why);
  }
  return out;
}

}  // namespace fw
