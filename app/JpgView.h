// CJpgView: draws a CJpgDoc's image at 1:1.
#pragma once

#include "app/ImageView.h"

class CJpgView : public CImageView {
 public:
  CJpgDoc* GetDocument() const { return static_cast<CJpgDoc*>(m_pDocument); }
};
