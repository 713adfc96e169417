/*
 * Gives CSliderDlg a reference to m_nQuality, which gets its default only after the base is
 * constructed.
 */
#include "dialogs/QualityDlg.h"

#include "res/dialogs/SettingsDialogs.h"

CQualityDlg::CQualityDlg(CWnd* pParent)
    : CSliderDlg(QualityDialogTemplate(), kMinQuality, kMaxQuality, m_nQuality, pParent), m_nQuality(kDefaultQuality) {}
