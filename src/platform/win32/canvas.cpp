/*
 * Draws images and cursors into an off-screen surface and reads the result back as a BMP. The
 * surface is created along with a hidden child window, replaced by SetPixelSize, and freed when
 * that window is destroyed. The public methods reach it through CanvasOf, whose null answer makes
 * them do nothing and return empty or false results.
 */
#include "platform/canvas.h"

#include <cstring>
#include <memory>

#include "platform/image_decode.h"
#include "platform/win32/dib_surface.h"
#include "platform/win32/handles.h"
#include "platform/win32/native_widget.h"

namespace ostrel::platform {

namespace {

// The canvas's pixels live in a DIB section held by its (never shown) window.
struct CanvasWindow : NativeWidget {
  std::unique_ptr<DibSurface> surface;
  void Destroyed(HWND) override { surface.reset(); }
};

// The surface, not the window handle, decides whether the canvas is usable: it is missing both
// after a failed window creation and after Destroyed.
CanvasWindow* CanvasOf(const Canvas& canvas) {
  auto* native = NativeAs<CanvasWindow>(canvas);
  return native->surface ? native : nullptr;
}

std::unique_ptr<NativeWidget> MakeCanvas(Widget& parent, Bounds bounds) {
  auto canvas = std::make_unique<CanvasWindow>();
  CreateOwnWindow(*canvas, kSurfaceClass, 0, WS_CHILD, L"", bounds, HwndOf(parent));
  if (canvas->hwnd != nullptr) canvas->surface = std::make_unique<DibSurface>(Size{bounds.width, bounds.height});
  return canvas;
}

// Little-endian: bytes 0x34, 0x12 give 0x1234. There is no bounds check, so the caller must know
// that both bytes exist.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(ReadU16(bytes, at)) | (static_cast<std::uint32_t>(ReadU16(bytes, at + 2)) << 16);
}

// The first image of a .cur or .ico file as an icon; null when the bytes
// are not one.
UniqueIcon IconFromFile(std::span<const std::uint8_t> file) {
  constexpr std::size_t kDirectoryBytes = 6, kEntryBytes = 16;
  // These 22 bytes hold the header and the first entry, so the fixed-offset reads below, the last
  // ending at byte 21, stay in range.
  if (file.size() < kDirectoryBytes + kEntryBytes) return {};
  const std::uint16_t type = ReadU16(file, 2);
  if (ReadU16(file, 0) != 0 || (type != 1 && type != 2) || ReadU16(file, 4) == 0) return {};
  const std::uint32_t image_bytes = ReadU32(file, kDirectoryBytes + 8);
  const std::uint32_t offset = ReadU32(file, kDirectoryBytes + 12);
  // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids a 32-bit
  // sum that could wrap. In a 1000-byte file with offset 900, at most 100 image bytes pass.
  if (image_bytes == 0 || offset > file.size() || image_bytes > file.size() - offset) return {};
  // A cursor's image is the same bitmap-and-mask as an icon's; its hotspot
  // lives in the directory and does not matter for drawing.
  std::vector<BYTE> image(file.begin() + offset, file.begin() + offset + image_bytes);
  // Zero width and height without LR_DEFAULTSIZE keep the image's own size.
  return UniqueIcon(CreateIconFromResourceEx(image.data(), image_bytes, TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR));
}

}  // namespace

Canvas::Canvas(Widget& parent, Bounds bounds) : Widget(MakeCanvas(parent, bounds)) {}

void Canvas::SetPixelSize(Size size) {
  CanvasWindow* canvas = CanvasOf(*this);
  if (canvas == nullptr || size.width < 0 || size.height < 0) return;
  // The new surface takes over the old pixels before the assignment below frees the old one.
  auto resized = std::make_unique<DibSurface>(size);
  resized->CopyOverlap(*canvas->surface);
  canvas->surface = std::move(resized);
  SetWindowPos(canvas->hwnd, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Size Canvas::PixelSize() const {
  CanvasWindow* canvas = CanvasOf(*this);
  return canvas != nullptr ? canvas->surface->PixelSize() : Size{};
}

bool Canvas::DrawImage(std::span<const std::uint8_t> image_file, Point at) {
  CanvasWindow* canvas = CanvasOf(*this);
  if (canvas == nullptr || image_file.empty()) return false;
  // The direct route for BMP data; whatever it refuses goes through the general decoder and is
  // blended.
  if (canvas->surface->BlitBmp32(image_file, at)) return true;
  Size size;
  std::vector<std::uint32_t> pixels;
  if (!DecodeImageFile(image_file, size, pixels)) return false;
  canvas->surface->Blend(size, pixels, at);
  return true;
}

bool Canvas::DrawCursorImage(std::span<const std::uint8_t> cursor_file, Point at) {
  CanvasWindow* canvas = CanvasOf(*this);
  if (canvas == nullptr || cursor_file.empty()) return false;
  const UniqueIcon icon = IconFromFile(cursor_file);
  if (!icon) return false;
  // DI_NORMAL applies the AND mask: transparent pixels keep the surface.
  const bool drawn = DrawIconEx(canvas->surface->Dc(), at.x, at.y, icon.get(), 0, 0, 0, nullptr, DI_NORMAL) != 0;
  // Finishes batched GDI drawing before the bitmap's memory is read directly.
  GdiFlush();
  return drawn;
}

ImageBytes Canvas::ReadBackBmp() const {
  CanvasWindow* canvas = CanvasOf(*this);
  if (canvas == nullptr) return {};
  const Size size = canvas->surface->PixelSize();
  return canvas->surface->ReadBack({0, 0, size.width, size.height});
}

}  // namespace ostrel::platform
