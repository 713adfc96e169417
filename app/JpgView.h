// CJpgView: draws a CJpgDoc's image at 1:1.
#pragma once

#include "image/Documents.h"
#include "platform/qt/View.h"

class CJpgView : public CScrollView {
 public:
  CJpgView() = default;
  CJpgDoc* GetDocument() const { return static_cast<CJpgDoc*>(m_pDocument); }

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;
};
