// The process-wide choice of the library that reads and writes JPG files.
#pragma once

constexpr int JPEGLIB_IJG = 0;   // the IJG library
constexpr int JPEGLIB_ORVO = 1;  // OrvoJpegLib, the system's own codec

// JPEGLIB_ORVO at every start; only the Option dialog's OK changes it. Not saved.
extern int g_nJpegLib;
