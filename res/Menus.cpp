// Menu 128 (no document open) and menus 129 to 133 (one per document kind, all alike).
#include "platform/ResourceRegistry.h"
#include "res/ResourceParts.h"

namespace res {

namespace {

using resource::MenuItem;

// As in Windows menus, '&' marks the mnemonic letter and the part after '\t' just displays the
// shortcut; the key itself is bound by an accelerator, not by this text.
MenuItem Item(const char* text, UINT id) { return MenuItem{text, id, false, false, {}}; }
// A separator has a null text, so code that walks a menu must test the separator flag before it
// reads the text.
MenuItem Separator() { return MenuItem{nullptr, 0, true, false, {}}; }
// A popup has id 0 because it opens a list and sends no command. The items are taken by value and
// moved in, which lets calls nest.
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
  return MenuItem{text, 0, false, false, std::move(items)};
}
// The placeholder that the recent-file list replaces with its entries.
MenuItem RecentFiles() { return MenuItem{"Recent Files", ID_FILE_MRU_FILE1, false, true, {}}; }

MenuItem HelpMenu() {
  return Popup("Help(&H)", {Item("About Lumatra(&A)...", ID_APP_ABOUT), Separator(), Item("Usage", ID_HELP_USING)});
}

std::vector<MenuItem> MainMenu() {
  return {Popup("File(&F)", {Item("Open(&O)...\tCtrl+O", ID_FILE_OPEN), Separator(), Item("Option(&P)", ID_OPTION),
                             Separator(), RecentFiles(), Separator(), Item("Exit(&X)", ID_APP_EXIT)}),
          HelpMenu()};
}

std::vector<MenuItem> DocumentMenu() {
  return {Popup("File(&F)", {Item("Open(&O)...\tCtrl+O", ID_FILE_OPEN), Item("Close(&C)", ID_FILE_CLOSE),
                             Item("Save as(&A)...", ID_FILE_SAVE_AS), Separator(), Item("Option(&P)", ID_OPTION),
                             Separator(), RecentFiles(), Separator(), Item("Exit(&X)", ID_APP_EXIT)}),
          Popup("Windows(&W)", {Item("New Window(&N)", ID_WINDOW_NEW), Item("Cascade(&C)", ID_WINDOW_CASCADE),
                                Item("Tile(&T)", ID_WINDOW_TILE_HORZ), Item("Arrange(&A)", ID_WINDOW_ARRANGE)}),
          HelpMenu()};
}

}  // namespace

// The loop needs the document ids to be consecutive, 129 to 133, with IDR_JPPTYPE last. A new kind
// numbered after it gets no menu until the bound is raised.
void RegisterMenus() {
  resource::AddMenu(IDR_MAINFRAME, MainMenu());
  for (UINT id = IDR_BMPTYPE; id <= IDR_JPPTYPE; ++id) resource::AddMenu(id, DocumentMenu());
}

}  // namespace res
