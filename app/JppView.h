// CJppView: draws a CJppDoc's image at 1:1.
#pragma once

#include "app/ImageView.h"

class CJppView : public CImageView {
 public:
  CJppDoc* GetDocument() const { return static_cast<CJppDoc*>(m_pDocument); }
};
