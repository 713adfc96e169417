/*
 * Finds command handlers by walking the tables from the most derived class to its bases; the first
 * match wins, so a derived class overrides its base's handler.
 */
#include "platform/dialog/CmdTarget.h"

const CommandMap* CCmdTarget::GetThisCommandMap() {
  // Only the end row, and no base map: the walk stops here.
  static const CommandMapEntry entries[] = {{0, nullptr}};
  static const CommandMap map{nullptr, entries};
  return &map;
}

const CommandMapEntry* CCmdTarget::FindCommandEntry(UINT nID) const {
  for (const CommandMap* map = GetCommandMap(); map; map = map->pBaseMap) {
    for (const CommandMapEntry* entry = map->pEntries; entry->pfnHandler; ++entry) {
      if (entry->nID == nID) return entry;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID) {
  const CommandMapEntry* entry = FindCommandEntry(nID);
  if (!entry) return FALSE;
  entry->pfnHandler(*this);
  return TRUE;
}

BOOL CCmdTarget::HasCommandHandler(UINT nID) const { return FindCommandEntry(nID) != nullptr; }
