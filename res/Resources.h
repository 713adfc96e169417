// Lumatra's resources as data: the string table, menus, accelerator table, toolbar, icons and the
// dialog templates. RegisterResources hands all but the templates to the platform's registry,
// where the frames, bars and documents look them up by id; each dialog class binds its template.
#pragma once

#include "platform/dialog/DialogTemplate.h"
#include "res/Resource.h"

namespace res {

// Registers the strings, menus, accelerators, toolbar and icons; once per process, so any part
// of the program that needs them may call it first.
void RegisterResources();

// Dialog templates 100 (About) and 145 (Usage).
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& UsageDialogTemplate();

}  // namespace res
