/*
 * Lets the Option dialog edit a copy of the library choice.
 */
#include "image/JpegLib.h"

#include "dialogs/OptionDlg.h"

int g_nJpegLib = JPEGLIB_ORVO;

void RunOptionCommand() {
  COptionDlg dlg;
  dlg.m_nJpegLib = g_nJpegLib;
  if (dlg.DoModal() == IDOK) g_nJpegLib = dlg.m_nJpegLib;
}
