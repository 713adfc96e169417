/*
 * Sizes scrolling from the document's image, then paints that image from the origin.
 */
#include "app/JppView.h"

#include "app/ImageScroll.h"

void CJppView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  SetImageScrollSizes(*this, GetDocument()->m_image);
}

void CJppView::OnDraw(CDC* pDC) {
  CJppDoc* pDoc = GetDocument();
  pDoc->m_image.Draw(pDC, 0, 0, -1, -1);
}
