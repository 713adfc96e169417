// CJp2View: draws a CJp2Doc's image at 1:1.
#pragma once

#include "image/Documents.h"
#include "platform/qt/View.h"

class CJp2View : public CScrollView {
 public:
  CJp2View() = default;
  CJp2Doc* GetDocument() const { return static_cast<CJp2Doc*>(m_pDocument); }

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;
};
