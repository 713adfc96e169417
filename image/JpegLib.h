// The process-wide choice of the library that reads and writes JPG files, and the Option
// command that changes it.
#pragma once

constexpr int JPEGLIB_IJG = 0;   // the IJG library
constexpr int JPEGLIB_ORVO = 1;  // OrvoJpegLib, the system's own codec

// JPEGLIB_ORVO at every start; only the Option dialog's OK changes it. Not saved.
extern int g_nJpegLib;

// The Option command: shows the dialog with the current g_nJpegLib checked and takes the
// choice into g_nJpegLib only when the user presses OK.
void RunOptionCommand();
