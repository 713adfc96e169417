// Long work off the user-interface thread. The work of an open or a save runs on a worker while
// the user-interface thread waits, painting: what a window closed over the program uncovers is
// drawn again at once, and the window system never sees a program that does not answer. The
// waiting thread takes no user input, so nothing can be clicked or typed into meanwhile (what
// the user types waits, as before), and every box and dialog the work shows is shown by the
// user-interface thread itself, in the order the work asks for them.
#pragma once

#include <functional>

// Runs `work` on a worker and returns once it has ended (an exception it throws comes out
// here). Runs it in place without an application, off the user-interface thread, or inside
// other work run this way.
void RunOffUiThread(const std::function<void()>& work);

// Whether work runs off the user-interface thread now (for tests).
bool IsWorkOffUiThread();
