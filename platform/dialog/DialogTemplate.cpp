#include "platform/dialog/DialogTemplate.h"

#include <map>
#include <mutex>

namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<UINT, const DialogTemplate*>& Registry() {
  static std::map<UINT, const DialogTemplate*> registry;
  return registry;
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate) {
  std::lock_guard lock(RegistryMutex());
  Registry()[dialogTemplate.id] = &dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
  std::lock_guard lock(RegistryMutex());
  const auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}
