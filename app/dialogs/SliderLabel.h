// The label beside the quality and ratio sliders.
#pragma once

#include "platform/dialog/Dialog.h"

// Reads the position of slider IDC_SLIDER and shows it, as "%d", in static control IDC_VALUE.
void ShowSliderPosition(CDialog& dialog);
