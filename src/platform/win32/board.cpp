/*
 * Keeps a board's drawings in an in-memory surface and copies them to a child window when Windows
 * asks for a repaint. Drawing calls change the surface and merely invalidate the window; WM_PAINT
 * later blits the invalid part. The surface is made on first need at the size of the client area,
 * so drawing, painting and read-back call EnsureSurface first. Mouse messages go out through the
 * handlers of the DrawingBoard, reached by a back pointer that may be null.
 */
#include "platform/board.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/image_decode.h"
#include "platform/win32/dib_surface.h"
#include "platform/win32/native_widget.h"

namespace ostrel::platform {

namespace {

// The board keeps its pixels in a DIB section of its own size: drawings
// persist across repaints, and reading them back needs no screen access.
struct BoardWindow : NativeWidget {
  // Null until the DrawingBoard constructor body has run and again after its destructor, so test
  // it before use.
  DrawingBoard* board = nullptr;
  BoardDesign design;
  Size picture_size;
  std::vector<std::uint32_t> picture;  // decoded 0xAARRGGBB, empty when none
  std::unique_ptr<DibSurface> surface;

  Size ClientSize() const {
    RECT client{};
    GetClientRect(hwnd, &client);
    return {client.right, client.bottom};
  }

  // A surface of another size is replaced here and its drawings are lost; Resized, run on WM_SIZE,
  // is what carries them over.
  void EnsureSurface() {
    const Size size = ClientSize();
    if (surface && surface->PixelSize() == size) return;
    surface = std::make_unique<DibSurface>(size);
    PaintBackground();
  }

  void PaintBackground() {
    surface->Fill(design.background);
    if (!picture.empty()) surface->Blend(picture_size, picture, {0, 0});
  }

  // Invalidated now, painted once the handler that drew has returned and
  // the queue is empty: everything one handler draws shows together.
  void ShowLater() { InvalidateRect(hwnd, nullptr, FALSE); }

  void Clear() {
    EnsureSurface();
    PaintBackground();
    ShowLater();
  }

  // The fill must come second. With corners (10, 10) and (30, 20) and a pen of 2, the pen colour
  // covers x 8 to 31 and y 8 to 21, then the fill covers x 10 to 29 and y 10 to 19. Equal corners
  // leave just a pen-coloured square, twice the pen wide.
  void DrawRectangle(Point a, Point b) {
    EnsureSurface();
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    const int pen = std::max(1, design.pen_width);
    // The outline as a frame of `pen` pixels just outside the filled area.
    FillArea(left - pen, top - pen, right + pen, bottom + pen, design.pen);
    FillArea(left, top, right, bottom, design.fill);
    ShowLater();
  }

  void FillArea(int left, int top, int right, int bottom, Colour colour) {
    const Size size = surface->PixelSize();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, size.width);
    bottom = std::min(bottom, size.height);
    if (left >= right || top >= bottom) return;
    // GDI batches its calls, so pending drawing into the bitmap must finish before its memory is
    // written directly.
    GdiFlush();
    const std::uint32_t pixel = (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
    for (int y = top; y < bottom; ++y) std::fill(surface->Row(y) + left, surface->Row(y) + right, pixel);
  }

  void Resized() {
    if (!surface || surface->PixelSize() == ClientSize()) return;
    auto grown = std::make_unique<DibSurface>(ClientSize());
    // After the swap `grown` holds the old surface. Background goes down first, then the old
    // pixels over it: growing from 100 to 150 wide leaves plain background in the new 50 columns.
    std::swap(surface, grown);
    PaintBackground();
    surface->CopyOverlap(*grown);
  }

  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
};

bool BoardWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // Handlers are copied before they run: one may delete the board.
  auto run = [](const std::function<void(Point)>& handler, Point at) {
    if (!handler) return;
    const std::function<void(Point)> copy = handler;
    copy(at);
  };
  switch (message) {
    case WM_ERASEBKGND:
      result = 1;  // painted wholly from the surface: nothing flickers
      return true;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(hwnd, &paint);
      EnsureSurface();
      const RECT& area = paint.rcPaint;
      BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, surface->Dc(), area.left,
             area.top, SRCCOPY);
      EndPaint(hwnd, &paint);
      return true;
    }
    case WM_SIZE:
      Resized();
      return false;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wparam) != hwnd || LOWORD(lparam) != HTCLIENT) return false;
      SetCursor(SystemCursor(design.cursor));
      result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      SetCapture(hwnd);
      if (board != nullptr) run(board->OnLeftButtonDown, PointOfLParam(lparam));
      return true;
    // The second press of a double-click arrives as this message instead of WM_LBUTTONDOWN, so
    // OnLeftButtonDown does not run for it, but OnLeftButtonUp still follows.
    case WM_LBUTTONDBLCLK:
      SetCapture(hwnd);  // its release still comes here
      if (board != nullptr && board->OnDoubleClick) {
        const std::function<void()> copy = board->OnDoubleClick;
        copy();
      }
      return true;
    case WM_MOUSEMOVE:
      if (board != nullptr) run(board->OnMouseMove, PointOfLParam(lparam));
      return true;
    case WM_LBUTTONUP:
      // Capture is released before the handler runs, since the handler may delete the board and
      // nothing here may touch it afterwards.
      if (GetCapture() == hwnd) ReleaseCapture();
      if (board != nullptr) run(board->OnLeftButtonUp, PointOfLParam(lparam));
      return true;
    default:
      return false;
  }
}

BoardWindow* BoardOf(const DrawingBoard& board) {
  auto* native = NativeAs<BoardWindow>(board);
  return native->hwnd != nullptr ? native : nullptr;
}

std::unique_ptr<NativeWidget> MakeBoard(Widget& parent, Bounds bounds, const BoardDesign& design) {
  auto board = std::make_unique<BoardWindow>();
  board->design = design;
  CreateOwnWindow(*board, kBoardClass, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, L"", bounds, HwndOf(parent));
  return board;
}

}  // namespace

DrawingBoard::DrawingBoard(Widget& parent, Bounds bounds, BoardDesign design)
    : Widget(MakeBoard(parent, bounds, design)) {
  NativeAs<BoardWindow>(*this)->board = this;
}

// The base class still owns the native window at this point; clearing the pointer keeps late
// messages from reaching handlers that are being destroyed.
DrawingBoard::~DrawingBoard() { NativeAs<BoardWindow>(*this)->board = nullptr; }

bool DrawingBoard::SetBackgroundPicture(std::span<const std::uint8_t> image_file) {
  BoardWindow* board = BoardOf(*this);
  if (board == nullptr || image_file.empty()) return false;
  Size size;
  // Decoded into locals so that a failure leaves the previous picture and the drawings as they
  // were; success wipes the drawings through Clear.
  std::vector<std::uint32_t> pixels;
  if (!DecodeImageFile(image_file, size, pixels)) return false;
  board->picture_size = size;
  board->picture = std::move(pixels);
  board->Clear();
  return true;
}

void DrawingBoard::Clear() {
  if (BoardWindow* board = BoardOf(*this)) board->Clear();
}

void DrawingBoard::DrawRectangle(Point a, Point b) {
  if (BoardWindow* board = BoardOf(*this)) board->DrawRectangle(a, b);
}

ImageBytes DrawingBoard::ReadBackBmp(Bounds area) const {
  BoardWindow* board = BoardOf(*this);
  if (board == nullptr || area.width <= 0 || area.height <= 0) return {};
  // A board that has not been painted yet gets its surface here and reads back as its background.
  board->EnsureSurface();
  return board->surface->ReadBack(area);
}

}  // namespace ostrel::platform
