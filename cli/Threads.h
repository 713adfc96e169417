// The threads one conversion may use: OrvoJpegLib's codec threads and OpenJPEG's workers,
// given the same count so that a JPEG 2000 job takes no more CPUs than a JPEG one.
#pragma once

// Sets both counts to threads (at least 1).
void UseThreads(int threads);
// Without --threads: OpenJPEG follows the codec's count (LUMATRA_THREADS, else every CPU the
// process may use) unless OPJ_NUM_THREADS already says otherwise.
void UseDefaultThreads();
// The codec threads of each job of a batch without --threads: LUMATRA_THREADS when it is set,
// else the CPUs shared between the jobs instead of multiplied.
int ThreadsPerJob(int cpus, int jobs);
