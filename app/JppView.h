// CJppView: draws a CJppDoc's image at 1:1.
#pragma once

#include "image/Documents.h"
#include "platform/qt/View.h"

class CJppView : public CScrollView {
 public:
  CJppView() = default;
  CJppDoc* GetDocument() const { return static_cast<CJppDoc*>(m_pDocument); }

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;
};
