// The settings of one encoder or decoder object: which implementation codes, on how many threads
// and from which pool. An object built without them takes the process's: the default path, the
// process-wide thread count when it codes, the process pool. No setting changes a byte or pixel.
#pragma once

#include "codec/CodecPath.h"

namespace orvo {

class CThreadPool;

struct CodecOptions {
  CodecPath path = DefaultCodecPath();
  // 0: CodecThreadCount() when the object codes (SetCodecThreadCount, else LUMATRA_THREADS, else
  // the CPUs the process may use); otherwise at most this many threads, 1 for one.
  int threads = 0;
  // Null: CThreadPool::Process(). A pool of its own keeps one object's work off the others'
  // workers; it must outlive every Encode or Decode that runs on it.
  CThreadPool* pool = nullptr;

  // The count and pool to code with now, the defaults resolved.
  int Threads() const;
  CThreadPool& Pool() const;
};

}  // namespace orvo
