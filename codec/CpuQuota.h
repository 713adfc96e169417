// The CPU time a control group grants, as a number of CPUs: a container's CPU limit (a
// Kubernetes resources.limits.cpu, docker --cpus, systemd CPUQuota=) is such a quota, not a CPU
// set, so the affinity mask alone would start a thread for every CPU of the node.
#pragma once

#include <string>

namespace orvo {

// The quota of the process's control group and its ancestors, the smallest of them, rounded up
// to whole CPUs: cpu.max ("QUOTA PERIOD" or "max PERIOD") in the unified hierarchy, or
// cpu.cfs_quota_us over cpu.cfs_period_us in the version 1 cpu controller. 0 when no group
// sets one or none can be read. Every path is read below root ("" for the real /proc/self/cgroup
// and /sys/fs/cgroup; tests give a folder that stands for /).
int CgroupCpuLimit(const std::string& root);

}  // namespace orvo
