#pragma once
// Stored window bounds come from a file anyone can edit: they are brought into
// the range a widget accepts and onto a screen before the window takes them.

#include <QList>
#include <QRect>
#include <QSize>

// The bounds with the size within [minimum, maximum] and the position within
// the range a widget's geometry can hold without overflowing.
QRect ClampWindowBounds(qint64 left, qint64 top, qint64 width, qint64 height, QSize minimum,
                        QSize maximum);

// The bounds as they are when enough of them lies on one of the screens
// (available areas); otherwise the same size, cut to the primary screen,
// centred on it.
QRect PlaceOnScreens(const QRect& bounds, const QList<QRect>& screens, const QRect& primary);
// The same with the application's screens.
QRect PlaceOnScreens(const QRect& bounds);

// The window's size at a first start, before any size is stored: room for
// every column and label of the advanced window, within the available area.
QSize FirstStartSize(const QRect& available);
// The same on the primary screen.
QSize FirstStartSize();
