/*
 * Paints a document in a scrolling, zoomable viewport and turns keys, wheel and scroll bar clicks
 * into movement. The widget holds the scroll position in its bars, while the view holds the sizes
 * and the zoom and draws when the widget's paint event calls it. Zoom changes end in ApplyZoom,
 * which resizes the bar ranges, moves the bars to keep the anchor in place and repaints. Widget
 * and view point at each other, and either pointer can become null, so both sides test it before
 * use.
 */
#include "platform/qt/View.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/qt/FrameWnd.h"
#include "platform/qt/QtDC.h"

// The widget of a scroll view: scroll bars over a viewport in which the view draws.
class ScrollViewWidget : public QAbstractScrollArea {
 public:
  ScrollViewWidget(CScrollView* view, QWidget* parent) : QAbstractScrollArea(parent), m_pView(view) {
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    setFrameShape(QFrame::NoFrame);
  }
  CScrollView* m_pView;

  QSize sizeHint() const override {
    if (!m_pView) return QAbstractScrollArea::sizeHint();
    // The hint is the size at 1:1 whatever the zoom is, and at least 1 x 1 for an empty document.
    const CSize total = m_pView->GetTotalSize();
    return QSize(std::max(total.cx, 1), std::max(total.cy, 1));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!m_pView) return;
    QPainter painter(viewport());
    // Each exposed rectangle on its own: after a scroll only the strip that came into sight.
    for (const QRect& rect : event->region()) {
      // OnPrepareDC translates and scales the painter, so its state is restored after each
      // rectangle; otherwise the offsets would add up from one to the next. The clip is set first,
      // while coordinates are still viewport pixels.
      painter.save();
      painter.setClipRect(rect);
      CQtDC dc(painter, &m_pView->DrawCache(), rect, &m_pView->ScaledCache());
      m_pView->OnPrepareDC(&dc);
      m_pView->OnDraw(&dc);
      painter.restore();
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    if (m_pView) m_pView->UpdateBars();
  }
  // The pixels already drawn move; only the part that comes into sight is painted.
  void scrollContentsBy(int dx, int dy) override { viewport()->scroll(dx, dy); }

  void keyPressEvent(QKeyEvent* event) override {
    if (!m_pView || !HandleKey(event)) QAbstractScrollArea::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    if (!m_pView || !(event->modifiers() & Qt::ControlModifier)) {
      QAbstractScrollArea::wheelEvent(event);
      return;
    }
    // Ctrl+wheel zooms round the pointer, a step per notch.
    m_wheelZoom += event->angleDelta().y();
    const QPoint at = event->position().toPoint();
    // Fine-grained wheels send less than 120 at a time, so the remainder is kept between events:
    // three deltas of 40 make one step, and a single 300 makes two and leaves 60.
    while (m_wheelZoom >= 120) {
      m_wheelZoom -= 120;
      m_pView->StepZoom(+1, at.x(), at.y());
    }
    while (m_wheelZoom <= -120) {
      m_wheelZoom += 120;
      m_pView->StepZoom(-1, at.x(), at.y());
    }
    event->accept();
  }

 private:
  // Keys that the accelerator table leaves free: the edges, and the zoom.
  bool HandleKey(QKeyEvent* event) {
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    switch (event->key()) {
      case Qt::Key_Home:
        // Home and End alone move only vertically; with Ctrl they go to the corner.
        if (control) horizontal->setValue(horizontal->minimum());
        vertical->setValue(vertical->minimum());
        return true;
      case Qt::Key_End:
        if (control) horizontal->setValue(horizontal->maximum());
        vertical->setValue(vertical->maximum());
        return true;
      default:
        break;
    }
    // Keys not taken here return false and reach the base class, which scrolls for arrows and Page
    // Up or Down.
    if (!control) return false;
    switch (event->key()) {
      case Qt::Key_Plus:
      // Where plus is the shifted equals key, Ctrl with that key and no Shift arrives as
      // Key_Equal.
      case Qt::Key_Equal:
        m_pView->ZoomIn();
        return true;
      case Qt::Key_Minus:
        m_pView->ZoomOut();
        return true;
      case Qt::Key_0:
        m_pView->SetZoom(1);
        return true;
      case Qt::Key_9:
        m_pView->ZoomToFit();
        return true;
      default:
        return false;
    }
  }

  int m_wheelZoom = 0;
};

// --- CView ---

CView::CView() = default;

CView::~CView() {
  // The widget isn't deleted here. Clearing its back pointer stops its event handlers from calling
  // a view that is gone; if the widget went first, the QPointer is already null.
  if (m_pWidget) m_pWidget->m_pView = nullptr;
}

QWidget* CView::GetWidget() const { return m_pWidget; }

void CView::OnInitialUpdate() { Invalidate(); }

void CView::OnPrepareDC(CDC* /*pDC*/) {}

void CView::Invalidate() {
  if (m_pWidget) m_pWidget->viewport()->update();
}

BOOL CView::OnCmdMsg(UINT nID) {
  // The view's own handlers win over the document's. HasCommandHandler must ask in the same order.
  if (CCmdTarget::OnCmdMsg(nID)) return TRUE;
  return m_pDocument ? m_pDocument->OnCmdMsg(nID) : FALSE;
}

BOOL CView::HasCommandHandler(UINT nID) const {
  if (CCmdTarget::HasCommandHandler(nID)) return TRUE;
  return m_pDocument ? m_pDocument->HasCommandHandler(nID) : FALSE;
}

// --- CScrollView ---

namespace {

// The zoom ladder: the steps Ctrl+Plus and Ctrl+Minus climb.
constexpr double kZoomSteps[] = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1,
                                 3.0 / 2,  2,        3,       4,       6,       8,       12,      16};
// Absorbs rounding when zooms are compared, and keeps floor in Zoomed from losing a pixel when a
// product lands just under a whole number.
constexpr double kZoomEpsilon = 1e-9;

// The draw caches of the documents that have views, one per document.
std::map<const CDocument*, std::weak_ptr<DibDrawCache>>& SharedDrawCaches() {
  // Weak pointers leave ownership to the views: a cache dies with the last view that holds it, and
  // its entry here merely expires.
  static std::map<const CDocument*, std::weak_ptr<DibDrawCache>> caches;
  return caches;
}

}  // namespace

CScrollView::CScrollView() : m_pScaledCache(std::make_unique<ScaledDibCache>()) {}

CScrollView::~CScrollView() = default;

QWidget* CScrollView::Create(QWidget* parent, CDocument* pDocument, CFrameWnd* pFrame) {
  m_pDocument = pDocument;
  m_pFrame = pFrame;
  m_pWidget = new ScrollViewWidget(this, parent);
  QScrollBar* horizontal = m_pWidget->horizontalScrollBar();
  QScrollBar* vertical = m_pWidget->verticalScrollBar();
  // With the widget as context, the connection ends when the widget is destroyed.
  QObject::connect(horizontal, &QAbstractSlider::actionTriggered, m_pWidget,
                   [this, horizontal](int action) { PageAction(horizontal, action, true); });
  QObject::connect(vertical, &QAbstractSlider::actionTriggered, m_pWidget,
                   [this, vertical](int action) { PageAction(vertical, action, false); });
  return m_pWidget;
}

// Found on first use and then held for the life of the view. The lookup uses m_pDocument, so
// Create must have run before the first call. Expired entries are swept out on the way, which
// keeps the map from growing with closed documents.
DibDrawCache& CScrollView::DrawCache() {
  if (!m_pDrawCache) {
    auto& caches = SharedDrawCaches();
    std::erase_if(caches, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<DibDrawCache>& shared = caches[m_pDocument];
    m_pDrawCache = shared.lock();
    if (!m_pDrawCache) {
      m_pDrawCache = std::make_shared<DibDrawCache>();
      shared = m_pDrawCache;
    }
  }
  return *m_pDrawCache;
}

CSize CScrollView::Zoomed(CSize size) const {
  if (m_zoom == 1) return size;
  // Rounds down: 5 pixels at 2/3 give 3.
  return CSize{static_cast<int>(std::floor(size.cx * m_zoom + kZoomEpsilon)),
               static_cast<int>(std::floor(size.cy * m_zoom + kZoomEpsilon))};
}

void CScrollView::SetZoom(double zoom) {
  // Without a widget the size is -1 x -1, and halving that in integers gives an anchor of 0.
  const QSize client = m_pWidget ? m_pWidget->viewport()->size() : QSize();
  ApplyZoom(zoom, client.width() / 2, client.height() / 2);
}

void CScrollView::SetZoom(double zoom, int anchorX, int anchorY) { ApplyZoom(zoom, anchorX, anchorY); }

void CScrollView::ZoomIn() {
  const QSize client = m_pWidget ? m_pWidget->viewport()->size() : QSize();
  StepZoom(+1, client.width() / 2, client.height() / 2);
}

void CScrollView::ZoomOut() {
  const QSize client = m_pWidget ? m_pWidget->viewport()->size() : QSize();
  StepZoom(-1, client.width() / 2, client.height() / 2);
}

void CScrollView::StepZoom(int direction, int anchorX, int anchorY) {
  double next = m_zoom;
  if (direction > 0) {
    for (double step : kZoomSteps) {
      // The current zoom may lie between steps after ZoomToFit: from 0.4 a step up gives 1/2 and a
      // step down 1/3. At either end no step qualifies, next stays as it is and ApplyZoom returns
      // early.
      if (step > m_zoom + kZoomEpsilon) {
        next = step;
        break;
      }
    }
  } else {
    for (double step : kZoomSteps) {
      // The ladder ascends, so the last match is the nearest smaller step.
      if (step < m_zoom - kZoomEpsilon) next = step;
    }
  }
  ApplyZoom(next, anchorX, anchorY);
}

void CScrollView::ZoomToFit() {
  if (!m_pWidget || m_totalLog.cx <= 0 || m_totalLog.cy <= 0) return;
  // This is the viewport's size as if no scroll bars were shown, so the result doesn't depend on
  // bars now in sight. A total of 2000 x 1000 in 800 x 600 gives min(0.4, 0.6) = 0.4.
  const QSize room = m_pWidget->maximumViewportSize();
  const double zoom =
      std::min(static_cast<double>(room.width()) / m_totalLog.cx, static_cast<double>(room.height()) / m_totalLog.cy);
  ApplyZoom(zoom, 0, 0);
}

void CScrollView::ApplyZoom(double zoom, int anchorX, int anchorY) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  // Values on the ladder are taken exactly, so 1:1 is 1:1 again however it was reached.
  for (double step : kZoomSteps) {
    if (std::abs(step - zoom) < kZoomEpsilon) zoom = step;
  }
  if (zoom == m_zoom) return;
  const CPoint position = GetScrollPosition();
  // The document point under the anchor, in unzoomed units. At position 100, anchor 50 and zoom 1
  // it is 150; at zoom 2 the bar must then stand at 150 * 2 - 50 = 250.
  const double contentX = (position.x + anchorX) / m_zoom;
  const double contentY = (position.y + anchorY) / m_zoom;
  m_zoom = zoom;
  // A picture at 1:1 or enlarged is drawn from its own rows: the reduced copy goes.
  if (m_zoom >= 1) *m_pScaledCache = ScaledDibCache{{}, {}, {}, m_pScaledCache->scalings};
  // The ranges must grow before the bars are set, because setValue clamps to the current range.
  UpdateBars();
  if (m_pWidget) {
    m_pWidget->horizontalScrollBar()->setValue(static_cast<int>(std::lround(contentX * m_zoom - anchorX)));
    m_pWidget->verticalScrollBar()->setValue(static_cast<int>(std::lround(contentY * m_zoom - anchorY)));
  }
  // Moving the bars only shifts pixels drawn at the old scale, so the whole viewport is repainted.
  Invalidate();
}

void CScrollView::SetScrollSizes(int nMapMode, CSize sizeTotal, const CSize& sizePage, const CSize& sizeLine) {
  m_nMapMode = nMapMode;
  m_totalLog = sizeTotal;
  m_pageLog = sizePage;
  m_lineLog = sizeLine;
  // In MM_TEXT a logical unit is a pixel. Steps of 0 fall back to a tenth of the next size up.
  m_pageDev = sizePage;
  m_lineDev = sizeLine;
  // A total of 2000 with both steps 0 gives a page of 200 and a line of 20. A total of 50 gives 5
  // and 0; the 0 is raised to 1 where it is used.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalLog.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalLog.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  UpdateBars();
  Invalidate();
}

void CScrollView::UpdateBars() {
  if (!m_pWidget) return;
  const QSize client = m_pWidget->viewport()->size();
  QScrollBar* horizontal = m_pWidget->horizontalScrollBar();
  QScrollBar* vertical = m_pWidget->verticalScrollBar();
  const CSize total = GetDeviceTotalSize();
  const CSize line = GetDeviceLineSize();
  // A total of 1000 in a viewport of 400 scrolls from 0 to 600. A bar that appears or goes resizes
  // the viewport, and resizeEvent then calls this method again.
  horizontal->setRange(0, std::max(0, total.cx - client.width()));
  vertical->setRange(0, std::max(0, total.cy - client.height()));
  // The thumbs show how much of the picture is in sight; a click beside them still moves by the
  // page size (see PageAction).
  horizontal->setPageStep(std::max(1, client.width()));
  vertical->setPageStep(std::max(1, client.height()));
  horizontal->setSingleStep(std::max(1, line.cx));
  vertical->setSingleStep(std::max(1, line.cy));
}

void CScrollView::PageAction(QScrollBar* bar, int action, bool horizontal) {
  // Qt has moved the thumb by its page step; the view's page size is what a page scrolls.
  const CSize pageSize = GetDevicePageSize();
  const int page = horizontal ? pageSize.cx : pageSize.cy;
  // During actionTriggered value() is still the old position, and only the slider position has
  // moved. From 100 with a page of 50 the slider is put at 150, whatever Qt's page step made of
  // it; Qt clamps it to the range.
  const int from = bar->value();
  if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(from + std::max(1, page));
  if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(from - std::max(1, page));
}

CPoint CScrollView::GetScrollPosition() const {
  if (!m_pWidget) return CPoint{};
  return CPoint{m_pWidget->horizontalScrollBar()->value(), m_pWidget->verticalScrollBar()->value()};
}

void CScrollView::OnPrepareDC(CDC* pDC) {
  // The document's origin sits at the scrolled-off corner.
  if (auto* dc = dynamic_cast<CQtDC*>(pDC)) {
    const CPoint position = GetScrollPosition();
    // The scroll position is in screen pixels, so the translation comes before the scale. At
    // position 100 and zoom 2, document x 60 lands at 60 * 2 - 100 = 20; the other order would
    // shift by 200.
    dc->Painter().translate(-position.x, -position.y);
    if (m_zoom != 1) dc->Painter().scale(m_zoom, m_zoom);
  }
}
