#pragma once
// A full-screen picture that moves: a colourful periodic pattern with fine
// noise (far more than 256 colours, so every frame needs the quantiser),
// shifted diagonally a few pixels per step, so every pixel changes from one
// step to the next. Shared by the tick benchmark (in-process window) and the
// separate animator process.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace ostrel::bench {

// A tile twice the screen in each direction, periodic with the screen's
// size, so any screen-sized window into it at an offset from
// MovingPictureOffset() is one frame of the picture.
QImage MakeMovingPictureTile(QSize screen);

// Where frame `step` starts inside the tile.
QPoint MovingPictureOffset(int step, QSize screen);

// A frameless window over the whole screen, outside any window manager's
// control, showing one frame of the picture.
class MovingPictureWindow : public QWidget {
 public:
  explicit MovingPictureWindow(QSize screen);
  // Shows frame `step` now (painted before this returns).
  void ShowStep(int step);
  int Step() const { return step_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize screen_;
  QImage tile_;
  int step_ = 0;
};

}  // namespace ostrel::bench
