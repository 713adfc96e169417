/*
 * Fills the resource registry behind a once flag, so that repeated calls register nothing twice.
 */
#include <mutex>

#include "res/ResourceParts.h"
#include "res/Resources.h"

namespace res {

void RegisterResources() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so none goes on with a half-filled
  // registry.
  std::call_once(once, [] {
    RegisterStrings();
    RegisterMenus();
    RegisterAccelerators();
    RegisterToolBar();
    RegisterIcons();
  });
}

}  // namespace res
