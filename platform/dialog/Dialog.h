// Modal dialogs in the manner of the class library. A CDialog is built on a template; DoModal
// makes one control model per template control, runs OnInitDialog and hands the dialog to the
// host. The host shows the models and reports what the user does through the actions below
// (ClickButton, MoveSlider, ScrollSlider, PressEnter, PressEscape, CloseBox) until IsEnded().
// Data exchange (DoDataExchange with the DDX_ functions) moves values between members and
// controls: towards the controls at initialisation, back into the members when OK is pressed.
#pragma once

#include <memory>
#include <vector>

#include "platform/dialog/DialogTemplate.h"
#include "platform/dialog/Wnd.h"

class CDialog;

class CDataExchange {
 public:
  CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  // Marks the exchange as failed: UpdateData then returns FALSE and OK does not end the dialog.
  void Fail() { m_bFailed = true; }
  bool Failed() const { return m_bFailed; }

  BOOL m_bSaveAndValidate;  // TRUE: controls to members (OK); FALSE: members to controls
  CDialog* m_pDlgWnd;

 private:
  bool m_bFailed = false;
};

// The radio group that starts at control nIDC (the buttons from nIDC up to the next control that
// starts a group or is not a radio button). Loading checks the button with index value (none for
// -1); saving stores the index of the checked button, or -1 when none is checked.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);

// What a host wants to hear while it shows a dialog.
class CDialogObserver {
 public:
  virtual ~CDialogObserver() = default;
  virtual void ControlChanged(CDialog& /*dialog*/, CWnd& /*control*/) {}
  virtual void DialogEnded(CDialog& /*dialog*/, INT_PTR /*result*/) {}
};

class CDialog : public CWnd {
 public:
  explicit CDialog(const DialogTemplate& dialogTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Builds the controls, runs OnInitDialog, lets the host run the dialog; returns what
  // EndDialog was given (IDCANCEL when the host gave up without ending it).
  virtual INT_PTR DoModal();
  // The standard initialisation: data exchange towards the controls. TRUE: focus as usual.
  virtual BOOL OnInitDialog();
  // OK: data exchange into the members, then EndDialog(IDOK) unless the exchange failed.
  virtual void OnOK();
  // Cancel, Escape and the close box: EndDialog(IDCANCEL); members untouched.
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX);
  // WM_HSCROLL from a horizontal slider or scroll bar; pScrollBar is that control.
  virtual void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);

  void EndDialog(int nResult);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  CWnd* GetDlgItem(int nID) const;
  void SetDlgItemText(int nID, const char* text);
  CString GetDlgItemText(int nID) const;
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The id of the checked button among nIDFirstButton..nIDLastButton, 0 when none is checked.
  int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;

  // --- What hosts and tests use ---
  UINT GetTemplateId() const { return m_nIDTemplate; }
  const DialogTemplate* GetTemplate() const { return m_pTemplate; }
  // The control models in template order (empty before DoModal has built them).
  const std::vector<std::unique_ptr<CWnd>>& Controls() const { return m_controls; }
  CSliderCtrl* GetSlider(int nID) const;
  CButton* GetButton(int nID) const;

  // The user clicks a control: an auto radio button becomes the checked one of its group; a
  // push button sends its command (IDOK to OnOK, IDCANCEL to OnCancel, others to the message
  // map). Disabled controls ignore clicks.
  void ClickButton(int nID);
  // Enter: the default push button's command (IDOK when the template marks none).
  void PressEnter();
  // Escape and the close box: the cancel command, whether or not the dialog has a Cancel button.
  void PressEscape();
  void CloseBox();
  // The user drags slider nID to nPos (kept inside the range); the dialog then receives
  // WM_HSCROLL with nSBCode (TB_THUMBTRACK by default) and the new position.
  void MoveSlider(int nID, int nPos, UINT nSBCode = TB_THUMBTRACK);
  // A key or click on the slider's channel: TB_LINEUP/DOWN move by the line size, TB_PAGEUP/DOWN
  // by the page size, TB_TOP/TB_BOTTOM to the ends; the dialog receives WM_HSCROLL with that
  // code, then with TB_ENDTRACK, as from the real control.
  void ScrollSlider(int nID, UINT nSBCode);

  // The radio buttons of the group that nID belongs to (fromStart: the group that starts at nID),
  // in template order; empty when nID is not a radio button.
  std::vector<CButton*> RadioGroup(int nID, bool fromStart = false) const;

  bool IsEnded() const { return m_bEnded; }
  INT_PTR GetModalResult() const { return m_nModalResult; }
  void SetObserver(CDialogObserver* observer) { m_pObserver = observer; }

 protected:
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  friend class CWnd;
  void CreateControls();
  void ControlChanged(CWnd& control);
  void SendHScroll(CSliderCtrl& slider, UINT nSBCode);

  const DialogTemplate* m_pTemplate;
  std::vector<std::unique_ptr<CWnd>> m_controls;
  CDialogObserver* m_pObserver = nullptr;
  bool m_bEnded = false;
  INT_PTR m_nModalResult = IDCANCEL;
};
