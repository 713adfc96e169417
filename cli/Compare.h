// lumatra-cli compare IMAGE [--csv | --json] [--plot FILE.svg]: OrvoJpegLib's JPEG, the IJG
// library's JPEG, JPP and JPEG 2000 on one picture, each saved and opened as the program does,
// over a sweep of qualities and ratios.
#pragma once

// Runs the compare command on argv[first..argc); returns the process exit code.
int RunCompare(int argc, char** argv, int first);
