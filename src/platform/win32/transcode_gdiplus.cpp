// Re-encoding whole image files in memory through the system's GDI+ codecs.
//
// GIF is the exception: GDI+'s GIF encoder maps every picture with more than
// 256 colours onto one fixed halftone palette, which bands and speckles
// screen content, so GIF output goes through our own single-frame writer
// (the picture's exact colours when it has at most 256, a palette made for
// the picture otherwise), as on Linux.
#include <cstring>

#include "gif/single_frame.h"
#include "platform/transcode.h"
#include "platform/win32/gdiplus_image.h"

namespace ostrel::platform {
namespace {

bool EncodeGif(const GdiplusPicture& picture, ImageBytes& encoded) {
  gif::DecodedImage image;
  Size size;
  if (!picture.ReadPixels(size, image.pixels)) return false;
  image.width = size.width;
  image.height = size.height;
  std::vector<std::uint8_t> file = gif::EncodeSingleFrameGif(image);  // ignores the alpha byte
  if (file.empty()) return false;
  encoded = std::move(file);
  return true;
}

}  // namespace

int TranscodeImage(std::span<const std::uint8_t> input, int format_code, ImageBytes& output) {
  const wchar_t* mime_type = nullptr;
  switch (format_code) {
    case kBmp: mime_type = L"image/bmp"; break;
    case kJpeg: mime_type = L"image/jpeg"; break;
    case kGif: break;
    case kTiff: mime_type = L"image/tiff"; break;
    case kPng: mime_type = L"image/png"; break;
    default: return 0;
  }
  GdiplusPicture picture;
  if (!picture.Decode(input)) return 0;
  ImageBytes encoded;
  const bool ok = mime_type != nullptr ? picture.Encode(mime_type, encoded) : EncodeGif(picture, encoded);
  if (!ok || encoded.empty()) return 0;
  output = std::move(encoded);
  return 1;
}

}  // namespace ostrel::platform
