#include "platform/win32/gdiplus_image.h"

#include <cstring>
#include <limits>
#include <memory>

namespace ostrel::platform {
namespace {

namespace flat = Gdiplus::DllExports;

bool GdiplusStarted() {
  // Started once and never shut down: shutting it down from a static
  // destructor at exit would race with its own background thread, and the
  // process's end frees everything anyway.
  static const bool started = [] {
    const Gdiplus::GdiplusStartupInput input;  // version 1, nothing suppressed
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return started;
}

// A growable stream in memory, at its start, holding `bytes`.
bool MemoryStreamWith(std::span<const std::uint8_t> bytes, ComOwner<IStream>& stream) {
  if (bytes.size() > std::numeric_limits<ULONG>::max()) return false;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out()))) return false;
  ULONG written = 0;
  if (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size()) {
    return false;
  }
  return SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
}

// Everything written to the stream. The memory block behind it may be
// larger than what was written, so the stream's own size counts.
bool StreamContents(IStream* stream, ImageBytes& contents) {
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0 ||
      stat.cbSize.QuadPart > std::numeric_limits<ULONG>::max()) {
    return false;
  }
  ImageBytes bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
  if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr))) return false;
  ULONG read = 0;
  if (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size()) {
    return false;
  }
  contents = std::move(bytes);
  return true;
}

// The class identifier of the built-in encoder for `mime_type`.
bool EncoderFor(const wchar_t* mime_type, CLSID& encoder) {
  UINT count = 0;
  UINT bytes = 0;
  if (flat::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0) return false;
  // The list and the texts it points to come in one block.
  auto block = std::make_unique<std::uint8_t[]>(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.get());
  if (flat::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType != nullptr && std::wcscmp(codecs[i].MimeType, mime_type) == 0) {
      encoder = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

GdiplusPicture::~GdiplusPicture() {
  // The bitmap first: it reads from the stream until it is disposed.
  if (bitmap_ != nullptr) flat::GdipDisposeImage(bitmap_);
}

bool GdiplusPicture::Decode(std::span<const std::uint8_t> file) {
  if (bitmap_ != nullptr || file.empty() || !GdiplusStarted()) return false;
  if (!MemoryStreamWith(file, stream_)) return false;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (flat::GdipCreateBitmapFromStream(stream_.get(), &bitmap) != Gdiplus::Ok || bitmap == nullptr) return false;
  bitmap_ = bitmap;
  return true;
}

bool GdiplusPicture::ReadPixels(Size& size, std::vector<std::uint32_t>& pixels) const {
  if (bitmap_ == nullptr) return false;
  UINT width = 0;
  UINT height = 0;
  if (flat::GdipGetImageWidth(bitmap_, &width) != Gdiplus::Ok ||
      flat::GdipGetImageHeight(bitmap_, &height) != Gdiplus::Ok || width == 0 || height == 0 ||
      width > static_cast<UINT>(std::numeric_limits<INT>::max()) ||
      height > static_cast<UINT>(std::numeric_limits<INT>::max())) {
    return false;
  }
  // Allocated before the bits are locked, so nothing can leave them locked.
  std::vector<std::uint32_t> decoded(std::size_t(width) * std::size_t(height));
  const Gdiplus::GpRect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  Gdiplus::BitmapData locked{};
  // GDI+ converts whatever the file holds to 32-bit ARGB, not premultiplied.
  if (flat::GdipBitmapLockBits(bitmap_, &whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked) !=
      Gdiplus::Ok) {
    return false;
  }
  const auto* first = static_cast<const std::uint8_t*>(locked.Scan0);
  for (UINT y = 0; y < height; ++y) {
    std::memcpy(decoded.data() + std::size_t(y) * width, first + std::ptrdiff_t(y) * locked.Stride,
                std::size_t(width) * sizeof(std::uint32_t));
  }
  flat::GdipBitmapUnlockBits(bitmap_, &locked);
  size = {static_cast<int>(width), static_cast<int>(height)};
  pixels = std::move(decoded);
  return true;
}

bool GdiplusPicture::Encode(const wchar_t* mime_type, ImageBytes& encoded) const {
  CLSID encoder{};
  if (bitmap_ == nullptr || !EncoderFor(mime_type, encoder)) return false;
  ComOwner<IStream> output;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, output.out()))) return false;
  if (flat::GdipSaveImageToStream(bitmap_, output.get(), &encoder, nullptr) != Gdiplus::Ok) return false;
  return StreamContents(output.get(), encoded);
}

}  // namespace ostrel::platform
