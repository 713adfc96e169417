/*
 * Installs a seccomp filter that inspects each system call's number and flags and turns away opens
 * asking for an unnamed file. Calls made under another architecture's numbering are allowed
 * unchecked, since their numbers mean other calls.
 */
#include "common/NoUnnamedFiles.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>

namespace nounnamed {

bool Refuse() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  // O_TMPFILE includes O_DIRECTORY; its own bit tells it from a plain O_DIRECTORY open.
  constexpr unsigned kTmpFileBit = O_TMPFILE & ~O_DIRECTORY;
  // Offset of the low 32 bits of argument n on these little-endian processors: flags are argument
  // 2 of openat but 1 of open.
  const auto arg = [](int n) { return static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * n); };
#if defined(SYS_open)
  constexpr unsigned kOpen = SYS_open;
#else
  constexpr unsigned kOpen = ~0u;  // no such call
#endif
  constexpr unsigned kAllow = SECCOMP_RET_ALLOW;
  constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
  // Jump counts are relative to the next instruction: from 1, a miss skips 7 and lands on 9.
  // Inserting a line means recounting them.
  sock_filter program[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 7),
      /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2),
      /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg(2)),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
      /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpen, 0, 2),
      /* 7 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg(1)),
      /* 8 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 1, 0),
      /* 9 */ BPF_STMT(BPF_RET | BPF_K, kAllow),
      /* 10 */ BPF_STMT(BPF_RET | BPF_K, kRefuse),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Without no_new_privs, an unprivileged process may not install a filter.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace nounnamed
