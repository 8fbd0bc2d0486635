// Image decoding through the system's GDI+ codecs.
#include "platform/image_decode.h"
#include "platform/win32/gdiplus_image.h"

namespace ostrel::platform {

bool DecodeImageFile(std::span<const std::uint8_t> file, Size& size, std::vector<std::uint32_t>& pixels) {
  GdiplusPicture picture;
  return picture.Decode(file) && picture.ReadPixels(size, pixels);
}

}  // namespace ostrel::platform
