// The pieces of RegisterResources, one per resource file.
#pragma once

#include "res/Resource.h"

namespace res {

void RegisterStrings();
void RegisterMenus();
void RegisterAccelerators();
void RegisterToolBar();
void RegisterIcons();

}  // namespace res
