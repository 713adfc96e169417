/*
 * Sizes scrolling from the document's image, then paints that image from the origin.
 */
#include "app/Jp2View.h"

#include "app/ImageScroll.h"

void CJp2View::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  SetImageScrollSizes(*this, GetDocument()->m_image);
}

void CJp2View::OnDraw(CDC* pDC) {
  CJp2Doc* pDoc = GetDocument();
  pDoc->m_image.Draw(pDC, 0, 0, -1, -1);
}
