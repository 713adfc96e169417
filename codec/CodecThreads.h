// How many threads OrvoJpegLib's encoders and decoders may use. The output never depends on it:
// every thread count gives the bytes and pixels of one thread.
#pragma once

#include "codec/CodecOptions.h"

namespace orvo {

// The CPUs this process may use: those of its affinity mask, no more than its control group's
// CPU quota grants (see CpuQuota.h); at least 1.
int AvailableCpuCount();
// The process-wide thread count, which objects without a count of their own (CodecOptions) use:
// set by SetCodecThreadCount, else LUMATRA_THREADS (unset or 0: AvailableCpuCount(); 1: one
// thread), read once.
int CodecThreadCount();
// 0 restores the default above; otherwise the count to use from now on. The programs set none (a
// conversion gives its count in its objects' CodecOptions); the tests and the benchmark run
// objects built without options at a count of their choosing with it.
void SetCodecThreadCount(int threads);
// The count LUMATRA_THREADS gives, read once; 0 when it is unset, 0 or not a number.
int EnvironmentCodecThreadCount();
// Starts the workers of the options' pool for their thread count now, outside any timed span (by
// default the process pool's for CodecThreadCount()); the programs call it once their options
// are read.
void StartCodecThreads(const CodecOptions& options = {});

// The fewest MCUs worth a strip of their own: smaller pictures are coded on one thread, since
// waking threads and joining their work would cost more than it saves. Tests lower it to drive
// the threaded paths with small pictures; 0 restores the default.
int CodecMinStripMcus();
void SetCodecMinStripMcus(int mcus);

}  // namespace orvo
