/*
 * Sizes scrolling from the document's image, then paints that image from the origin.
 */
#include "app/JpcView.h"

#include "app/ImageScroll.h"

void CJpcView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  SetImageScrollSizes(*this, GetDocument()->m_image);
}

void CJpcView::OnDraw(CDC* pDC) {
  CJpcDoc* pDoc = GetDocument();
  pDoc->m_image.Draw(pDC, 0, 0, -1, -1);
}
