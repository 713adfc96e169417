// lumatra-cli: the viewer's documents and Save As, driven from the command line.
#include "cli/CommandLine.h"

int main(int argc, char** argv) { return RunCommandLine(argc, argv); }
