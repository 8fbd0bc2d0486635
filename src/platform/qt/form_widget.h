#pragma once
// The QWidget behind a platform Form: forwards the toolkit's close and move
// events to the Form, and ends the event loops that wait for its destruction.
#include <QCloseEvent>
#include <QEventLoop>
#include <QList>
#include <QMargins>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QWidget>

namespace ostrel::platform {

class Form;

class FormWidget : public QWidget {
 public:
  FormWidget(Form* form, QWidget* owner);

  // Cuts the link to the Form: after this no event reaches it.
  void Detach();
  // Event loops (modal loads, the main loop) that end when the form goes.
  void AddWaitingLoop(QEventLoop* loop) { waiting_loops_.append(loop); }
  void QuitWaitingLoops();
  // The window manager's frame around us. While the window is minimised the
  // toolkit may not know it, so the last frame seen is kept.
  QMargins FrameMargins();
  // Places the window in the middle of the primary screen; when the frame
  // is not known yet, once more as soon as the window manager reports it.
  void Centre();
  void SetFullScreen(bool full_screen) { full_screen_ = full_screen; }
  bool IsFullScreen() const { return full_screen_; }
  void SetShownOnLoad(bool shown) { shown_on_load_ = shown; }
  bool ShownOnLoad() const { return shown_on_load_; }
  // Shows the window; a full-screen one also covers the screen and is raised
  // and activated. Visible owned windows are raised above it.
  void ShowAsDesigned();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // A second press in quick succession comes as a double-click, which
  // QWidget hands to mousePressEvent.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Form* form_;
  QList<QPointer<QEventLoop>> waiting_loops_;
  QMargins last_frame_margins_;
  bool centre_when_framed_ = false;
  bool full_screen_ = false;
  bool shown_on_load_ = true;
};

}  // namespace ostrel::platform
