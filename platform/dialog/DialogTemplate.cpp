/*
 * Converts between an icon's number and its text form, so 128 becomes "#128" and "#128" becomes
 * 128 again.
 */
#include "platform/dialog/DialogTemplate.h"

std::string IconName(UINT id) { return "#" + std::to_string(id); }

UINT IconIdFromName(const std::string& name) {
  if (name.size() < 2 || name[0] != '#') return 0;
  UINT id = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    id = id * 10 + static_cast<UINT>(name[i] - '0');
  }
  return id;
}
