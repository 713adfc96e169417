// CBmpView: draws a CBmpDoc's image at 1:1.
#pragma once

#include "image/Documents.h"
#include "platform/qt/View.h"

class CBmpView : public CScrollView {
 public:
  CBmpView() = default;
  CBmpDoc* GetDocument() const { return static_cast<CBmpDoc*>(m_pDocument); }

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;
};
