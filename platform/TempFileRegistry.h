// Named temporary files that an interrupt must not leave behind, and the process-wide signal
// settings that file writes rely on.
//
// Where the file system cannot make unnamed files (O_TMPFILE), a save writes a named temporary
// beside its target. Such a name is registered here while it exists: SIGINT, SIGTERM and SIGHUP
// remove every registered file before the signal takes its earlier action (by default, ending
// the process). SIGKILL cannot be caught; only unnamed files are safe against it.
#pragma once

namespace tempfiles {

// Registers a file (or an empty-once-its-files-go folder) to remove on an interrupt; returns its
// slot, or -1 when every slot is taken (the file is then only removed by the writer itself).
// Installs the handlers on first use.
int Register(const char* path) noexcept;
// The writer has renamed or removed the file itself.
void Unregister(int slot) noexcept;

// For the scope of a rewrite in place: SIGINT, SIGTERM and SIGHUP take effect when it ends, so
// that they never leave a file half rewritten (SIGKILL still can).
class DeferInterrupts {
 public:
  DeferInterrupts() noexcept;
  ~DeferInterrupts();
  DeferInterrupts(const DeferInterrupts&) = delete;
  DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};

}  // namespace tempfiles

// Ignores SIGXFSZ unless the process has chosen otherwise, so that writing past the file-size
// limit (ulimit -f) fails with EFBIG, as a full disk fails, instead of killing the process
// mid-save. Both programs call it at start; the file layer calls it before every write.
void IgnoreFileSizeSignal() noexcept;
