// The two information dialogs of the Help menu: About (template 100) and Usage (template 145).
#pragma once

#include "platform/dialog/Dialog.h"
#include "res/Resource.h"

class CAboutDlg : public CDialog {
 public:
  enum { IDD = IDD_ABOUTBOX };
  CAboutDlg();
};

class CUsageDlg : public CDialog {
 public:
  enum { IDD = IDD_USAGE };
  CUsageDlg();
};
