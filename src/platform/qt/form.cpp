#include "platform/form.h"

#include <QGuiApplication>
#include <xcb/xcb.h>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/qt/form_widget.h"
#include "platform/qt/native_widget.h"

namespace ostrel::platform {

FormWidget::FormWidget(Form* form, QWidget* owner) : QWidget(owner, Qt::Window), form_(form) {}

void FormWidget::Detach() { form_ = nullptr; }

void FormWidget::ShowAsDesigned() {
  if (full_screen_) {
    // Mapped last, it lies above every other window, panels and docks too.
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    show();
    raise();
    activateWindow();
  } else {
    show();
  }
  // Owned windows stay above their owner, even when the owner is shown
  // after them (a window's created handler may load the windows it owns).
  for (QWidget* owned : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (owned->isWindow() && owned->isVisible()) owned->raise();
  }
}

void FormWidget::QuitWaitingLoops() {
  for (const QPointer<QEventLoop>& loop : waiting_loops_) {
    if (loop) loop->quit();
  }
  waiting_loops_.clear();
}

namespace {

// The frame a window manager has put around `window`, as it announces it in
// _NET_FRAME_EXTENTS (left, right, top, bottom); null when it has not.
QMargins AnnouncedFrameExtents(WId window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return {};
  xcb_connection_t* connection = x11->connection();
  static const char kName[] = "_NET_FRAME_EXTENTS";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(kName) - 1, kName), nullptr);
  if (!atom) return {};
  const xcb_atom_t extents_atom = atom->atom;
  free(atom);
  if (extents_atom == XCB_ATOM_NONE) return {};
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), extents_atom, XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  QMargins margins;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
  }
  free(reply);
  return margins;
}

}  // namespace

QMargins FormWidget::FrameMargins() {
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  QMargins now(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
               frame.bottom() - client.bottom());
  if (now.isNull()) now = AnnouncedFrameExtents(winId());
  if (!now.isNull()) last_frame_margins_ = now;
  return last_frame_margins_;
}

void FormWidget::Centre() {
  const QMargins frame = FrameMargins();
  centre_when_framed_ = frame.isNull();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize outer = size().grownBy(frame);
  const QPoint at(screen.x() + (screen.width() - outer.width()) / 2,
                  screen.y() + (screen.height() - outer.height()) / 2);
  if (form_) {
    form_->MoveTo({at.x(), at.y()});
  } else {
    move(at);
  }
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // Closing by the user (or the window manager) unloads the form; Qt must not
  // hide or delete the widget on its own.
  event->ignore();
  if (form_) form_->Destroy();
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && form_ && form_->OnLeftButtonDown) form_->OnLeftButtonDown(PointOf(event));
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
  if (form_ && form_->OnMouseMove) form_->OnMouseMove(PointOf(event));
}

void FormWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && form_ && form_->OnLeftButtonUp) form_->OnLeftButtonUp(PointOf(event));
}

void FormWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  const bool framed = !FrameMargins().isNull();  // also remembers the frame
  if (centre_when_framed_ && framed) Centre();
  if (form_) form_->NotifyPositionObserved({pos().x(), pos().y()});
}

namespace {

// Qt queues the request that destroys a native window; without a flush the
// window can stay on the server until something else is sent.
void FlushWindowSystem() {
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) xcb_flush(x11->connection());
}

// The client area is filled with `colour` before anything is drawn on it.
void FillBackground(QWidget* widget, Colour colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(colour.red, colour.green, colour.blue));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

FormWidget* FormWidgetOf(const Form& form) { return static_cast<FormWidget*>(QtWidgetOf(form)); }

QWidget* MakeFormWidget(Form* form, const FormDesign& design, Form* owner) {
  auto* widget = new FormWidget(form, owner ? QtWidgetOf(*owner) : nullptr);
  Qt::WindowFlags flags = Qt::Window;
  switch (design.frame) {
    case FrameStyle::FixedDialog:
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
      widget->setFixedSize(design.client_size.width, design.client_size.height);
      break;
    case FrameStyle::FullScreen:
      // Unmanaged as well: window managers keep a full-screen window in
      // front only while it has the focus, and stack new windows that did
      // not get it below the focused one.
      flags |= Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;
      widget->resize(design.client_size.width, design.client_size.height);
      break;
    case FrameStyle::Borderless:
      flags |= Qt::FramelessWindowHint;
      widget->resize(design.client_size.width, design.client_size.height);
      break;
    case FrameStyle::Floating:
      // Unmanaged (override-redirect): no window manager moves it, frames it,
      // lowers it or hands it the focus.
      flags |= Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::Tool |
               Qt::WindowDoesNotAcceptFocus;
      widget->resize(design.client_size.width, design.client_size.height);
      break;
  }
  widget->SetFullScreen(design.frame == FrameStyle::FullScreen);
  widget->setCursor(ToQtCursor(design.cursor));
  // Moves are reported without a button down too.
  widget->setMouseTracking(true);
  widget->SetShownOnLoad(design.on_load == InitialVisibility::Shown);
  if (design.background) FillBackground(widget, *design.background);
  if (design.taskbar == TaskbarEntry::Hidden) flags |= Qt::Tool;
  widget->setWindowFlags(flags);
  widget->setWindowTitle(ToQt(design.caption));
  widget->move(design.position.x, design.position.y);
  // The native window exists from the start, hidden, so its handle is stable.
  widget->winId();
  // An owned window stays above its owner: the window manager is told it is
  // transient for it.
  if (owner && widget->windowHandle()) {
    if (QWidget* owner_widget = QtWidgetOf(*owner)) {
      owner_widget->winId();
      widget->windowHandle()->setTransientParent(owner_widget->windowHandle());
    }
  }
  QObject::connect(widget, &QObject::destroyed, [] { FlushWindowSystem(); });
  return widget;
}

}  // namespace

Form::Form(const FormDesign& design, Form* owner)
    : Widget(WrapNative(MakeFormWidget(this, design, owner))), owner_(owner), last_position_(design.position) {
  if (owner_) owner_->AdoptOwned(this);
}

void Form::Load(Modality modality) {
  if (loaded_ || destroyed_) return;
  loaded_ = true;
  if (OnCreated) OnCreated();
  if (destroyed_) return;  // the created handler may unload the form at once
  FormWidget* widget = FormWidgetOf(*this);
  if (!widget) return;
  if (modality == Modality::Modal) {
    // A full-screen window covers the program's other windows anyway; marked
    // modal, window managers would also stack it above the windows it owns.
    if (!widget->IsFullScreen()) widget->setWindowModality(Qt::ApplicationModal);
    if (widget->ShownOnLoad()) widget->ShowAsDesigned();
    QEventLoop loop;
    widget->AddWaitingLoop(&loop);
    loop.exec();
  } else if (widget->ShownOnLoad()) {
    widget->ShowAsDesigned();
  }
}

void Form::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (OnAboutToBeDestroyed) OnAboutToBeDestroyed();
  // Owned forms go after our own handler, each running its own handlers.
  const std::vector<Form*> owned = owned_;
  for (Form* form : owned) form->Destroy();
  if (FormWidget* widget = FormWidgetOf(*this)) {
    widget->Detach();
    for (QTimer* timer : widget->findChildren<QTimer*>()) timer->stop();
    widget->hide();
    widget->QuitWaitingLoops();
    widget->deleteLater();
  }
}

void Form::Show() {
  if (!IsLoaded()) return;
  if (FormWidget* w = FormWidgetOf(*this)) w->ShowAsDesigned();
}

void Form::Hide() {
  if (QWidget* w = QtWidgetOf(*this)) w->hide();
}

void Form::Minimise() {
  if (!IsLoaded()) return;
  if (QWidget* w = QtWidgetOf(*this)) w->showMinimized();
}

bool Form::IsMinimised() const {
  QWidget* w = QtWidgetOf(*this);
  return w && w->isMinimized();
}

void Form::ShowCentred() {
  if (!IsLoaded()) return;
  auto* w = FormWidgetOf(*this);
  if (!w) return;
  w->showNormal();
  w->Centre();
  w->raise();
  w->activateWindow();
}

void Form::SetAlwaysOnTop(bool on_top) {
  QWidget* w = QtWidgetOf(*this);
  if (!w) return;
  // Through the QWindow, so a shown window is not re-created (and hidden)
  // as QWidget::setWindowFlag would do.
  if (QWindow* window = w->windowHandle()) {
    window->setFlag(Qt::WindowStaysOnTopHint, on_top);
  } else {
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
  }
}

bool Form::IsAlwaysOnTop() const {
  QWidget* w = QtWidgetOf(*this);
  if (!w) return false;
  if (QWindow* window = w->windowHandle()) return window->flags().testFlag(Qt::WindowStaysOnTopHint);
  return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

Point Form::Position() const {
  QWidget* w = QtWidgetOf(*this);
  return w ? Point{w->pos().x(), w->pos().y()} : last_position_;
}

void Form::MoveTo(Point position) {
  QWidget* w = QtWidgetOf(*this);
  if (!w) return;
  w->move(position.x, position.y);
  // Synchronous, and deduplicated against the toolkit's later report of the
  // same move.
  NotifyPositionObserved(position);
}

void Form::SetBackgroundColour(Colour colour) {
  if (QWidget* w = QtWidgetOf(*this)) FillBackground(w, colour);
}

void Form::Repaint() {
  if (QWidget* w = QtWidgetOf(*this)) w->repaint();
}

Size Form::ClientSize() const {
  QWidget* w = QtWidgetOf(*this);
  return w ? Size{w->width(), w->height()} : Size{};
}

void Form::ResizeClient(Size size) {
  QWidget* w = QtWidgetOf(*this);
  if (!w) return;
  if (w->minimumSize() == w->maximumSize()) {
    w->setFixedSize(size.width, size.height);
  } else {
    w->resize(size.width, size.height);
  }
}

WindowHandle Form::SystemHandle() const {
  QWidget* w = QtWidgetOf(*this);
  return w ? static_cast<WindowHandle>(w->winId()) : 0;
}

}  // namespace ostrel::platform
