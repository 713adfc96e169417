// The parts of lumatra-bench, each measuring one question and adding its figures.
#pragma once

#include <string>
#include <vector>

#include "Figures.h"
#include "tools/Picture24.h"

namespace bench {

struct BenchOptions {
  int runs = 7;
  int j2kRuns = 3;
  int idleRuns = 5;        // rounds of the end-to-end rows run after a pause
  int idlePauseMs = 3000;  // the pause before each of them; 0 leaves them out
  std::vector<int> qualities;
  bool j2k = true;
  bool threads = true;
  bool endToEnd = true;
  bool json = false;
  std::string corpus;
  std::string cli;      // lumatra-cli for the end-to-end rows
  std::string workDir;  // where the end-to-end files lie: on disk, not tmpfs
  std::vector<std::string> images;
};

struct NamedPicture {
  std::string name;
  tools::Picture24 picture;
};

// Every encoder and decoder, own and libjpeg-turbo, interleaved, with warm and fresh output.
void BenchJpeg(CFigures& figures, const NamedPicture& named, int quality, const BenchOptions& options);
// Our JPEG and JPP codecs on 1, 2, 4, ... all CPUs, with libjpeg-turbo (one thread) beside.
void BenchThreads(CFigures& figures, const NamedPicture& named, int quality, const BenchOptions& options);
// lumatra-cli convert against cjpeg and djpeg, as spawned programs on files.
void BenchEndToEnd(CFigures& figures, const NamedPicture& named, const BenchOptions& options);
// The JPEG 2000 path of the image layer against OpenJPEG's tools.
void BenchJpeg2000(CFigures& figures, const NamedPicture& named, int ratio, const BenchOptions& options);

}  // namespace bench
