// CBmpView: draws a CBmpDoc's image at 1:1.
#pragma once

#include "app/ImageView.h"

class CBmpView : public CImageView {
 public:
  CBmpDoc* GetDocument() const { return static_cast<CBmpDoc*>(m_pDocument); }

  void OnDraw(CDC* pDC) override;
};
