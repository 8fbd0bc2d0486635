// Re-encoding whole image files in memory through the toolkit's image
// readers and writers; GIF output goes through our own single-frame writer.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstring>

#include "gif/single_frame.h"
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

// Our own GIF writer: the picture's exact colours when it has at most 256,
// a quantised palette otherwise; no dithering.
bool EncodeGif(const QImage& image, QByteArray& encoded) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) return false;
  gif::DecodedImage picture;
  picture.width = rgb.width();
  picture.height = rgb.height();
  picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(picture.pixels.data() + std::size_t(y) * std::size_t(picture.width),
                rgb.constScanLine(y), std::size_t(picture.width) * sizeof(gif::Pixel));
  }
  const std::vector<std::uint8_t> file = gif::EncodeSingleFrameGif(picture);
  encoded = QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
  return !file.empty();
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
  const bool encoded_ok = toolkit_format != nullptr ? EncodeWithToolkit(image, toolkit_format, encoded)
                                                    : EncodeGif(image, encoded);
  if (!encoded_ok || encoded.isEmpty()) return 0;
  output.assign(encoded.begin(), encoded.end());
  return 1;
}

}  // namespace ostrel::platform
