/*
 * Scroll steps and painting for a document's image: 1000 x 500 pixels give a page of 500 x 250 and
 * a line of 20 x 10.
 */
#include "app/ImageView.h"

void CImageView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  const CDibImage& image = Image();
  const int w = image.HasImage() ? image.m_nWidth : 0;
  const int h = image.HasImage() ? image.m_nHeight : 0;
  SetScrollSizes(MM_TEXT, CSize{w, h}, CSize{w / 2, h / 2}, CSize{w / 50, h / 50});
}

void CImageView::OnDraw(CDC* pDC) { Image().Draw(pDC, 0, 0, -1, -1); }
