// lumatra-cli compare IMAGE [--plot FILE.svg]: OrvoJpegLib's JPEG, the IJG library's JPEG, JPP
// and JPEG 2000 on one picture over a sweep of qualities and ratios.
#pragma once

// Runs the compare command on argv[first..argc); returns the process exit code.
int RunCompare(int argc, char** argv, int first);
