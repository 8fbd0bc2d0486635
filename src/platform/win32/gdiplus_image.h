#pragma once
// Image files in memory through GDI+'s flat API: decoding a whole file into
// a bitmap, reading its pixels, and encoding it with one of the system's
// built-in encoders. GDI+ is started on first use and stays started for the
// rest of the process.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "platform/win32/system_handles.h"

namespace ostrel::platform {

// A picture decoded by GDI+, with the stream it was decoded from: GDI+ reads
// from that stream for as long as the bitmap lives.
class GdiplusPicture {
 public:
  GdiplusPicture() = default;
  GdiplusPicture(const GdiplusPicture&) = delete;
  GdiplusPicture& operator=(const GdiplusPicture&) = delete;
  ~GdiplusPicture();

  // Decodes a whole image file (BMP, JPEG, GIF, PNG, TIFF...; the first
  // frame of an animation). False when GDI+ is missing or cannot read it.
  bool Decode(std::span<const std::uint8_t> file);

  // Its pixels as 0xAARRGGBB, rows from the top, no padding.
  bool ReadPixels(Size& size, std::vector<std::uint32_t>& pixels) const;

  // Encodes it with the built-in encoder for `mime_type` ("image/png"...)
  // and its default settings. False, and `encoded` untouched, on failure.
  bool Encode(const wchar_t* mime_type, ImageBytes& encoded) const;

 private:
  ComOwner<IStream> stream_;
  Gdiplus::GpBitmap* bitmap_ = nullptr;
};

}  // namespace ostrel::platform
