// The long work of a command: an open's reading and decoding, a save's encoding and writing.
// The viewer runs it beside its window (see platform/qt/OffUiThread.h); without a runner
// installed, as in lumatra-cli, it runs in place.
#pragma once

#include <functional>

using LongWorkRunner = void (*)(const std::function<void()>& work);

// Installs the runner (nullptr: none); returns the one installed before.
LongWorkRunner InstallLongWorkRunner(LongWorkRunner runner);
// Runs `work` through the installed runner and returns once it has ended.
void RunLongWork(const std::function<void()>& work);
