/*
 * Turns the argument vector into a filled CliOptions or one error message, printing nothing
 * itself. ParseCommandLine settles the command word, then runs getopt_long over the rest;
 * TakeOption checks and stores each value by itself, while a Seen record notes which options
 * appeared. As options may come in any order, the rules between them wait for SettleConvert, which
 * runs after the loop and picks a single conversion or a batch. Parsing stops at the first error
 * with options perhaps partly filled, so they mean something only after a true result. getopt
 * keeps its state in globals, so two parses must not overlap.
 */
#include "cli/Options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "image/DocTemplates.h"
#include "image/ImageOperations.h"
#include "platform/PathParts.h"
#include "res/dialogs/SaveRanges.h"

namespace {

// A whole decimal integer within [low, high]; anything else (blanks, signs of a second
// number, overflow) is refused.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  // With nine digits at most, the largest number is 999999999, which fits an int, and strtol
  // cannot overflow. Leading zeros count towards the nine: 000000075 is 75, but one more zero has
  // it refused.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    // strtol alone would skip leading blanks, accept a sign and stop quietly at a stray character,
    // taking 12x as 12.
    if (c < '0' || c > '9') return false;
  }
  const long parsed = std::strtol(text.c_str(), nullptr, 10);
  // value is written only on success, so a refused text leaves the caller's number alone.
  if (parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Takes off one leading dot at most, so .jpg and jpg mean the same to --to and --from.
std::string WithoutDot(const std::string& ext) { return ext.rfind(".", 0) == 0 ? ext.substr(1) : ext; }

// Save As picks its writer by the exact extension: all lower or all upper case.
bool IsSaveExtension(const std::string& ext) { return SaveFormatOfExtension(ext.c_str()) != ImageFormat::unsupported; }

// Open picks its template by the extension in any case.
bool IsOpenExtension(const std::string& ext) {
  for (const DocTemplateEntry& entry : DocTemplates()) {
    // ext comes without its dot, which is put back for the comparison with the template's
    // extension.
    if (ExtensionsMatch("." + ext, GetDocString(entry, filterExt).str())) return true;
  }
  return false;
}

// "K/N" with 1 <= K <= N, "auto" (K and N from a Slurm array) or "auto/N" (K from an indexed Job).
bool ParseShard(const std::string& text, CliOptions& options) {
  const size_t slash = text.find('/');
  // Tested before a slash is required, since plain auto has none.
  if (text == "auto") {
    options.shardSource = CliOptions::ShardSource::slurmArray;
    options.shard = options.shardCount = 0;  // known once the variables are read
    return true;
  }
  if (slash == std::string::npos) return false;
  if (text.substr(0, slash) == "auto") {
    // auto/8 sets the count to 8 and leaves shard at 0, a value no given K can have, until the
    // pod's index is known.
    options.shardSource = CliOptions::ShardSource::indexedJob;
    options.shard = 0;
    return ParseInt(text.substr(slash + 1), 1, 999999999, options.shardCount);
  }
  options.shardSource = CliOptions::ShardSource::given;
  // 2/5 gives shard 2 of 5. 0/5 fails the lower bound and 6/5 the final comparison; 1/2/3 fails
  // because only the first slash splits, leaving 2/3 for ParseInt. Numbers are stored as they are
  // parsed, so a refused 6/5 still leaves both in options.
  return ParseInt(text.substr(0, slash), 1, 999999999, options.shard) &&
         ParseInt(text.substr(slash + 1), 1, 999999999, options.shardCount) && options.shard <= options.shardCount;
}

enum OptionId {
  // Ids of options without a short letter start above every character code, so they cannot collide
  // with a letter such as 't'. GetoptErrorText relies on the same boundary to tell letters from
  // long-only options.
  kLib = 256,
  kQuality,
  kRatio,
  kFrom,
  kShard,
  kThreads,
  kVersion,
  kSkipExisting,
  kReport,
  kDryRun,
  kKeepTree
};

// The last field is what getopt_long returns and, after an error, what it leaves in optopt. An
// option with a short form returns its letter, so -t and --to reach the same case in TakeOption. A
// new option needs a row here, a case there, its text in UsageText and, if it has a letter, a
// place in kShortOptions. The row of nulls must stay last: getopt_long and LongNameOf both stop at
// it.
const struct option kLongOptions[] = {
    {"lib", required_argument, nullptr, kLib},
    {"quality", required_argument, nullptr, kQuality},
    {"ratio", required_argument, nullptr, kRatio},
    {"quiet", no_argument, nullptr, 'q'},
    {"from", required_argument, nullptr, kFrom},
    {"to", required_argument, nullptr, 't'},
    {"out-dir", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"files-from", required_argument, nullptr, 'T'},
    {"shard", required_argument, nullptr, kShard},
    {"threads", required_argument, nullptr, kThreads},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"null", no_argument, nullptr, '0'},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"report", required_argument, nullptr, kReport},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"keep-tree", required_argument, nullptr, kKeepTree},
    {nullptr, 0, nullptr, 0},
};
// Leading ':' reports a missing argument apart from an unknown option; '+' is not used, so
// options may follow the file names.
const char kShortOptions[] = ":qt:o:j:T:h0";

std::string LongNameOf(const option* longOptions, int id) {
  // Searches by the returned value, so a letter works as well as an OptionId: 't' gives "to". An
  // id that is not in the table gives an empty name.
  for (const option* o = longOptions; o->name; ++o) {
    if (o->val == id) return o->name;
  }
  return std::string();
}

// Which options were given, kept apart from their values because a value cannot always tell: a
// default job count and the same count typed by hand would look alike in options. SettleConvert
// decides from these flags.
struct Seen {
  bool to = false, outDir = false, jobs = false, from = false, filesFrom = false, shard = false;
  std::string batchOnly;  // the first option given that only a batch takes
};

// One option's value into options; false with the message when the value is refused.
bool TakeOption(int id, const std::string& value, CliOptions& options, Seen& seen, std::string& error) {
  // Numbers are parsed into n and stored only when accepted. A repeated option overwrites the
  // earlier value, so the last one wins.
  int n = 0;
  switch (id) {
    case kLib:
      if (value == "own") {
        options.jpegLib = JpegLibChoice::own;
      } else if (value == "ijg") {
        options.jpegLib = JpegLibChoice::ijg;
      } else if (value == "auto") {
        options.jpegLib = JpegLibChoice::automatic;
      } else {
        error = "invalid library '" + value + "' for --lib (use own, ijg or auto)";
        return false;
      }
      return true;
    case kQuality:
      if (!ParseInt(value, kMinQuality, kMaxQuality, n)) {
        // The limits tested are constants from SaveRanges.h, but this message and UsageText spell
        // the numbers out, so all three have to change together. The same goes for the ratio
        // below.
        error = "invalid quality '" + value + "' (use an integer from 1 to 100)";
        return false;
      }
      options.quality = n;
      return true;
    case kRatio:
      if (!ParseInt(value, kMinRatio, kMaxRatio, n)) {
        error = "invalid ratio '" + value + "' (use an integer from 1 to 300)";
        return false;
      }
      options.ratio = n;
      return true;
    case kThreads:
      if (!ParseInt(value, 1, 1024, n)) {
        error = "invalid thread count '" + value + "' (use an integer from 1 to 1024)";
        return false;
      }
      options.threads = n;
      return true;
    case 'j':
      if (!ParseInt(value, 1, 1024, n)) {
        error = "invalid job count '" + value + "' (use an integer from 1 to 1024)";
        return false;
      }
      options.jobs = n;
      seen.jobs = true;
      return true;
    case 't':
      // The test and the stored value both drop the dot but keep the letter case, which Save As
      // depends on: .JPG is stored as JPG.
      if (!IsSaveExtension(WithoutDot(value))) {
        error = "invalid output type '" + value +
                "' for --to (use bmp, jpg, jpp, jpc or jp2, all in lower or all in upper case)";
        return false;
      }
      options.toExt = WithoutDot(value);
      seen.to = true;
      return true;
    case kFrom:
      // Unlike --to, any letter case will do here, because the type only has to match a template
      // of Open.
      if (!IsOpenExtension(WithoutDot(value))) {
        error = "invalid input type '" + value + "' for --from (use bmp, jpg, jpp, jpc or jp2)";
        return false;
      }
      options.fromExt = WithoutDot(value);
      seen.from = true;
      return true;
    case 'o':
      if (value.empty()) {
        error = "empty folder name for --out-dir";
        return false;
      }
      options.outDir = value;
      seen.outDir = true;
      return true;
    case 'T':
      if (value.empty()) {
        error = "empty file name for --files-from";
        return false;
      }
      // A LIST of "-" is stored like any other name; ReadFileList is what turns it into standard
      // input.
      options.filesFrom = value;
      seen.filesFrom = true;
      return true;
    case kShard:
      if (!ParseShard(value, options)) {
        error = "invalid shard '" + value + "' (use K/N with K from 1 to N)";
        return false;
      }
      seen.shard = true;
      return true;
    case kReport:
      if (value.empty()) {
        error = "empty file name for --report";
        return false;
      }
      options.report = value;
      // Only the first batch option is remembered, for the message: --dry-run --report F without
      // --out-dir complains about --dry-run. The cases below follow the same pattern.
      if (seen.batchOnly.empty()) seen.batchOnly = "--report";
      return true;
    case kKeepTree:
      if (value.empty()) {
        error = "empty folder name for --keep-tree";
        return false;
      }
      options.keepTree = value;
      if (seen.batchOnly.empty()) seen.batchOnly = "--keep-tree";
      return true;
    case '0':
      // Whether there is a list to apply this to cannot be known yet, as --files-from may still
      // follow; SettleConvert checks it.
      options.listForm = ListForm::nulls;
      if (seen.batchOnly.empty()) seen.batchOnly = "--null";
      return true;
    case kSkipExisting:
      options.skipExisting = true;
      if (seen.batchOnly.empty()) seen.batchOnly = "--skip-existing";
      return true;
    case kDryRun:
      options.dryRun = true;
      if (seen.batchOnly.empty()) seen.batchOnly = "--dry-run";
      return true;
    default:
      return true;
  }
}

// An OUT whose name says no type: standard output, or an existing device or FIFO (after links),
// which --to then gives its type.
bool TakesTypeApart(const std::string& out) {
  // stat follows links, so a link to a FIFO counts as one. A name that does not exist yet makes
  // stat fail and is treated as an ordinary file, whose type comes from its extension.
  struct stat st {};
  return out == "-" || (::stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

// The positional arguments and the options seen, checked against each other.
bool SettleConvert(std::vector<std::string> positional, const Seen& seen, CliOptions& options, std::string& error) {
  // The one case where --to belongs to a single conversion. With --out-dir, or with any number of
  // names other than two, --to means a batch.
  const bool typeApart = !seen.outDir && positional.size() == 2 && TakesTypeApart(positional[1]);
  // Any sign of a batch leads into this branch, even an incomplete one, so that the messages can
  // say what is lacking. For example, --to jpg a.bmp b.jpg comes here because b.jpg names its own
  // type, and is then refused for want of --out-dir.
  if (seen.outDir || seen.filesFrom || seen.shard || !seen.batchOnly.empty() || (seen.to && !typeApart)) {
    // A batch needs both --to and --out-dir. The messages go from the most specific option given
    // to the least: list and shard first, then the first batch-only option, then whichever of the
    // pair is missing.
    if (!seen.to || !seen.outDir) {
      if (seen.filesFrom || seen.shard) {
        error = "--files-from and --shard work with --to and --out-dir only";
      } else if (!seen.batchOnly.empty()) {
        error = seen.batchOnly + " works with --to and --out-dir only";
      } else {
        error = seen.to ? "--to needs --out-dir, or OUT '-'" : "--out-dir needs --to";
      }
      return false;
    }
    // --from describes standard input's picture, and a batch takes no picture from there.
    if (seen.from) {
      error = "--from works with IN '-' only";
      return false;
    }
    if (options.listForm == ListForm::nulls && !seen.filesFrom) {
      error = "--null works with --files-from only";
      return false;
    }
    // A list file is enough without names on the command line. Its contents are not read here, so
    // an empty list still passes.
    if (positional.empty() && !seen.filesFrom) {
      error = "no input files";
      return false;
    }
    for (const std::string& input : positional) {
      if (input == "-") {
        error = "'-' cannot be a batch input (use --files-from - for a list on standard input)";
        return false;
      }
    }
    options.action = CliOptions::Action::convertMany;
    // positional was taken by value so that the names can be moved out; it must not be read after
    // this.
    options.inputs = std::move(positional);
    return true;
  }
  // --jobs alone does not select a batch, so --jobs 4 a.bmp b.jpg gets here and is refused rather
  // than ignored.
  if (seen.jobs) {
    error = "--jobs works with --to and --out-dir only";
    return false;
  }
  if (positional.size() != 2) {
    error = positional.size() < 2 ? "convert needs IN and OUT"
                                  : "too many arguments (for many files use --to and --out-dir)";
    return false;
  }
  options.action = CliOptions::Action::convertOne;
  options.input = positional[0];
  options.output = positional[1];
  if (options.input.empty() || options.output.empty()) {
    error = "empty file name";
    return false;
  }
  // A stream has no extension to pick the reader by, so the type must be given; the next check
  // refuses --from where IN has a name that already tells.
  if (options.input == "-" && !seen.from) {
    error = "IN '-' needs --from EXT, the type read from standard input";
    return false;
  }
  if (options.input != "-" && seen.from) {
    error = "--from works with IN '-' only";
    return false;
  }
  // Only "-" insists on --to. A device or FIFO may go without it, and ConvertOne then saves a BMP.
  // When --to was given, typeApart held, or the batch branch above would have returned.
  if (options.output == "-" && !seen.to) {
    error = "OUT '-' needs --to EXT, the type written to standard output";
    return false;
  }
  return true;
}

}  // namespace

// One string literal with static lifetime, so the caller frees nothing. The ranges and type lists
// in it are written by hand and must follow TakeOption's checks.
const char* UsageText() {
  return "Usage: lumatra-cli convert [OPTION]... IN OUT\n"
         "       lumatra-cli convert [OPTION]... --to EXT --out-dir DIR [--files-from LIST] [IN]...\n"
         "       lumatra-cli compare IMAGE [--plot FILE.svg] [--csv | --json]\n"
         "       lumatra-cli --help | --version\n"
         "\n"
         "convert opens IN as the viewer's Open does (the format by its extension, letter\n"
         "case ignored; JPG when none matches) and writes it out with Save As, whose format\n"
         "is picked by the exact extension of OUT: bmp, jpg, jpp, jpc or jp2, all in lower\n"
         "or all in upper case. A name without an extension gets .bmp. IN '-' reads\n"
         "standard input (with --from), OUT '-' writes standard output (with --to).\n"
         "Message boxes are printed on standard error.\n"
         "\n"
         "compare runs OrvoJpegLib, the IJG library, JPP and JPEG 2000 over one picture at\n"
         "a sweep of qualities and ratios and prints size, PSNR and times.\n"
         "\n"
         "Options of convert:\n"
         "      --lib own|ijg|auto  library for reading and writing JPG files (default: own,\n"
         "                      OrvoJpegLib; auto reads with the IJG library what OrvoJpegLib\n"
         "                      does not decode and writes with OrvoJpegLib)\n"
         "      --quality N     JPEG quality for jpg output, 1 to 100 (default 75)\n"
         "      --ratio N       compression ratio for jpc and jp2 output, 1 to 300 (default 50)\n"
         "  -q, --quiet         leave out the statistics, decoding times and decoder notes;\n"
         "                      failures are still reported\n"
         "      --threads N     codec threads of each conversion (default: LUMATRA_THREADS,\n"
         "                      else every CPU the process may use, within its affinity\n"
         "                      mask and CPU quota, shared out in a batch)\n"
         "      --from EXT      the type of standard input when IN is '-'\n"
         "  -t, --to EXT        the type of standard output when OUT is '-'; with --out-dir,\n"
         "                      convert every IN to this type, named after IN\n"
         "  -o, --out-dir DIR   folder for the outputs of --to (must exist)\n"
         "  -T, --files-from LIST  read the inputs from LIST, one path a line ('-': standard\n"
         "                      input); a line with a NUL byte, a line ending in a carriage\n"
         "                      return and a byte-order mark are refused\n"
         "  -0, --null          the entries of LIST end in NUL bytes (find -print0)\n"
         "      --shard K/N     convert only the K-th of N shards of the inputs: entry i\n"
         "                      (from 0) belongs to shard i mod N + 1\n"
         "      --shard auto    K and N of a Slurm job array's task (SLURM_ARRAY_TASK_ID\n"
         "                      minus SLURM_ARRAY_TASK_MIN, plus 1; SLURM_ARRAY_TASK_COUNT)\n"
         "      --shard auto/N  K of a Kubernetes indexed Job's pod (JOB_COMPLETION_INDEX\n"
         "                      plus 1); without its variables either is a usage error\n"
         "      --skip-existing  leave an output that exists as it is (saves are atomic, so\n"
         "                      it is whole): a rerun resumes where a killed one stopped\n"
         "      --report FILE   one JSON line per input, written as it finishes ('-':\n"
         "                      standard error): input, output, status (converted, skipped\n"
         "                      or failed), reason, bytes, milliseconds, shard\n"
         "      --dry-run       print the inputs that would be converted, one a line (NUL-\n"
         "                      ended with -0), each with its output on standard error,\n"
         "                      and write nothing; with --skip-existing that is the list\n"
         "                      still to do\n"
         "      --keep-tree BASE  write each output at its input's path relative to BASE\n"
         "                      under --out-dir, making folders as needed\n"
         "  -j, --jobs N        conversions run at once with --to (default: one per CPU the\n"
         "                      process may use, within its affinity mask and CPU quota)\n"
         "  -h, --help          show this help and exit\n"
         "      --version       show the version and exit\n"
         "\n"
         "Options of compare:\n"
         "      --csv           print the table as comma-separated values\n"
         "      --json          print the table as JSON\n"
         "      --plot FILE.svg also draw the rate-distortion chart into FILE.svg\n"
         "  -h, --help          show this help and exit\n"
         "\n"
         "A batch prints one line per input on standard output, in input order.\n"
         "\n"
         "Exit status: 0 when every output was written (or, with --skip-existing, was\n"
         "there), 1 when an input could not be converted (missing, unreadable, damaged),\n"
         "3 when an output could not be written (no space, no permission, no folder, an\n"
         "I/O error; in a batch this wins over 1), 2 for a usage error (nothing converted).\n";
}

std::string GetoptErrorText(int id, const char* given, const option* longOptions, const char* shortOptions) {
  // The leading ':' of the short options makes getopt_long return ':' for a missing argument
  // instead of '?'. That happens only at the last element, so given is the option itself.
  if (id == ':') {
    // What the option was called where it was given: "--to" or "-t".
    const bool isLong = given && std::strncmp(given, "--", 2) == 0;
    // optopt is 't' for both -t and --to, so the spelling is chosen by how given begins. The name
    // comes from the table, so an abbreviated --rat is reported as --ratio, and in a cluster such
    // as -qt only -t is named.
    const std::string name =
        isLong ? "--" + LongNameOf(longOptions, ::optopt) : std::string("-") + static_cast<char>(::optopt);
    return "option '" + name + "' requires an argument";
  }
  // optopt: an unknown letter, the option given an argument it takes none, or 0 for an unknown
  // long option (the only case where the element just passed is the one at fault).
  const char* letters = shortOptions[0] == ':' ? shortOptions + 1 : shortOptions;
  // -x leaves 'x' in optopt, which is not among the letters, and is reported here. --quiet=5
  // leaves 'q', which is a known letter, and falls through to the next message.
  if (::optopt > 0 && ::optopt < 256 && !std::strchr(letters, ::optopt)) {
    return std::string("invalid option -- '") + static_cast<char>(::optopt) + "'";
  }
  if (::optopt != 0) return "option '--" + LongNameOf(longOptions, ::optopt) + "' doesn't allow an argument";
  // With optopt at 0, as for --bogus, only the element itself can say what was typed.
  return "unrecognized option '" + std::string(given ? given : "") + "'";
}

bool ParseCommandLine(int argc, char** argv, CliOptions& options, std::string& error) {
  if (argc < 2) {
    error = "missing command";
    return false;
  }
  const std::string command = argv[1];
  // Help and version are also accepted in place of a command, before getopt runs, so anything
  // after them goes unread.
  if (command == "--help" || command == "-h") {
    options.action = CliOptions::Action::help;
    return true;
  }
  if (command == "--version") {
    options.action = CliOptions::Action::version;
    return true;
  }
  // A lone "-" is not an option by convention; it falls through and is reported as an unknown
  // command.
  if (command.rfind("-", 0) == 0 && command.size() > 1) {
    error = "unrecognized option '" + command + "'";
    return false;
  }
  if (command != "convert") {
    error = "unknown command '" + command + "'";
    return false;
  }

  // getopt_long over the command's own arguments, the command standing in for argv[0].
  const int count = argc - 1;
  // args[0] is now "convert", which getopt skips as it would a program name. The elements are
  // reordered in place during parsing, so argv changes too.
  char** args = argv + 1;
  ::opterr = 0;
  ::optind = 0;  // a full restart of GNU getopt, so that a second parse starts afresh
  Seen seen;
  for (;;) {
    int longIndex = -1;
    const int id = ::getopt_long(count, args, kShortOptions, kLongOptions, &longIndex);
    if (id == -1) break;
    // Taken right after the call, while optind still stands just past the element handled. The
    // restart leaves optind at 1 or more by now, so the index is not negative.
    const char* given = args[::optind - 1];
    if (id == '?' || id == ':') {
      error = GetoptErrorText(id, given, kLongOptions, kShortOptions);
      return false;
    }
    // As GNU tools do, --help and --version act at once, whatever follows them.
    if (id == 'h' || id == kVersion) {
      // Errors before it still win: --lib foo --help reports the library, while --help --lib foo
      // shows the help. SettleConvert is not run, so missing file names do not matter.
      options.action = id == 'h' ? CliOptions::Action::help : CliOptions::Action::version;
      return true;
    }
    // Options without an argument leave optarg null, which a std::string cannot be built from, so
    // TakeOption gets an empty string for them.
    if (id == 'q') {
      options.quiet = true;
    } else if (!TakeOption(id, ::optarg ? ::optarg : "", options, seen, error)) {
      return false;
    }
  }
  // GNU getopt has moved the names behind the options, so all from optind on are positional: a.bmp
  // -q b.jpg yields a.bmp and b.jpg, in their original order. A "-" counts as a name, and whatever
  // follows "--" does too.
  return SettleConvert(std::vector<std::string>(args + ::optind, args + count), seen, options, error);
}
