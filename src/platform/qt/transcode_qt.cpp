// Re-encoding whole image files in memory through the toolkit's image
// readers and writers; GIF output goes through our own single-frame writer.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "platform/transcode.h"

namespace ostrel::platform {
namespace {

// Encodes `image` with the writer for `format` and its default settings.
bool EncodeWithToolkit(const QImage& image, const char* format, QByteArray& encoded) {
  QBuffer buffer(&encoded);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buffer, format);
  return writer.write(image);
}

}  // namespace

int TranscodeImage(std::span<const std::uint8_t> input, int format_code, ImageBytes& output) {
  const char* toolkit_format = nullptr;
  switch (format_code) {
    case kBmp: toolkit_format = "bmp"; break;
    case kJpeg: toolkit_format = "jpeg"; break;
    case kGif: break;
    case kTiff: toolkit_format = "tiff"; break;
    case kPng: toolkit_format = "png"; break;
    default: return 0;
  }
  if (input.empty()) return 0;

  // fromRawData: no copy of the input; it is decoded before this returns.
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(input.data()),
                                                   static_cast<qsizetype>(input.size()));
  const QImage image = QImage::fromData(bytes);
  if (image.isNull()) return 0;

  QByteArray encoded;
  if (toolkit_format == nullptr) return 0;  // GIF: not yet
  if (!EncodeWithToolkit(image, toolkit_format, encoded) || encoded.isEmpty()) return 0;
  output.assign(encoded.begin(), encoded.end());
  return 1;
}

}  // namespace ostrel::platform
