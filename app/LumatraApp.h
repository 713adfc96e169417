// CLumatraApp: the application object. It registers the five document templates and handles
// Option, About and Usage; New and Open are the platform's.
#pragma once

#include "platform/qt/DocTemplate.h"
#include "platform/qt/WinApp.h"

class CLumatraApp : public CWinApp {
 public:
  CLumatraApp();

  BOOL InitInstance() override;

  CMultiDocTemplate* m_pBmpTemplate = nullptr;
  CMultiDocTemplate* m_pJppTemplate = nullptr;
  CMultiDocTemplate* m_pJpgTemplate = nullptr;
  CMultiDocTemplate* m_pJpcTemplate = nullptr;
  CMultiDocTemplate* m_pJp2Template = nullptr;

  void OnAbout();
  void OnUsage();
  void OnOption();

  DECLARE_MESSAGE_MAP()
};
