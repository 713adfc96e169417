// Window arrangement in an MDI client area, as the class library's MDI frame does it.
#pragma once

#include <QRect>
#include <QSize>

class QMdiArea;
class QStyle;

// The place of the index-th cascaded window in a client area: three quarters of the area, one
// title bar further down and right than the one before, back at the corner when the area ends.
QRect CascadePlace(const QSize& area, int index, const QStyle* style);
// The windows keep the size a new window gets and step down and right by a title bar each, from
// the bottom of the stack to the active window on top.
void CascadeWindows(QMdiArea& area);
// Horizontal tiling: the windows one above another, full width; with four or more they go in
// columns of such stacks (as many columns as the square root, the later ones one taller).
void TileWindows(QMdiArea& area);
// Minimised windows line up along the bottom of the client area, left to right.
void ArrangeIconicWindows(QMdiArea& area);
