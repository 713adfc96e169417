// lumatra-cli's commands, dispatched from its arguments: everything the program does but main.
#pragma once

// Returns the process exit status: 0 done, 1 a conversion failed, 2 a usage error.
int RunCommandLine(int argc, char** argv);
