// The Windows backend's system services on a real (Wine) desktop: captures of
// known on-screen pixels, windows and controls found at a point, registry
// settings, and image files re-encoded and read back by GDI+.
//
// Hotkeys are left to the end-to-end tests: Wine delivers them only while
// one of its windows has the keyboard focus, which xdotool gives from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/bmp_file.h"
#include "platform/image_decode.h"
#include "platform/layered.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/shape.h"
#include "platform/transcode.h"
#include "platform/window_lookup.h"

namespace ostrel::platform {
namespace {

// A COLORREF holds red in its low byte, while PixelAt returns red in the high one. This red
// therefore reads back as 0xFF0000, not as the constant's own value 0x0000FF.
constexpr COLORREF kLeftColour = RGB(255, 0, 0);
constexpr COLORREF kRightColour = RGB(0, 0, 255);

// A window painted red on its left half and blue on its right half.
LRESULT CALLBACK TwoColourProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  // BeginPaint also marks the window as painted; without it Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  RECT left = client;
  // FillRect leaves out the right edge, so both halves can share this column. At a width of 200,
  // columns 0 to 99 are red and 100 to 199 blue.
  left.right = client.right / 2;
  RECT right = client;
  right.left = client.right / 2;
  HBRUSH left_brush = CreateSolidBrush(kLeftColour);
  HBRUSH right_brush = CreateSolidBrush(kRightColour);
  FillRect(dc, &left, left_brush);
  FillRect(dc, &right, right_brush);
  DeleteObject(left_brush);
  DeleteObject(right_brush);
  EndPaint(window, &paint);
  return 0;
}

// Runs this thread's message loop for a while. The test windows belong to this thread and paint
// only when their messages are dispatched here, so a plain Sleep would leave them undrawn.
void Pump(DWORD milliseconds) {
  const DWORD end = GetTickCount() + milliseconds;
  // The signed difference keeps working when the tick count wraps to zero. With end at 5 and the
  // count at 0xFFFFFFF0, it is -21, so the wait goes on.
  while (static_cast<LONG>(GetTickCount() - end) < 0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

WindowHandle HandleOf(HWND window) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window)); }

// 0x00RRGGBB of one pixel of one of our BMP captures.
std::uint32_t PixelAt(const ImageBytes& bmp, int x, int y) {
  Size size;
  const std::uint8_t* rows = Bmp32Rows(bmp, size);
  // The marker has a non-zero top byte, so it matches none of the colours the tests expect, and a
  // bad capture or position fails the comparison.
  if (rows == nullptr || x < 0 || y < 0 || x >= size.width || y >= size.height) return 0xDEADBEEF;
  std::uint32_t pixel;
  // Rows run from the top without padding, four bytes a pixel. Pixel (60, 50) of a 200 wide image
  // is at (50 * 200 + 60) * 4 = 40240.
  std::memcpy(&pixel, rows + (std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * 4, 4);
  return pixel;
}

// Each test gets a fresh two-colour window with three controls, already painted. Controls are
// placed in client coordinates; the popup has no border, so client (10, 10) is screen (110, 110).
class ServicesTest : public ::testing::Test {
 protected:
  static constexpr Rect kWindow{100, 100, 300, 250};  // 200 x 150

  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = TwoColourProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OstrelServicesTest";
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // The class stays registered after a test. Later tests in the same process fail to register it
    // again and go on using the first registration, so the result is not checked.
    RegisterClassW(&window_class);
    window_ = Popup(kWindow);
    ASSERT_NE(window_, nullptr);
    // A push button, and a label inside a group box that lies over it.
    button_ = Child(L"BUTTON", BS_PUSHBUTTON, {10, 10, 50, 30});
    group_ = Child(L"BUTTON", BS_GROUPBOX, {5, 100, 95, 145});
    label_ = Child(L"STATIC", 0, {20, 115, 50, 135});
    // Gives the windows time to appear and paint before a test captures the screen.
    Pump(700);
  }

  void TearDown() override {
    // Destroying a popup destroys its controls too, so only popups are listed.
    for (HWND window : popups_) DestroyWindow(window);
    Pump(100);
  }

  // Topmost, so that ordinary windows do not cover the pixels and points under test. Each popup is
  // recorded for TearDown.
  HWND Popup(Rect at) {
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"OstrelServicesTest", L"", WS_POPUP | WS_VISIBLE,
                                  at.left, at.top, at.right - at.left, at.bottom - at.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    popups_.push_back(window);
    return window;
  }

  HWND Child(const wchar_t* window_class, DWORD style, Rect at) {
    return CreateWindowExW(0, window_class, L"x", WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                           at.right - at.left, at.bottom - at.top, window_, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  }

  HWND window_ = nullptr;
  HWND button_ = nullptr;
  HWND group_ = nullptr;
  HWND label_ = nullptr;
  std::vector<HWND> popups_;
};

TEST_F(ServicesTest, CaptureGivesTheScreensPixelsBlackBeyondIt) {
  const ImageBytes capture = CaptureScreenRect(kWindow.left, kWindow.top, kWindow.right, kWindow.bottom);
  Size size;
  ASSERT_NE(Bmp32Rows(capture, size), nullptr);
  EXPECT_EQ(size, (Size{200, 150}));
  EXPECT_EQ(PixelAt(capture, 60, 50), 0xFF0000u);
  EXPECT_EQ(PixelAt(capture, 160, 50), 0x0000FFu);

  // Swapped corners must give the same bytes as the ordered ones.
  EXPECT_EQ(CaptureScreenRect(kWindow.right, kWindow.bottom, kWindow.left, kWindow.top), capture);
  EXPECT_TRUE(CaptureScreenRect(5, 5, 5, 100).empty());

  const Size screen = PrimaryScreenSize();
  // Starts two columns before the right edge and is five wide, so columns 2 to 4 lie beyond the
  // screen.
  const ImageBytes beyond = CaptureScreenRect(screen.width - 2, 0, screen.width + 3, 1);
  EXPECT_EQ(beyond.size(), kBmpHeaderBytes + 5 * 4);
  EXPECT_EQ(PixelAt(beyond, 4, 0), 0u);
  // A large capture, then a small one from the same kept surface.
  EXPECT_EQ(PixelAt(CaptureScreenRect(0, 0, screen.width, screen.height), 160, 150), 0xFF0000u);
  // Screen (260, 240) is (160, 140) in the window, in the blue half. Leftovers of the large
  // capture would show here as a wrong size or colour.
  const ImageBytes one = CaptureScreenRect(260, 240, 261, 241);
  EXPECT_EQ(one.size(), kBmpHeaderBytes + 4);
  EXPECT_EQ(PixelAt(one, 0, 0), 0x0000FFu);
}

TEST_F(ServicesTest, WindowFromPointFindsTheSmallestControl) {
  // Client (25, 15), inside the button.
  EXPECT_EQ(WindowFromPoint({125, 115}), HandleOf(button_));
  // Labels and group boxes let WindowFromPoint's own hit test through; the
  // label is the smaller of the two.
  EXPECT_EQ(WindowFromPoint({125, 225}), HandleOf(label_));
  // Client (80, 140): inside the group box but outside the label, which ends at x 50.
  EXPECT_EQ(WindowFromPoint({180, 240}), HandleOf(group_));
  EXPECT_EQ(WindowFromPoint({250, 120}), HandleOf(window_));

  Rect rect;
  ASSERT_TRUE(GetWindowRect(HandleOf(button_), rect));
  EXPECT_EQ(rect, (Rect{110, 110, 150, 130}));
  ASSERT_TRUE(GetWindowRect(HandleOf(window_), rect));
  EXPECT_EQ(rect, kWindow);
  // Handle 0 names no window and must be reported as a failure.
  EXPECT_FALSE(GetWindowRect(0, rect));

  const ImageBytes snapshot = SnapshotWindow(HandleOf(window_), 150, 40);
  Size size;
  ASSERT_NE(Bmp32Rows(snapshot, size), nullptr);
  EXPECT_EQ(size, (Size{150, 40}));
  // Column 120 is right of the colour split at 100.
  EXPECT_EQ(PixelAt(snapshot, 120, 5), 0x0000FFu);
}

TEST_F(ServicesTest, ClickThroughAndClippedWindowsAreLookedThrough) {
  HWND cover = Popup({400, 100, 500, 200});
  Pump(300);
  // Must hold first: the check below that the cover is no longer found would mean nothing if it
  // had never been found.
  ASSERT_EQ(WindowFromPoint({450, 150}), HandleOf(cover));
  ASSERT_EQ(ApplyLayeredStyle(HandleOf(cover), 0, 0, true), 1);
  const auto style = GetWindowLongPtrW(cover, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_EX_LAYERED);
  EXPECT_TRUE(style & WS_EX_TRANSPARENT);
  EXPECT_TRUE(style & WS_EX_TOOLWINDOW) << "the form's own extended styles stay";
  EXPECT_NE(WindowFromPoint({450, 150}), HandleOf(cover));

  // Only a 20 x 20 square at (10, 10) of the clipped window remains.
  HWND clipped = Popup({600, 100, 700, 200});
  // White is the colour passed below as the transparent one, so the parts left white are cut away.
  std::vector<Colour> pixels(100 * 100, Colour{255, 255, 255});
  for (int y = 10; y < 30; ++y) {
    for (int x = 10; x < 30; ++x) pixels[std::size_t(y) * 100 + std::size_t(x)] = Colour{1, 2, 3};
  }
  ASSERT_EQ(ClipToOpaquePixels(HandleOf(clipped), {100, 100}, pixels, Colour{255, 255, 255}), 1);
  Pump(300);
  EXPECT_EQ(WindowFromPoint({615, 115}), HandleOf(clipped));
  // (60, 60) in the window, outside the square that is left.
  EXPECT_NE(WindowFromPoint({660, 160}), HandleOf(clipped));
  // The pixels only give the shape: the window still paints itself, so the square shows its red
  // left half and not colour 1, 2, 3.
  EXPECT_EQ(PixelAt(CaptureScreenRect(600, 100, 700, 200), 15, 15), 0xFF0000u);
}

// A missing value and a stored empty one both read as an empty string, so callers cannot tell them
// apart.
TEST(Settings, TextValuesRoundTripThroughTheRegistry) {
  constexpr std::string_view kName = "ServicesTestValue";
  EXPECT_EQ(ReadSetting(kName), "");
  // Non-ASCII letters, a space and a trailing backslash all have to survive the round trip.
  const std::string path = "C:\\录象 files\\";
  ASSERT_TRUE(WriteSetting(kName, path));
  EXPECT_EQ(ReadSetting(kName), path);
  ASSERT_TRUE(WriteSetting(kName, ""));
  EXPECT_EQ(ReadSetting(kName), "");
  // Removes the value so that the first check also holds on the next run.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Ostrel Gif Maker", L"ServicesTestValue");
}

// A 37 x 21 picture of four colours as one of our BMPs.
ImageBytes FourColourBmp() {
  ImageBytes bmp = MakeBlackBmp32(37, 21);
  std::uint8_t* rows = bmp.data() + kBmpHeaderBytes;
  const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 37; ++x) {
      // Blocks of 5 x 4 pixels whose colour shifts by one per block: at x 12, y 9 the index is (2
      // + 2) % 4 = 0, red. Four colours fit a GIF palette, so that format can be exact.
      const std::uint32_t pixel = colours[(x / 5 + y / 4) % 4];
      std::memcpy(rows + (std::size_t(y) * 37 + std::size_t(x)) * 4, &pixel, 4);
    }
  }
  return bmp;
}

TEST(Transcode, EachCodeGivesItsFormatAndGdiplusReadsItBack) {
  const ImageBytes bmp = FourColourBmp();
  Size size;
  std::vector<std::uint32_t> original;
  // The decoded BMP is the reference, so both sides of the later comparison have gone through the
  // same decoder.
  ASSERT_TRUE(DecodeImageFile(bmp, size, original));
  const struct {
    int code;
    // The TIFF entry gives its length because its fourth byte is zero; without it the view would
    // end after three.
    std::string_view magic;
    bool lossless;
  } cases[] = {
      {kBmp, "BM", true},
      {kJpeg, "\xFF\xD8", false},
      {kGif, "GIF89a", true},  // our own writer: GDI+'s would quantise
      {kTiff, std::string_view("II*\0", 4), true},
      {kPng, "\x89PNG", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Starts with other bytes, so the signature check fails if the result is appended instead of
    // replacing them.
    ImageBytes output{1, 2, 3};
    ASSERT_EQ(TranscodeImage(bmp, c.code, output), 1);
    ASSERT_GE(output.size(), c.magic.size());
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(output.data()), c.magic.size()), c.magic);
    std::vector<std::uint32_t> back;
    ASSERT_TRUE(DecodeImageFile(output, size, back));
    EXPECT_EQ(size, (Size{37, 21}));
    // JPEG changes pixel values, so for it only the signature and the size are compared.
    if (c.lossless) {
      EXPECT_EQ(back, original);
    }
  }
}

// Empty input, bytes that are no image, and codes just outside the known ones must each return 0.
// One output buffer goes through all four calls, so a write by any of them shows at the end.
TEST(Transcode, FailuresLeaveTheOutputAsItWas) {
  const ImageBytes bmp = FourColourBmp();
  const ImageBytes before{9, 8, 7};
  ImageBytes output = before;
  const std::uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(TranscodeImage({}, kPng, output), 0);
  EXPECT_EQ(TranscodeImage(junk, kPng, output), 0);
  EXPECT_EQ(TranscodeImage(bmp, 0, output), 0);
  EXPECT_EQ(TranscodeImage(bmp, 6, output), 0);
  EXPECT_EQ(output, before);

  // Decoding keeps the same rule: on failure neither the size nor the pixels change.
  Size size{4, 4};
  std::vector<std::uint32_t> pixels{1};
  EXPECT_FALSE(DecodeImageFile(junk, size, pixels));
  EXPECT_EQ(size, (Size{4, 4}));
  EXPECT_EQ(pixels, std::vector<std::uint32_t>{1});
}

}  // namespace
}  // namespace ostrel::platform
