#include "codec/CpuQuota.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace orvo {

namespace {

// Whole CPUs for a quota of `quota` microseconds in every `period`: 1.5 CPUs is 2 threads, which
// the quota then shares out, rather than 1 that leaves half of it unused.
int CpusOf(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long cpus = (quota + period - 1) / period;
  return cpus > 1024 ? 1024 : static_cast<int>(cpus);
}

// The limit of one group's folder (0: none there).
int LimitAt(const std::string& folder, bool unified) {
  if (unified) {
    std::ifstream file(folder + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (!(file >> quota >> period) || quota == "max") return 0;
    try {
      return CpusOf(std::stoll(quota), period);
    } catch (...) {
      return 0;
    }
  }
  std::ifstream quotaFile(folder + "/cpu.cfs_quota_us"), periodFile(folder + "/cpu.cfs_period_us");
  long long quota = 0, period = 0;
  if (!(quotaFile >> quota) || !(periodFile >> period)) return 0;
  return CpusOf(quota, period);  // a quota of -1 is none
}

// The smallest limit from the group at path up to the hierarchy's root, where mount holds it. A
// container often sees its own group as the root, under a path of the host's that does not exist
// there: folders that are missing are passed over.
int LimitAlong(const std::string& mount, std::string path, bool unified) {
  int limit = 0;
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const int here = LimitAt(mount + (path == "/" ? std::string() : path), unified);
    if (here > 0 && (limit == 0 || here < limit)) limit = here;
    if (path.empty() || path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return limit;
}

bool NamesCpuController(const std::string& controllers) {
  std::istringstream list(controllers);
  for (std::string name; std::getline(list, name, ',');) {
    if (name == "cpu") return true;
  }
  return false;
}

}  // namespace

int CgroupCpuLimit(const std::string& root) {
  std::ifstream groups(root + "/proc/self/cgroup");
  int limit = 0;
  const auto take = [&limit](int found) {
    if (found > 0 && (limit == 0 || found < limit)) limit = found;
  };
  // Lines "ID:CONTROLLERS:PATH"; the unified hierarchy's is "0::PATH".
  for (std::string line; std::getline(groups, line);) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      take(LimitAlong(root + "/sys/fs/cgroup", path, true));
    } else if (NamesCpuController(controllers)) {
      for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        take(LimitAlong(root + mount, path, false));
      }
    }
  }
  return limit;
}

}  // namespace orvo
