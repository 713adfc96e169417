// lumatra-cli: the viewer's documents and Save As, driven from the command line.
#include "cli/CommandLine.h"
#include "image/Jpeg2000.h"
#include "platform/MainGuard.h"
#include "platform/ThreadHeaps.h"

int main(int argc, char** argv) {
  // One conversion or one batch, then the program ends: the memory whole heaps keep costs nothing
  // for long, and the decoding threads no longer wait for one another to grow theirs, which makes
  // the JPEG 2000 decode in bands pay.
  ReserveThreadHeapsWhole();
  SetJpeg2000DecodeInBands(true);
  return RunGuarded("lumatra-cli", RunCommandLine, argc, argv);
}
