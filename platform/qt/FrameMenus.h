// The menu bars of an MDI frame: the popups of each menu resource, made when first shown and
// kept; the recent-file entries and the open windows' entries are remade whenever the items'
// states are brought up to date.
#pragma once

#include <map>
#include <vector>

#include "platform/ResourceRegistry.h"
#include "platform/Types.h"

class QAction;
class QMainWindow;
class QMenu;
class CMDIFrameWnd;

class CFrameMenus {
 public:
  // nDefaultMenu is shown for any id without a menu resource.
  CFrameMenus(CMDIFrameWnd& frame, QMainWindow& window, UINT nDefaultMenu);

  // Puts menu nID on the window's menu bar.
  void Show(UINT nID);
  UINT Current() const { return m_nCurrent; }
  QMenu* Find(const char* title) const;
  // The visible items of the menu on show that send command nID.
  std::vector<QAction*> CommandActions(UINT nID) const;
  // Enables every item whose command has a handler on the frame's route, and lists the recent
  // files and the open windows.
  void Update();

 private:
  std::vector<QMenu*>& MenusFor(UINT nID);
  void Fill(QMenu* menu, const std::vector<resource::MenuItem>& items);
  void ListRecentFiles(QMenu* menu, QAction* placeholder);
  void ListWindows(QMenu* menu);

  CMDIFrameWnd& m_frame;
  QMainWindow& m_window;
  UINT m_nDefault;
  UINT m_nCurrent = 0;
  std::map<UINT, std::vector<QMenu*>> m_menus;
};
