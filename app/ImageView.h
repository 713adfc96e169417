// What the five image views share: scroll sizes from the document's image when first shown, and
// the image drawn at 1:1 from the top-left corner.
#pragma once

#include "image/Documents.h"
#include "platform/qt/View.h"

class CImageView : public CScrollView {
 public:
  // Total size (W, H), page (W / 2, H / 2) and line (W / 50, H / 50) in pixels; an empty image
  // (a failed read, or New) scrolls nothing.
  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;

 protected:
  // Each view is made by its document's template, so its document is one of the five.
  CDibImage& Image() const { return static_cast<CImageDoc*>(m_pDocument)->m_image; }
};
