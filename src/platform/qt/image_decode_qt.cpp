// Image decoding through the toolkit's image readers.
#include <QByteArray>
#include <QImage>

#include <cstring>

#include "platform/image_decode.h"

namespace ostrel::platform {

bool DecodeImageFile(std::span<const std::uint8_t> file, Size& size,
                     std::vector<std::uint32_t>& pixels) {
  if (file.empty()) return false;
  // fromRawData: no copy of the file; the image is decoded before it returns.
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<qsizetype>(file.size()));
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) return false;
  // ARGB32 is one native 0xAARRGGBB value per pixel, not premultiplied.
  image.convertTo(QImage::Format_ARGB32);
  if (image.isNull()) return false;

  const int width = image.width();
  const int height = image.height();
  std::vector<std::uint32_t> decoded(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    std::memcpy(decoded.data() + std::size_t(y) * std::size_t(width), image.constScanLine(y),
                std::size_t(width) * sizeof(std::uint32_t));
  }
  size = {width, height};
  pixels = std::move(decoded);
  return true;
}

}  // namespace ostrel::platform
