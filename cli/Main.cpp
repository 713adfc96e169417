// lumatra-cli: the viewer's documents and Save As, driven from the command line.
#include "cli/CommandLine.h"
#include "platform/MainGuard.h"

int main(int argc, char** argv) { return RunGuarded("lumatra-cli", RunCommandLine, argc, argv); }
