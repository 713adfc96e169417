// The busy cursor of long work. A command (or the opening of a file) runs inside a CBusyCommand;
// once its last dialog has gone and the screen shows what the dialog covered, the busy cursor
// stays until the outermost command returns. A box or dialog in between shows the normal
// cursor. After busy work the heap's free memory goes back to the system, so the process
// shrinks to about what its open documents hold.
#pragma once

class CBusyCommand {
 public:
  CBusyCommand();
  ~CBusyCommand();
  CBusyCommand(const CBusyCommand&) = delete;
  CBusyCommand& operator=(const CBusyCommand&) = delete;

  // The busy cursor from now until the outermost command ends; nothing outside a command.
  static void ShowBusy();
  // Around every modal box and dialog.
  static void BeforeModal();
  static void AfterModal();
  static bool IsBusy();
};

// Hands the heap's free memory back to the system.
void ReleaseFreeMemory();
