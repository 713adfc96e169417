/*
 * Binds the shared slider to m_nRatio, which is set after the base.
 */
#include "dialogs/RatioDlg.h"

#include "res/dialogs/SettingsDialogs.h"

CRatioDlg::CRatioDlg(CWnd* pParent)
    : CSliderDlg(RatioDialogTemplate(), kMinRatio, kMaxRatio, m_nRatio, pParent), m_nRatio(kDefaultRatio) {}
