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
struct ScaledDibCache;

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
  // What a page or line of scrolling moves by on the screen, at the current zoom (the thumbs
  // are as long as the part in sight).
  CSize GetDevicePageSize() const { return Zoomed(m_pageDev); }
  CSize GetDeviceLineSize() const { return Zoomed(m_lineDev); }
  // The total size on the screen at the current zoom.
  CSize GetDeviceTotalSize() const { return Zoomed(m_totalLog); }
  int GetMapMode() const { return m_nMapMode; }
  CPoint GetScrollPosition() const;

  // Zoom of the view: 1 draws the document 1:1, as every view starts. The point `anchor` of the
  // viewport (its centre when omitted) keeps showing the same part of the document.
  double GetZoom() const { return m_zoom; }
  void SetZoom(double zoom);
  void SetZoom(double zoom, int anchorX, int anchorY);
  // The next step of the zoom ladder up or down from the current zoom.
  void ZoomIn();
  void ZoomOut();
  // One step up (+1) or down (-1) the ladder, round `anchor`.
  void StepZoom(int direction, int anchorX, int anchorY);
  // The zoom at which the whole total size fits the view without scroll bars.
  void ZoomToFit();
  static constexpr double kMinZoom = 1.0 / 16;
  static constexpr double kMaxZoom = 16;

  void OnPrepareDC(CDC* pDC) override;
  QWidget* Create(QWidget* parent, CDocument* pDocument, CFrameWnd* pFrame) override;

  // Conversions of bitmaps that Qt can't show as they lie, shared by the views of a document.
  DibDrawCache& DrawCache();
  // The picture smoothed to this view's reduced size.
  ScaledDibCache& ScaledCache() { return *m_pScaledCache; }

 private:
  friend class ScrollViewWidget;
  void UpdateBars();
  void PageAction(QScrollBar* bar, int action, bool horizontal);
  CSize Zoomed(CSize size) const;
  void ApplyZoom(double zoom, int anchorX, int anchorY);

  int m_nMapMode = 0;
  CSize m_totalLog, m_pageLog, m_lineLog;
  CSize m_pageDev, m_lineDev;
  double m_zoom = 1;
  std::shared_ptr<DibDrawCache> m_pDrawCache;
  std::unique_ptr<ScaledDibCache> m_pScaledCache;
};
