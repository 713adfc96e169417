// CJpcView: draws a CJpcDoc's image at 1:1.
#pragma once

#include "image/Documents.h"
#include "platform/qt/View.h"

class CJpcView : public CScrollView {
 public:
  CJpcView() = default;
  CJpcDoc* GetDocument() const { return static_cast<CJpcDoc*>(m_pDocument); }

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;
};
