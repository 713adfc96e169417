#include "app/BmpView.h"

void CBmpView::OnDraw(CDC* pDC) {
  // Only the BMP view brings the image's palette into the display before drawing.
  GetDocument()->m_image.PreparePalette(pDC);
  CImageView::OnDraw(pDC);
}
