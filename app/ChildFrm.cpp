/*
 * Leaves window creation to CMDIChildWnd and reduces its answer to TRUE or FALSE.
 */
#include "app/ChildFrm.h"

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs) { return CMDIChildWnd::PreCreateWindow(cs) ? TRUE : FALSE; }
