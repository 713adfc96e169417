// CJp2View: draws a CJp2Doc's image at 1:1.
#pragma once

#include "app/ImageView.h"

class CJp2View : public CImageView {
 public:
  CJp2Doc* GetDocument() const { return static_cast<CJp2Doc*>(m_pDocument); }
};
