// CJpcView: draws a CJpcDoc's image at 1:1.
#pragma once

#include "app/ImageView.h"

class CJpcView : public CImageView {
 public:
  CJpcDoc* GetDocument() const { return static_cast<CJpcDoc*>(m_pDocument); }
};
