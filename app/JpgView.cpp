/*
 * Sizes scrolling from the document's image, then paints that image from the origin.
 */
#include "app/JpgView.h"

#include "app/ImageScroll.h"

void CJpgView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  SetImageScrollSizes(*this, GetDocument()->m_image);
}

void CJpgView::OnDraw(CDC* pDC) {
  CJpgDoc* pDoc = GetDocument();
  pDoc->m_image.Draw(pDC, 0, 0, -1, -1);
}
