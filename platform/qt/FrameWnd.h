// A frame window: the window that a frame resource (menu, accelerators, icon, title) builds, with
// its creation data and the control bars it docks.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/dialog/DialogTemplate.h"
#include "platform/dialog/Document.h"
#include "platform/dialog/Wnd.h"
#include "platform/qt/RuntimeClass.h"

class CControlBar;
class CDocTemplate;
class CView;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// Show states.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;

struct CREATESTRUCT {
  DWORD style = 0;
  const char* lpszName = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CFrameWnd : public CWnd {
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  // Creates the window from resource nIDResource: its menu, accelerators, icon and title.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) = 0;
  // The creation message: 0 to go on, -1 to fail the creation.
  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  // The close box (and Exit for the main frame).
  virtual void OnClose() = 0;

  void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
  DWORD GetDockingStyle() const { return m_dwDockStyle; }
  void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0);

  virtual CView* GetActiveView() const { return nullptr; }
  virtual CDocument* GetActiveDocument() const;
  void SetMessageText(const char* text);
  void SetMessageText(UINT nID);

  QWidget* GetWidget() const { return m_pWidget; }
  UINT GetResourceId() const { return m_nIDResource; }
  const CREATESTRUCT& GetCreateStruct() const { return m_cs; }
  BOOL ShowWindow(int nCmdShow);
  void UpdateWindow();

 protected:
  QPointer<QWidget> m_pWidget;
  UINT m_nIDResource = 0;
  DWORD m_dwDockStyle = 0;
  CREATESTRUCT m_cs;
};
