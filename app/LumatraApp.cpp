/*
 * Starts the application and routes its menu commands. InitInstance prepares the settings,
 * registers one document template for each of the five image types, then creates and shows the
 * main frame; after that the message map sends commands to the handlers here or to CWinApp.
 */
#include "app/LumatraApp.h"

#include "app/AboutDlg.h"
#include "app/BmpView.h"
#include "app/ChildFrm.h"
#include "app/Jp2View.h"
#include "app/JpcView.h"
#include "app/JpgView.h"
#include "app/JppView.h"
#include "app/MainFrm.h"
#include "image/Documents.h"
#include "image/JpegLib.h"
#include "res/Resource.h"

BEGIN_MESSAGE_MAP(CLumatraApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
ON_COMMAND(ID_HELP_USING, OnUsage)
ON_COMMAND(ID_OPTION, OnOption)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

// No name of its own: the name is string 57344.
CLumatraApp::CLumatraApp() = default;

BOOL CLumatraApp::InitInstance() {
  Enable3dControls();
  // The key comes before LoadStdProfileSettings, which reads the recent-file list from the place
  // it names.
  SetRegistryKey("Local AppWizard-Generated Applications");
  LoadStdProfileSettings(4);

  // Each template ties a resource ID to a document, frame and view class; the view casts its
  // document to that type, so the pair must match.
  m_pJpgTemplate =
      new CMultiDocTemplate(IDR_JPGTYPE, RUNTIME_CLASS(CJpgDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CJpgView));
  AddDocTemplate(m_pJpgTemplate);
  m_pBmpTemplate =
      new CMultiDocTemplate(IDR_BMPTYPE, RUNTIME_CLASS(CBmpDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CBmpView));
  AddDocTemplate(m_pBmpTemplate);
  m_pJpcTemplate =
      new CMultiDocTemplate(IDR_JPCTYPE, RUNTIME_CLASS(CJpcDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CJpcView));
  AddDocTemplate(m_pJpcTemplate);
  m_pJp2Template =
      new CMultiDocTemplate(IDR_JP2TYPE, RUNTIME_CLASS(CJp2Doc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CJp2View));
  AddDocTemplate(m_pJp2Template);
  m_pJppTemplate =
      new CMultiDocTemplate(IDR_JPPTYPE, RUNTIME_CLASS(CJppDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CJppView));
  AddDocTemplate(m_pJppTemplate);

  auto* pMainFrame = new CMainFrame;
  if (!pMainFrame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    // Without a main frame there is nothing to run, and m_pMainWnd is not yet set, so it never
    // points to the deleted frame.
    delete pMainFrame;
    return FALSE;
  }
  m_pMainWnd = pMainFrame;
  // The command line is not looked at: no file is opened and no empty document made.
  pMainFrame->ShowWindow(m_nCmdShow);
  pMainFrame->UpdateWindow();
  return TRUE;
}

void CLumatraApp::OnAbout() {
  CAboutDlg aboutDlg;
  aboutDlg.DoModal();
}

void CLumatraApp::OnUsage() {
  CUsageDlg usageDlg;
  usageDlg.DoModal();
}

void CLumatraApp::OnOption() { RunOptionCommand(); }
