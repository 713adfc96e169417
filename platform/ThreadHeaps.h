// The C library's heaps for worker threads, made usable whole when they are made.
//
// Each thread that allocates gets a heap (an arena) of its own, which the C library grows a few
// pages at a time as the thread asks for more, each growth one mprotect call. mprotect takes the
// process's address-space lock for writing, so threads that allocate as they go wait for one
// another on it: fifteen JPEG 2000 decoders working at once (OpenJPEG allocates per code block)
// took 0.66-0.74 s for a 48 MP picture this way, and 0.26-0.27 s with whole heaps. The price is
// memory that a heap keeps once it was touched, up to a heap's 64 MB, so a short-lived program
// asks for it and a long-lived one does not.
#pragma once

// Asks for whole heaps (M_TOP_PAD of a heap's size) from here on. Call before the threads start.
void ReserveThreadHeapsWhole() noexcept;
