#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Enough of a window to grab it: its whole extent when it is smaller.
constexpr int kGrabbable = 48;

// Every column of the results at its own width with room for the URL, and
// with a title bar still on a 1366 x 768 screen with a panel.
constexpr QSize kFirstStart(1024, 680);

int Clamp(qint64 v, qint64 low, qint64 high) {
  return static_cast<int>(std::clamp(v, low, std::max(low, high)));
}

}  // namespace

QRect ClampWindowBounds(qint64 left, qint64 top, qint64 width, qint64 height, QSize minimum,
                        QSize maximum) {
  const int w =
      Clamp(width, std::max(minimum.width(), 1), std::min(maximum.width(), QWIDGETSIZE_MAX));
  const int h =
      Clamp(height, std::max(minimum.height(), 1), std::min(maximum.height(), QWIDGETSIZE_MAX));
  // Left + width and top + height stay far inside int.
  const int x = Clamp(left, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const int y = Clamp(top, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  return {x, y, w, h};
}

QRect PlaceOnScreens(const QRect& bounds, const QList<QRect>& screens, const QRect& primary) {
  for (const QRect& screen : screens) {
    const QRect seen = bounds.intersected(screen);
    if (seen.width() >= std::min(bounds.width(), kGrabbable) &&
        seen.height() >= std::min(bounds.height(), kGrabbable))
      return bounds;
  }
  if (primary.isEmpty()) return bounds;
  QRect placed(QPoint(0, 0), bounds.size().boundedTo(primary.size()));
  placed.moveCenter(primary.center());
  return placed;
}

QRect PlaceOnScreens(const QRect& bounds) {
  QList<QRect> areas;
  for (const QScreen* s : QGuiApplication::screens()) areas.push_back(s->availableGeometry());
  const QScreen* primary = QGuiApplication::primaryScreen();
  return PlaceOnScreens(bounds, areas, primary ? primary->availableGeometry() : QRect());
}

QSize FirstStartSize(const QRect& available) {
  if (available.isEmpty()) return kFirstStart;
  return kFirstStart.boundedTo(available.size());
}

QSize FirstStartSize() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return FirstStartSize(primary ? primary->availableGeometry() : QRect());
}
