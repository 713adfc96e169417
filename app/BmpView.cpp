#include "app/BmpView.h"

#include "app/ImageScroll.h"

void CBmpView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  SetImageScrollSizes(*this, GetDocument()->m_image);
}

void CBmpView::OnDraw(CDC* pDC) {
  CBmpDoc* pDoc = GetDocument();
  // Only the BMP view brings the image's palette into the display before drawing.
  pDoc->m_image.PreparePalette(pDC);
  pDoc->m_image.Draw(pDC, 0, 0, -1, -1);
}
