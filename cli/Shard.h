// --shard auto: the shard of this task, read from the variables a cluster's engine sets, so that
// a copy that misses them stops instead of converting shard 1 and reporting success.
#pragma once

#include <functional>
#include <string>

#include "cli/Options.h"

// A variable's value, or null when it is not set (std::getenv in the program).
using EnvironmentLookup = std::function<const char*(const char*)>;

// For --shard auto, K and N from a Slurm job array: K = (SLURM_ARRAY_TASK_ID -
// SLURM_ARRAY_TASK_MIN) / SLURM_ARRAY_TASK_STEP + 1 and N = SLURM_ARRAY_TASK_COUNT; for
// --shard auto/N, K = JOB_COMPLETION_INDEX + 1 (a Kubernetes indexed Job). False with the message
// when a variable is missing or malformed, or the array is no plain range of N tasks. Nothing to
// do for a shard given as K/N.
bool ResolveShard(CliOptions& options, const EnvironmentLookup& environment, std::string& error);
