/*
 * Fills in options.shard, counted from 1, and for a job array options.shardCount too, from
 * environment variables. ResolveShard picks the reader by shardSource, and a shard given as K/N
 * passes through untouched. Each reader checks its variables first and writes the options last, so
 * a failure leaves them as they were and only sets error.
 */
#include "cli/Shard.h"

#include <cstdlib>

namespace {

// A variable holding a whole number from 0, or false with the message.
bool ReadCount(const EnvironmentLookup& environment, const char* name, long& value, std::string& error) {
  const char* text = environment(name);
  if (!text) {
    error = std::string(name) + " is not set";
    return false;
  }
  const std::string digits = text;
  // At most nine digits, so the value (up to 999999999) fits even a 32-bit long and strtol cannot
  // overflow. Signs, spaces and an empty value are refused as well.
  bool whole = !digits.empty() && digits.size() <= 9;
  for (const char c : digits) whole = whole && c >= '0' && c <= '9';
  if (!whole) {
    error = std::string(name) + " is '" + digits + "', not a whole number";
    return false;
  }
  value = std::strtol(digits.c_str(), nullptr, 10);
  return true;
}

bool FromSlurmArray(CliOptions& options, const EnvironmentLookup& environment, std::string& error) {
  if (!environment("SLURM_ARRAY_TASK_ID")) {
    error = environment("JOB_COMPLETION_INDEX")
                ? "--shard auto reads a Slurm job array: SLURM_ARRAY_TASK_ID is not set (for an indexed Job use "
                  "--shard auto/N)"
                : "--shard auto reads a Slurm job array: SLURM_ARRAY_TASK_ID is not set (run it as an array "
                  "task, or give --shard K/N)";
    return false;
  }
  long id = 0, low = 0, count = 0, step = 1;
  if (!ReadCount(environment, "SLURM_ARRAY_TASK_ID", id, error) ||
      !ReadCount(environment, "SLURM_ARRAY_TASK_MIN", low, error) ||
      !ReadCount(environment, "SLURM_ARRAY_TASK_COUNT", count, error)) {
    error = "--shard auto: " + error;
    return false;
  }
  // The step may be missing and then stays 1; one that is set but malformed still fails.
  if (environment("SLURM_ARRAY_TASK_STEP") && !ReadCount(environment, "SLURM_ARRAY_TASK_STEP", step, error)) {
    error = "--shard auto: " + error;
    return false;
  }
  // Every task must find its own K in 1..N, and together they must cover 1..N: an array such as
  // 1,3,7 or one cut short would leave shards that no task converts.
  long high = low + (count - 1) * step;
  if (environment("SLURM_ARRAY_TASK_MAX")) {
    if (!ReadCount(environment, "SLURM_ARRAY_TASK_MAX", high, error)) {
      error = "--shard auto: " + error;
      return false;
    }
  }
  // Testing step < 1 first keeps % and / from dividing by zero. With minimum 1, step 1, count 3
  // and maximum 7, the expected end is 1 + 2 * 1 = 3, so the array is refused. Without a maximum
  // the last test cannot fail.
  if (count < 1 || step < 1 || id < low || (id - low) % step != 0 || (id - low) / step >= count ||
      high != low + (count - 1) * step) {
    error = "--shard auto: the job array is not a plain range (task " + std::to_string(id) + " of " +
            std::to_string(count) + " tasks from " + std::to_string(low) + " to " + std::to_string(high) +
            "); use an array such as --array=0-" + std::to_string(count > 0 ? count - 1 : 0) + ", or give --shard K/N";
    return false;
  }
  // With minimum 10, step 5 and count 4, task 20 becomes shard (20 - 10) / 5 + 1 = 3 of 4.
  options.shard = static_cast<int>((id - low) / step + 1);
  options.shardCount = static_cast<int>(count);
  return true;
}

bool FromIndexedJob(CliOptions& options, const EnvironmentLookup& environment, std::string& error) {
  long index = 0;
  if (!environment("JOB_COMPLETION_INDEX")) {
    error = "--shard auto/N reads the index of a Kubernetes indexed Job: JOB_COMPLETION_INDEX is not set";
    return false;
  }
  if (!ReadCount(environment, "JOB_COMPLETION_INDEX", index, error)) {
    error = "--shard auto/N: " + error;
    return false;
  }
  // The index counts from 0, and shardCount must already hold N: with N = 4, indexes 0 to 3 become
  // shards 1 to 4.
  if (index >= options.shardCount) {
    error = "--shard auto/" + std::to_string(options.shardCount) + ": JOB_COMPLETION_INDEX is " +
            std::to_string(index) + ", not below " + std::to_string(options.shardCount) +
            " (the Job's completions and N differ)";
    return false;
  }
  options.shard = static_cast<int>(index + 1);
  return true;
}

}  // namespace

bool ResolveShard(CliOptions& options, const EnvironmentLookup& environment, std::string& error) {
  switch (options.shardSource) {
    case CliOptions::ShardSource::given:
      return true;
    case CliOptions::ShardSource::slurmArray:
      return FromSlurmArray(options, environment, error);
    case CliOptions::ShardSource::indexedJob:
      return FromIndexedJob(options, environment, error);
  }
  return false;
}
