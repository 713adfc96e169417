// Makes the calling process (and whatever it starts) live as on a file system without unnamed
// files (FUSE, older NFS): open and openat with O_TMPFILE fail with EOPNOTSUPP. For a forked
// test child only: it cannot be undone.
#pragma once

namespace nounnamed {

// False when the kernel takes no such filter (then the child should give up).
bool Refuse();

}  // namespace nounnamed
