// The templates of the three settings dialogs: library choice, JPEG 2000 ratio, JPEG quality.
#pragma once

#include "platform/dialog/DialogTemplate.h"
#include "res/dialogs/DialogIds.h"

const DialogTemplate& OptionDialogTemplate();   // IDD_OPTION
const DialogTemplate& QualityDialogTemplate();  // IDD_QUALITY
const DialogTemplate& RatioDialogTemplate();    // IDD_RATIO
