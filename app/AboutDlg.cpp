/*
 * Builds each dialog from its resource template, with no parent window.
 */
#include "app/AboutDlg.h"

#include "res/Resources.h"

CAboutDlg::CAboutDlg() : CDialog(res::AboutDialogTemplate(), nullptr) {}

CUsageDlg::CUsageDlg() : CDialog(res::UsageDialogTemplate(), nullptr) {}
