// CChildFrame: the frame of each open image inside the main window.
#pragma once

#include "platform/qt/MDIChildWnd.h"

class CChildFrame : public CMDIChildWnd {
 public:
  CChildFrame() = default;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
