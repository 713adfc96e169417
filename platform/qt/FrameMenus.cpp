/*
 * Builds the popups of a menu resource on first use, keeps them by resource id, and swaps them on
 * the main window's menu bar. Item clicks go to the frame's OnCommand with the item's command id,
 * while opening, hovering and closing a popup drive the status bar prompt. Update, reached through
 * the frame's UpdateCommandUI, sets the enabled states and rebuilds the recent-file and window
 * entries. Show must come first: the lookups and Update work on m_nCurrent and find nothing before
 * it is set.
 */
#include "platform/qt/FrameMenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "platform/qt/ActionMarks.h"
#include "platform/qt/GrayedItemPrompts.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"

CFrameMenus::CFrameMenus(CMDIFrameWnd& frame, QMainWindow& window, UINT nDefaultMenu)
    : m_frame(frame), m_window(window), m_nDefault(nDefaultMenu) {}

void CFrameMenus::Show(UINT nID) {
  if (resource::Menu(nID) == nullptr) nID = m_nDefault;
  QMenuBar* bar = m_window.menuBar();
  // Switching between children of the same kind leaves the bar alone. The size check still lets an
  // empty bar be filled when the id is unchanged.
  if (nID == m_nCurrent && bar->actions().size() > 0) return;
  m_nCurrent = nID;
  // Clearing the bar does not destroy the popups: they are children of the window, and m_menus
  // keeps them for the next Show.
  bar->clear();
  for (QMenu* menu : MenusFor(nID)) bar->addMenu(menu);
}

QMenu* CFrameMenus::Find(const char* title) const {
  const auto it = m_menus.find(m_nCurrent);
  if (it == m_menus.end()) return nullptr;
  for (QMenu* menu : it->second) {
    if (menu->title() == QtText(title)) return menu;
  }
  return nullptr;
}

std::vector<QAction*> CFrameMenus::CommandActions(UINT nID) const {
  std::vector<QAction*> actions;
  const auto it = m_menus.find(m_nCurrent);
  if (it == m_menus.end()) return actions;
  for (QMenu* menu : it->second) {
    for (QAction* action : menu->actions()) {
      // Hidden items are skipped, so the recent-file placeholder is left out while real entries
      // stand in for it.
      if (!action->isSeparator() && CommandOf(action) == nID && action->isVisible()) actions.push_back(action);
    }
  }
  return actions;
}

std::vector<QMenu*>& CFrameMenus::MenusFor(UINT nID) {
  auto it = m_menus.find(nID);
  if (it != m_menus.end()) return it->second;
  // The entry is made before the resource is looked up, so an id without a menu is remembered as
  // an empty list. References into a std::map survive later insertions, so the returned one stays
  // valid.
  std::vector<QMenu*>& menus = m_menus[nID];
  if (const std::vector<resource::MenuItem>* items = resource::Menu(nID)) {
    for (const resource::MenuItem& popup : *items) {
      auto* menu = new QMenu(QtText(popup.text), &m_window);
      Fill(menu, popup.items);
      menus.push_back(menu);
    }
  }
  return menus;
}

void CFrameMenus::Fill(QMenu* menu, const std::vector<resource::MenuItem>& items) {
  CMDIFrameWnd* frame = &m_frame;
  for (const resource::MenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    if (!item.items.empty()) {
      auto* submenu = menu->addMenu(QtText(item.text));
      Fill(submenu, item.items);
      continue;
    }
    QAction* action = menu->addAction(QtText(item.text));
    action->setProperty(kCommandProperty, item.id);
    // The grayed first recent-file item is marked here so that Update can find it and list the
    // files in its place.
    if (item.id == ID_FILE_MRU_FILE1 && item.grayed) {
      action->setProperty(kRecentPlaceholder, true);
      action->setEnabled(false);
    }
    const UINT command = item.id;
    // The lambda captures the frame and the id by value, not the loop's item. With the menu as
    // context object, the connection ends when the menu is destroyed.
    QObject::connect(action, &QAction::triggered, menu, [frame, command] { frame->OnCommand(command); });
  }
  menu->installEventFilter(new GrayedItemPrompts(frame, menu));
  QObject::connect(menu, &QMenu::aboutToShow, menu, [frame] {
    // States are refreshed just before the popup appears, so changes made since the last command
    // show up.
    frame->UpdateCommandUI();
    // The popup itself is selected now: no item, so no prompt, until one is highlighted.
    frame->SetMessageText("");
  });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [frame] { frame->ShowPrompt(0); });
  QObject::connect(menu, &QMenu::hovered, menu, [frame](QAction* action) {
    if (!action->isSeparator() && !action->menu()) frame->ShowPrompt(PromptOf(action));
  });
}

void CFrameMenus::Update() {
  const auto it = m_menus.find(m_nCurrent);
  if (it == m_menus.end()) return;
  for (QMenu* menu : it->second) {
    // actions() returns a copy of the list, so removing entries here and inserting them in the
    // second loop does not disturb the iteration. Old entries must go first, or each refresh would
    // add them again.
    for (QAction* action : menu->actions()) {
      if (action->property(kRecentEntry).isValid() || action->property(kWindowEntry).isValid()) {
        // The entry may be the one whose command is running now.
        menu->removeAction(action);
        action->deleteLater();
      }
    }
    // The open windows close the menu that offers New Window.
    bool hasWindowCommands = false;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->menu()) continue;
      const UINT command = CommandOf(action);
      if (command == ID_WINDOW_NEW) hasWindowCommands = true;
      if (action->property(kRecentPlaceholder).isValid()) {
        ListRecentFiles(menu, action);
        continue;
      }
      action->setEnabled(m_frame.HasCommandHandler(command) != FALSE);
    }
    if (hasWindowCommands) ListWindows(menu);
  }
}

void CFrameMenus::ListRecentFiles(QMenu* menu, QAction* placeholder) {
  // The entries stand where the placeholder is; the placeholder shows only while there are none.
  CWinApp* app = AfxGetApp();
  CRecentFileList* list = app ? app->GetRecentFileList() : nullptr;
  const int count = list ? list->GetCount() : 0;
  placeholder->setVisible(count == 0);
  placeholder->setEnabled(false);
  CMDIFrameWnd* frame = &m_frame;
  for (int i = 0; i < count; ++i) {
    QString name = list->GetDisplayName(i);
    // A single ampersand would mark a mnemonic, so "R&D.txt" becomes "R&&D.txt" to show as
    // written. The number is filled in before the name, so a percent sign in the name is not taken
    // for a place marker.
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    auto* entry = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), menu);
    const UINT entryCommand = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
    entry->setProperty(kCommandProperty, entryCommand);
    entry->setProperty(kRecentEntry, true);
    QObject::connect(entry, &QAction::triggered, menu, [frame, entryCommand] { frame->OnCommand(entryCommand); });
    // Inserting before the placeholder each time keeps list order: index 0 becomes "&1 name" and
    // sends ID_FILE_MRU_FILE1, index 1 becomes "&2 name" and sends the id after it.
    menu->insertAction(placeholder, entry);
  }
}

void CFrameMenus::ListWindows(QMenu* menu) {
  const std::vector<CMDIChildWnd*> children = m_frame.GetChildFrames();
  if (children.empty()) return;
  auto* separator = menu->addSeparator();
  // The separator carries the window mark too, so the next Update removes it together with the
  // entries.
  separator->setProperty(kWindowEntry, true);
  int number = 1;
  CMDIFrameWnd* frame = &m_frame;
  for (CMDIChildWnd* child : children) {
    QString title = child->GetTitle();
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    QAction* entry = menu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(title));
    entry->setProperty(kWindowEntry, true);
    entry->setCheckable(true);
    entry->setChecked(child == m_frame.MDIGetActive());
    QObject::connect(entry, &QAction::triggered, menu, [frame, child] {
      // The window may have closed while the menu was open.
      const std::vector<CMDIChildWnd*> open = frame->GetChildFrames();
      if (std::find(open.begin(), open.end(), child) != open.end()) child->MDIActivate();
    });
  }
}
