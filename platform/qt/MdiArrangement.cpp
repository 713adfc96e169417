/*
 * Places the subwindows of a QMdiArea by setting their geometry in the coordinates of its
 * viewport. Cascading and tiling first gather the visible windows that are not minimised; the icon
 * row takes the minimised ones. No layout is stored between calls.
 */
#include "platform/qt/MdiArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>
#include <vector>

QRect CascadePlace(const QSize& area, int index, const QStyle* style) {
  const int step = style->pixelMetric(QStyle::PM_TitleBarHeight) + 6;
  const int width = std::max(area.width() * 3 / 4, 200);
  const int height = std::max(area.height() * 3 / 4, 150);
  // The smaller of the two directions limits the steps, so no window leaves the area. At 800 x 600
  // with a step of 30, a window is 600 x 450 and min(6, 5) + 1 gives 6 places; index 6 is back at
  // the corner. In an area below the minimum size the difference is negative, and the outer max
  // keeps the modulus from being zero or less.
  const int places = std::max(1, std::min((area.width() - width) / step, (area.height() - height) / step) + 1);
  return QRect((index % places) * step, (index % places) * step, width, height);
}

void CascadeWindows(QMdiArea& area) {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : area.subWindowList(QMdiArea::StackingOrder)) {
    if (!window->isVisible() || window->isMinimized()) continue;
    // A maximised window must leave that state before it can take a place of its own.
    if (window->isMaximized()) window->showNormal();
    windows.push_back(window);
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    windows[i]->setGeometry(CascadePlace(area.viewport()->size(), static_cast<int>(i), windows[i]->style()));
    windows[i]->raise();
  }
}

void TileWindows(QMdiArea& area) {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
    if (window->isVisible() && !window->isMinimized()) windows.push_back(window);
  }
  if (windows.empty()) return;
  const QSize client = area.viewport()->size();
  const int count = static_cast<int>(windows.size());
  int columns = 1;
  while ((columns + 1) * (columns + 1) <= count) ++columns;
  size_t next = 0;
  for (int column = 0; column < columns; ++column) {
    // The remainder goes to the last columns: 7 windows in 2 columns give 3 rows, then 4.
    const int rows = count / columns + (column >= columns - count % columns ? 1 : 0);
    // Multiplying before dividing makes neighbours share an edge and leaves no gap from rounding:
    // a width of 100 in 3 columns is cut at 0, 33, 66 and 100.
    const int left = client.width() * column / columns;
    const int right = client.width() * (column + 1) / columns;
    for (int row = 0; row < rows && next < windows.size(); ++row, ++next) {
      QMdiSubWindow* window = windows[next];
      if (window->isMaximized()) window->showNormal();
      const int top = client.height() * row / rows;
      const int bottom = client.height() * (row + 1) / rows;
      window->setGeometry(left, top, right - left, bottom - top);
    }
  }
}

void ArrangeIconicWindows(QMdiArea& area) {
  int x = 0;
  for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
    if (!window->isMinimized()) continue;
    const QSize size = window->size();
    window->move(x, area.viewport()->height() - size.height());
    x += size.width();
  }
}
