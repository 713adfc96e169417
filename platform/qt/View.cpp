#include "platform/qt/View.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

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
    const CSize total = m_pView->GetTotalSize();
    return QSize(std::max(total.cx, 1), std::max(total.cy, 1));
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    if (!m_pView) return;
    QPainter painter(viewport());
    CQtDC dc(painter, &m_pView->DrawCache());
    m_pView->OnPrepareDC(&dc);
    m_pView->OnDraw(&dc);
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    if (m_pView) m_pView->UpdateBars();
  }
  void scrollContentsBy(int /*dx*/, int /*dy*/) override { viewport()->update(); }
};

// --- CView ---

CView::CView() = default;

CView::~CView() {
  if (m_pWidget) m_pWidget->m_pView = nullptr;
}

QWidget* CView::GetWidget() const { return m_pWidget; }

void CView::OnInitialUpdate() { Invalidate(); }

void CView::OnPrepareDC(CDC* /*pDC*/) {}

void CView::Invalidate() {
  if (m_pWidget) m_pWidget->viewport()->update();
}

BOOL CView::OnCmdMsg(UINT nID) {
  if (CCmdTarget::OnCmdMsg(nID)) return TRUE;
  return m_pDocument ? m_pDocument->OnCmdMsg(nID) : FALSE;
}

BOOL CView::HasCommandHandler(UINT nID) const {
  if (CCmdTarget::HasCommandHandler(nID)) return TRUE;
  return m_pDocument ? m_pDocument->HasCommandHandler(nID) : FALSE;
}

// --- CScrollView ---

CScrollView::CScrollView() : m_pDrawCache(std::make_unique<DibDrawCache>()) {}

CScrollView::~CScrollView() = default;

QWidget* CScrollView::Create(QWidget* parent, CDocument* pDocument, CFrameWnd* pFrame) {
  m_pDocument = pDocument;
  m_pFrame = pFrame;
  m_pWidget = new ScrollViewWidget(this, parent);
  QScrollBar* horizontal = m_pWidget->horizontalScrollBar();
  QScrollBar* vertical = m_pWidget->verticalScrollBar();
  QObject::connect(horizontal, &QAbstractSlider::actionTriggered, m_pWidget,
                   [this, horizontal](int action) { PageAction(horizontal, action, m_pageDev.cx); });
  QObject::connect(vertical, &QAbstractSlider::actionTriggered, m_pWidget,
                   [this, vertical](int action) { PageAction(vertical, action, m_pageDev.cy); });
  return m_pWidget;
}

void CScrollView::SetScrollSizes(int nMapMode, CSize sizeTotal, const CSize& sizePage, const CSize& sizeLine) {
  m_nMapMode = nMapMode;
  m_totalLog = sizeTotal;
  m_pageLog = sizePage;
  m_lineLog = sizeLine;
  // In MM_TEXT a logical unit is a pixel. Steps of 0 fall back to a tenth of the next size up.
  m_pageDev = sizePage;
  m_lineDev = sizeLine;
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
  horizontal->setRange(0, std::max(0, m_totalLog.cx - client.width()));
  vertical->setRange(0, std::max(0, m_totalLog.cy - client.height()));
  // The thumbs show how much of the picture is in sight; a click beside them still moves by the
  // page size (see PageAction).
  horizontal->setPageStep(std::max(1, client.width()));
  vertical->setPageStep(std::max(1, client.height()));
  horizontal->setSingleStep(std::max(1, m_lineDev.cx));
  vertical->setSingleStep(std::max(1, m_lineDev.cy));
}

void CScrollView::PageAction(QScrollBar* bar, int action, int page) {
  // Qt has moved the thumb by its page step; the view's page size is what a page scrolls.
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
    dc->Painter().translate(-position.x, -position.y);
  }
}
