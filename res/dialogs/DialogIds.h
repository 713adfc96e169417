// Resource numbers of the settings dialogs and of their controls.
#pragma once

#define IDD_RATIO 143
#define IDD_QUALITY 144
#define IDD_OPTION 149

#define IDC_SLIDER 1000
#define IDC_VALUE 1003
#define IDC_RADIO_IJG 1005
#define IDC_RADIO_ORVO 1006
