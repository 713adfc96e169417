/*
 * Works out what a batch will do before it does anything: which inputs belong to this shard, where
 * each output goes and how the CPUs are divided. PlanBatch fills the entries, ShareCpus sizes the
 * work from them, and ListBatch prints both for a dry run. Names are worked out from the text of
 * the paths; the disk is asked only for the current folder and for outputs that already exist.
 */
#include "cli/BatchPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "cli/BatchReport.h"
#include "cli/ExitStatus.h"
#include "cli/FileList.h"
#include "cli/Threads.h"
#include "codec/CodecThreads.h"
#include "platform/PathParts.h"

namespace {

namespace fs = std::filesystem;

// The path as an absolute one with "." and ".." taken out, by its text alone: the files need not
// exist, and links are not followed, so that a relative name keeps the shape it was given.
fs::path Absolute(const std::string& path) {
  fs::path full(path);
  if (full.is_relative()) {
    std::error_code error;
    full = fs::current_path(error) / full;
  }
  // With the current folder /w, "a/./b/../c" becomes /w/a/c.
  return full.lexically_normal();
}

}  // namespace

// Without a base, every output lies directly in outDir. With the base "in", the input "in/a/x.png"
// is "a/x.png" relative to it, so its output goes into the folder a below outDir. An empty result
// means that the input does not lie in the base. outDir must not be empty, as its last character
// is read.
std::string BatchOutputName(const std::string& input, const std::string& outDir, const std::string& ext,
                            const std::string& keepTreeBase) {
  std::string folder = outDir;
  if (folder.back() != '/') folder += '/';
  if (keepTreeBase.empty()) {
    return folder + StemOf(input) + "." + ext;
  }
  const fs::path relative = Absolute(input).lexically_relative(Absolute(keepTreeBase));
  // With the base /w/in, /w/other/x.png becomes ../other/x.png, and the leading ".." shows that it
  // lies outside. "." is the base itself, and a path ending in a slash names no file.
  if (relative.empty() || *relative.begin() == ".." || *relative.begin() == "." || !relative.has_filename()) {
    return std::string();
  }
  const std::string within = relative.parent_path().string();
  return folder + (within.empty() ? std::string() : within + "/") + StemOf(relative.filename().string()) + "." + ext;
}

// Entries are added only after every name has passed, so on an error the caller's vector is as it
// was.
int PlanBatch(const CliOptions& options, std::vector<BatchEntry>& entries) {
  std::vector<std::string> inputs = options.inputs;
  if (!options.filesFrom.empty()) {
    std::string error;
    const std::string list = options.filesFrom == "-" ? "standard input" : "'" + options.filesFrom + "'";
    switch (ReadFileList(options.filesFrom, options.listForm, inputs, error)) {
      case ListRead::ok:
        break;
      case ListRead::unreadable:
        std::fprintf(stderr, "lumatra-cli: cannot read the list %s: %s\n", list.c_str(), error.c_str());
        return kExitInputFailed;
      case ListRead::malformed:
        std::fprintf(stderr, "lumatra-cli: the list %s: %s; nothing converted\n", list.c_str(), error.c_str());
        return kExitUsage;
    }
  }

  // Names are checked over the whole list, so that every shard refuses the same collision.
  std::vector<std::string> outputNames;
  outputNames.reserve(inputs.size());
  std::map<std::string, std::string> outputs;  // output -> the input that makes it
  for (const std::string& input : inputs) {
    std::string output = BatchOutputName(input, options.outDir, options.toExt, options.keepTree);
    if (output.empty()) {
      std::fprintf(stderr, "lumatra-cli: '%s' does not lie in the --keep-tree folder '%s'\n", input.c_str(),
                   options.keepTree.c_str());
      return kExitUsage;
    }
    // emplace leaves an existing key alone, so it->second is the earlier input that claimed this
    // output. Outputs are compared as text.
    if (const auto [it, inserted] = outputs.emplace(output, input); !inserted) {
      std::fprintf(stderr, "lumatra-cli: '%s' and '%s' would both be written to '%s'\n", it->second.c_str(),
                   input.c_str(), output.c_str());
      return kExitUsage;
    }
    outputNames.push_back(std::move(output));
  }
  for (const size_t at : ShardPositions(inputs.size(), options.shard, options.shardCount)) {
    BatchEntry entry;
    entry.input = inputs[at];
    entry.output = std::move(outputNames[at]);
    struct stat state {};
    // Only a regular file, or a link to one, counts as existing. Without skipExisting this is
    // false for every entry.
    entry.outputExists = options.skipExisting && ::stat(entry.output.c_str(), &state) == 0 && S_ISREG(state.st_mode);
    entries.push_back(std::move(entry));
  }
  return kExitDone;
}

// With 8 CPUs, no --jobs and 3 files to convert, 3 run at once and ThreadsPerJob divides the 8
// CPUs among them. When every output exists the count is raised from 0 to 1, so the division is
// never by none. A given --threads is taken as it is, even if the total exceeds the CPUs.
BatchShares ShareCpus(const CliOptions& options, const std::vector<BatchEntry>& entries) {
  BatchShares shares;
  shares.cpus = orvo::AvailableCpuCount();
  const size_t toConvert = static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(), [](const BatchEntry& e) { return !e.outputExists; }));
  const size_t wanted = options.jobs > 0 ? static_cast<size_t>(options.jobs) : static_cast<size_t>(shares.cpus);
  shares.parallel = std::max<size_t>(1, std::min(wanted, toConvert));
  shares.threads =
      options.threads > 0 ? options.threads : ThreadsPerJob(shares.cpus, static_cast<int>(shares.parallel));
  return shares;
}

// Only the input names go to standard output, so that another program can read them as a list;
// everything else goes to standard error.
int ListBatch(const CliOptions& options, const std::vector<BatchEntry>& entries, const BatchShares& shares) {
  const char separator = options.listForm == ListForm::nulls ? '\0' : '\n';
  for (const BatchEntry& entry : entries) {
    // A name with a line break would read as two entries. The whole list is checked first, so a
    // refused one prints no names.
    if (separator == '\n' && entry.input.find('\n') != std::string::npos) {
      std::fprintf(stderr, "lumatra-cli: '%s' holds a line break: list it with --null\n", entry.input.c_str());
      return kExitUsage;
    }
  }
  BatchReport report;
  if (std::string error; !options.report.empty() && !report.Open(options.report, error)) {
    std::fprintf(stderr, "lumatra-cli: cannot write the report '%s': %s\n", options.report.c_str(), error.c_str());
    return kExitOutputFailed;
  }
  size_t existing = 0;
  for (const BatchEntry& entry : entries) {
    ReportRecord record;
    record.input = entry.input;
    record.output = entry.output;
    record.shard = options.shard;
    record.shardCount = options.shardCount;
    if (entry.outputExists) {
      ++existing;
      record.status = "skipped";
      record.reason = "the output exists";
      struct stat state {};
      if (::stat(entry.output.c_str(), &state) == 0) record.bytes = state.st_size;
    } else {
      record.status = "planned";
      std::fwrite(entry.input.data(), 1, entry.input.size(), stdout);
      std::fputc(separator, stdout);
      // For the reader, beside the list: where each would go.
      if (!options.quiet) std::fprintf(stderr, "%s -> %s\n", entry.input.c_str(), entry.output.c_str());
    }
    // The result is not looked at here; WriteError decides the status at the end.
    report.Write(record);
  }
  // Flushed before ferror is asked, since a full disk may show only when the buffer is written
  // out.
  std::fflush(stdout);
  if (!options.quiet) {
    std::string text = "dry run: " + std::to_string(entries.size() - existing) + " of " +
                       std::to_string(entries.size()) + " files to convert";
    if (existing) text += " (" + std::to_string(existing) + " outputs exist)";
    if (options.shardCount > 1) {
      text += " in shard " + std::to_string(options.shard) + " of " + std::to_string(options.shardCount);
    }
    // Ends up as, for example, "dry run: 3 of 5 files to convert (2 outputs exist), 3 at once with
    // 2 codec threads each (8 CPUs)".
    text += ", " + std::to_string(shares.parallel) + " at once with " + std::to_string(shares.threads) +
            (shares.threads == 1 ? " codec thread" : " codec threads") + " each (" + std::to_string(shares.cpus) +
            (shares.cpus == 1 ? " CPU)" : " CPUs)");
    std::fprintf(stderr, "lumatra-cli: %s\n", text.c_str());
  }
  if (std::ferror(stdout) || !report.WriteError().empty()) return kExitOutputFailed;
  return kExitDone;
}
