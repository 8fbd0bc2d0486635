#pragma once
// A top-level window with designed controls, loaded once and destroyed once.
//
// Lifecycle guarantees every backend keeps:
// - The native window exists (hidden) from construction, so member controls
//   can be built on it. Load() runs OnCreated before the window is first shown.
// - Destroy() runs OnAboutToBeDestroyed, then destroys every form this form
//   owns (each with its own handlers), then the native window. Destroying or
//   hiding an already destroyed form does nothing. A form is not loaded again
//   after Destroy(): make a new object instead.
// - The user closing the window destroys it.
// - Load(Modality::Modal) runs a nested event loop and returns only once the
//   form is destroyed; timers, hotkeys and clicks keep running inside it.
// - OnPositionChanged runs for every actual change of the window's position,
//   whatever caused it, synchronously inside a MoveTo() that caused it, and
//   never for a move to where the window already is.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/widget.h"

namespace ostrel::platform {

enum class Modality { Modeless, Modal };

enum class FrameStyle {
  FixedDialog,  // title bar and a border the user cannot resize
  Borderless,   // no decoration at all (overlays, markers)
  FullScreen,   // no decoration, covers the whole screen above panels and docks
  Floating,     // no decoration, exactly where it is put, above other windows
                // and never given the keyboard (toolbars, highlights)
};

enum class InitialVisibility { Shown, Hidden };

enum class TaskbarEntry { Shown, Hidden };

struct FormDesign {
  std::string caption;
  Point position;     // top-left of the whole window on the screen
  Size client_size;   // the drawable area inside any frame
  FrameStyle frame = FrameStyle::FixedDialog;
  TaskbarEntry taskbar = TaskbarEntry::Shown;
  // Fill of the client area; the toolkit's window colour when not set.
  std::optional<Colour> background;
  // Hidden: Load() runs the created handler (and a modal loop) without
  // showing the window; Show() makes it visible later.
  InitialVisibility on_load = InitialVisibility::Shown;
  // The pointer's shape over the client area.
  CursorShape cursor = CursorShape::Arrow;
};

class Form : public Widget {
 public:
  explicit Form(const FormDesign& design, Form* owner = nullptr);
  ~Form() override;

  void Load(Modality modality = Modality::Modeless);
  void Destroy();
  bool IsLoaded() const { return loaded_ && !destroyed_; }
  bool IsDestroyed() const { return destroyed_; }

  void Show();
  void Hide();
  void Minimise();
  bool IsMinimised() const;
  // Restores from minimised (if so) and places the window in the middle of
  // the primary screen.
  void ShowCentred();
  void SetAlwaysOnTop(bool on_top);
  bool IsAlwaysOnTop() const;

  Point Position() const;
  void MoveTo(Point position);
  Size ClientSize() const;
  void ResizeClient(Size size);

  // Fills the client area with `colour` from the next paint on.
  void SetBackgroundColour(Colour colour);
  // Redraws the whole window before returning.
  void Repaint();

  WindowHandle SystemHandle() const;
  Form* Owner() const { return owner_; }

  std::function<void()> OnCreated;
  std::function<void()> OnAboutToBeDestroyed;
  std::function<void()> OnPositionChanged;
  // The mouse over the form's own client area (not over its controls), in
  // client coordinates. Moves are reported with or without a button down;
  // after a press, moves and the release come to this form wherever the
  // pointer goes, until the release.
  std::function<void(Point)> OnLeftButtonDown;
  std::function<void(Point)> OnMouseMove;
  std::function<void(Point)> OnLeftButtonUp;

  // Backend use only: a position change observed by the toolkit.
  void NotifyPositionObserved(Point position);

 private:
  void AdoptOwned(Form* owned);
  void ReleaseOwned(Form* owned);

  Form* owner_ = nullptr;
  std::vector<Form*> owned_;
  bool loaded_ = false;
  bool destroyed_ = false;
  Point last_position_;
};

}  // namespace ostrel::platform
