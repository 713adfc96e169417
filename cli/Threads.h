// The threads one conversion may use: OrvoJpegLib's codec threads and OpenJPEG's workers,
// given the same count so that a JPEG 2000 job takes no more CPUs than a JPEG one.
#pragma once

// Starts the codec's workers for threads (at least 1) and returns the count, which the conversion
// requests carry as the codec's and as OpenJPEG's; the process-wide count stays as it was.
int UseThreads(int threads);
// Without --threads: the codec's own count (LUMATRA_THREADS, else every CPU the process may use);
// OpenJPEG's count returned is the same, or 0 (its own default) where OPJ_NUM_THREADS says
// otherwise.
int UseDefaultThreads();
// The codec threads of each job of a batch without --threads: LUMATRA_THREADS when it is set,
// else the CPUs shared between the jobs instead of multiplied.
int ThreadsPerJob(int cpus, int jobs);
