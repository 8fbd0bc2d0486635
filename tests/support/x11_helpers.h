#pragma once
// Observing and poking the X server from tests through a connection of
// their own, as another client would.
#include <cstdint>
#include <string>

namespace ostrel::test {

bool WindowExists(std::uint64_t window);
bool IsShownOnScreen(std::uint64_t window);
// Moves a top-level window as another client (a window manager) would.
void MoveWindowExternally(std::uint64_t window, int x, int y);
// Asks the window to close the way a window manager's close button does.
void RequestClose(std::uint64_t window);
// The frame window the window manager put around `window` (or itself).
std::uint64_t TopLevelFrame(std::uint64_t window);
// Where the server has the window's top-left corner, in root coordinates.
void WindowOrigin(std::uint64_t window, int& x, int& y);
// Outer size of a window as the server knows it.
void WindowSize(std::uint64_t window, int& width, int& height);

}  // namespace ostrel::test
