// Views: what a child frame shows of its document. CScrollView draws on a scrolling Qt widget.
#pragma once

#include <QPointer>
#include <memory>

#include "platform/DC.h"
#include "platform/dialog/Document.h"
#include "platform/dialog/Wnd.h"

class QScrollBar;
class QWidget;
class ScrollViewWidget;
class CFrameWnd;
struct DibDrawCache;

struct CSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const CSize&, const CSize&) = default;
};
struct CPoint {
  int x = 0;
  int y = 0;
};

constexpr int MM_TEXT = 1;

class CView : public CWnd {
 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const { return m_pFrame; }

  virtual void OnInitialUpdate();
  virtual void OnDraw(CDC* pDC) = 0;
  // Readies the context for drawing: the scroll view moves the origin to the scroll position.
  virtual void OnPrepareDC(CDC* pDC);

  // A view routes a command to itself, then to its document.
  BOOL OnCmdMsg(UINT nID) override;
  BOOL HasCommandHandler(UINT nID) const override;

  // Creates the widget inside `parent` and binds the view to its document and frame.
  virtual QWidget* Create(QWidget* parent, CDocument* pDocument, CFrameWnd* pFrame) = 0;
  QWidget* GetWidget() const;
  void Invalidate();

 protected:
  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_pFrame = nullptr;
  QPointer<ScrollViewWidget> m_pWidget;
};

class CScrollView : public CView {
 public:
  CScrollView();
  ~CScrollView() override;

  // Sizes in logical units of the mapping mode (MM_TEXT: pixels). A page or line size of 0
  // scrolls by a tenth of the total or of the page.
  void SetScrollSizes(int nMapMode, CSize sizeTotal, const CSize& sizePage = CSize{}, const CSize& sizeLine = CSize{});
  CSize GetTotalSize() const { return m_totalLog; }
  // As given to SetScrollSizes.
  CSize GetPageSize() const { return m_pageLog; }
  CSize GetLineSize() const { return m_lineLog; }
  // What a page or line of scrolling moves by (the thumbs are as long as the part in sight).
  CSize GetDevicePageSize() const { return m_pageDev; }
  CSize GetDeviceLineSize() const { return m_lineDev; }
  int GetMapMode() const { return m_nMapMode; }
  CPoint GetScrollPosition() const;

  void OnPrepareDC(CDC* pDC) override;
  QWidget* Create(QWidget* parent, CDocument* pDocument, CFrameWnd* pFrame) override;

  // Conversions of bitmaps that Qt can't show as they lie, kept while the view lives.
  DibDrawCache& DrawCache() { return *m_pDrawCache; }

 private:
  friend class ScrollViewWidget;
  void UpdateBars();
  static void PageAction(QScrollBar* bar, int action, int page);

  int m_nMapMode = 0;
  CSize m_totalLog, m_pageLog, m_lineLog;
  CSize m_pageDev, m_lineDev;
  std::unique_ptr<DibDrawCache> m_pDrawCache;
};
