// The CPU quota of a control group as the programs read it, on fake /proc and /sys trees: the
// unified hierarchy's cpu.max and the version 1 cpu controller, nested groups, a container that
// sees only its own group.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "codec/CpuQuota.h"
#include "common/TestPaths.h"

using namespace orvo;

namespace {

namespace fs = std::filesystem;

// One fake machine, described by the files it shows, and the limit that must be read from it.
struct QuotaCase {
  const char* name;
  // Each line is hierarchy:controllers:path. An empty controller list, as in 0::/, marks the
  // unified hierarchy, and version 1 lines name their controllers.
  std::string groups;                        // /proc/self/cgroup
  // Keys are paths relative to that folder and may pass through group folders, which the test
  // creates. The comma in cpu,cpuacct belongs to one folder's name.
  std::map<std::string, std::string> files;  // under /sys/fs/cgroup
  // Quota divided by period, rounded up: 125000 / 50000 is 2.5, so 3. Along a nested path the
  // smallest counts: 8, 2 and max give 2. Zero means no limit.
  int cpus;
};

TEST(CpuQuota, TheSmallestQuotaAlongTheGroupsPathInWholeCpus) {
  const QuotaCase cases[] = {
      {"a pod's container, its group the namespace's root", "0::/\n", {{"cpu.max", "200000 100000\n"}}, 2},
      {"no quota", "0::/\n", {{"cpu.max", "max 100000\n"}}, 0},
      {"no controller files at all", "0::/user.slice/session-1.scope\n", {}, 0},
      {"a part of a CPU is one", "0::/\n", {{"cpu.max", "50000 100000\n"}}, 1},
      {"two and a half are three", "0::/\n", {{"cpu.max", "125000 50000\n"}}, 3},
      {"the pod's quota binds the container without one",
       "0::/kubepods/pod1/c1\n",
       {{"kubepods/cpu.max", "800000 100000\n"},
        {"kubepods/pod1/cpu.max", "200000 100000\n"},
        {"kubepods/pod1/c1/cpu.max", "max 100000\n"}},
       2},
      {"the container's own, smaller than its pod's",
       "0::/kubepods/pod1/c1\n",
       {{"kubepods/pod1/cpu.max", "400000 100000\n"}, {"kubepods/pod1/c1/cpu.max", "300000 100000\n"}},
       3},
      {"the host's path, missing inside the container",
       "0::/system.slice/docker-1.scope\n",
       {{"cpu.max", "200000 100000\n"}},
       2},
      {"a malformed file is no quota", "0::/\n", {{"cpu.max", "lots 100000\n"}}, 0},
      {"version 1, cpu and cpuacct mounted together",
       "12:memory:/x\n4:cpu,cpuacct:/docker/1\n",
       {{"cpu,cpuacct/docker/1/cpu.cfs_quota_us", "300000\n"}, {"cpu,cpuacct/docker/1/cpu.cfs_period_us", "100000\n"}},
       3},
      {"version 1, no quota (-1)",
       "4:cpu:/\n",
       {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       0},
      {"version 1, cpuacct alone is not the cpu controller",
       "3:cpuacct:/\n",
       {{"cpu/cpu.cfs_quota_us", "100000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       0},
  };
  for (const QuotaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = testpaths::ScratchDir() + "/root";
    // Files left by one case would otherwise remain under this root and could add a quota to the
    // next.
    fs::remove_all(root);
    fs::create_directories(root + "/proc/self");
    testpaths::WriteFile(root + "/proc/self/cgroup", c.groups);
    // With no files listed, this loop never runs and the tree has no sys folder at all, which must
    // also read as no limit.
    for (const auto& [path, text] : c.files) {
      const fs::path file = root + "/sys/fs/cgroup/" + path;
      fs::create_directories(file.parent_path());
      testpaths::WriteFile(file.string(), text);
    }
    EXPECT_EQ(CgroupCpuLimit(root), c.cpus);
  }
  // A root that does not exist gives 0 as well, the same answer as no quota.
  EXPECT_EQ(CgroupCpuLimit(testpaths::ScratchDir() + "/nowhere"), 0);
}

}  // namespace
