/*
 * Holds what main and child frames share: owning the Qt widget, showing it, docking bars and
 * sending text to the status bar.
 */
#include "platform/qt/FrameWnd.h"

#include "platform/qt/ControlBars.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "platform/qt/View.h"

CFrameWnd::CFrameWnd() = default;

// The derived destructors run first and clear the widget's pointer back to the frame. The QPointer
// is null if Qt has already deleted the widget, and deleting null does nothing.
CFrameWnd::~CFrameWnd() { delete m_pWidget.data(); }

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& /*cs*/) { return TRUE; }

int CFrameWnd::OnCreate(LPCREATESTRUCT /*lpCreateStruct*/) { return 0; }

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT /*nDockBarID*/) {
  // The style goes over as it is now, so EnableDocking has to come before this call.
  if (pBar) pBar->ApplyDocking(m_dwDockStyle);
}

CDocument* CFrameWnd::GetActiveDocument() const {
  const CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::SetMessageText(const char* text) {
  // Only the main frame has a status bar; on a child frame the text is dropped.
  auto* mdiFrame = dynamic_cast<CMDIFrameWnd*>(this);
  if (mdiFrame && mdiFrame->GetStatusBar()) mdiFrame->GetStatusBar()->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT nID) {
  SetMessageText(FromQtText(nID == 0 ? LoadStringResource(AFX_IDS_IDLEMESSAGE) : StringField(nID, 0)).c_str());
}

BOOL CFrameWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  // Read before the switch, because the result tells whether the window was visible earlier, not
  // whether the call worked.
  const bool wasVisible = m_pWidget->isVisible();
  switch (nCmdShow) {
    case SW_HIDE:
      m_pWidget->hide();
      break;
    case SW_SHOWMAXIMIZED:
      m_pWidget->showMaximized();
      break;
    case SW_SHOWMINIMIZED:
      m_pWidget->showMinimized();
      break;
    default:
      m_pWidget->show();
      break;
  }
  return wasVisible ? TRUE : FALSE;
}

void CFrameWnd::UpdateWindow() {
  if (m_pWidget) m_pWidget->update();
}
