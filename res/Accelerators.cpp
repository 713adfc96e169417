// Accelerator table 128.
#include "platform/ResourceRegistry.h"
#include "res/ResourceParts.h"

namespace res {

// Fills the program's keyboard table by handing the registry one list under IDR_MAINFRAME, each
// entry pairing modifier flags and a key with a command id. Undo, cut, copy and paste each have
// two chords, so a change to one of those commands touches two entries.
void RegisterAccelerators() {
  using namespace resource;
  // With FVIRTKEY the key is a virtual-key code, not a character. Letters must stay upper case:
  // 'N' is the N key, while 'n' (0x6E) would be the numeric keypad's decimal key.
  AddAcceleratorTable(IDR_MAINFRAME, {
                                         {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
                                         {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
                                         {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                                         {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
                                         {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
                                         {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
                                         {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
                                         {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
                                         {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
                                         {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
                                         {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
                                         {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
                                         {FVIRTKEY, VK_F6, ID_NEXT_PANE},
                                         {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
                                     });
}

}  // namespace res
