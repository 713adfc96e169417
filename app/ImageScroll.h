// What every image view does when it is first shown: scroll sizes from the document's image.
#pragma once

#include "image/DibImage.h"
#include "platform/qt/View.h"

// Total size (W, H), page (W / 2, H / 2) and line (W / 50, H / 50) in pixels; an empty image
// (a failed read, or New) scrolls nothing.
inline void SetImageScrollSizes(CScrollView& view, const CDibImage& image) {
  const int w = image.HasImage() ? image.m_nWidth : 0;
  const int h = image.HasImage() ? image.m_nHeight : 0;
  view.SetScrollSizes(MM_TEXT, CSize{w, h}, CSize{w / 2, h / 2}, CSize{w / 50, h / 50});
}
