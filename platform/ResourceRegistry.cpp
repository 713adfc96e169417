/*
 * Keeps resources in one map per kind, keyed by id, behind a single mutex. Registrations and
 * lookups share two templates that take the map as a member pointer. Lookups return pointers that
 * are used after the lock is released; they stay valid because entries are never erased or
 * overwritten and std::map does not move its nodes.
 */
#include "platform/ResourceRegistry.h"

#include <map>
#include <mutex>
#include <utility>

namespace resource {

namespace {

// Filled once at start, read from any thread afterwards.
struct Registry {
  std::mutex mutex;
  std::map<UINT, std::string> strings;
  std::map<UINT, std::vector<MenuItem>> menus;
  std::map<UINT, std::vector<Accelerator>> accelerators;
  std::map<UINT, ToolBarData> toolBars;
  std::map<UINT, IconPainter> icons;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// emplace leaves an existing entry alone, so the first registration of an id wins and a later one
// is dropped.
template <class Map, class Value>
void Add(Map Registry::*table, UINT id, Value&& value) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  (registry.*table).emplace(id, std::forward<Value>(value));
}

template <class Map>
const typename Map::mapped_type* Find(Map Registry::*table, UINT id) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto it = (registry.*table).find(id);
  return it == (registry.*table).end() ? nullptr : &it->second;
}

}  // namespace

void AddString(UINT id, const char* text) { Add(&Registry::strings, id, std::string(text ? text : "")); }

const char* String(UINT id) {
  const std::string* text = Find(&Registry::strings, id);
  return text ? text->c_str() : nullptr;
}

// Skips index line breaks to reach the field: for "a\nb\nc" and index 1, start becomes 2 and the
// result is "b". An unknown id, a negative index or too few fields give an empty string.
std::string StringField(UINT id, int index) {
  const char* text = String(id);
  if (!text || index < 0) return std::string();
  const std::string whole = text;
  std::size_t start = 0;
  for (int field = 0; field < index; ++field) {
    const std::size_t lineBreak = whole.find('\n', start);
    if (lineBreak == std::string::npos) return std::string();
    start = lineBreak + 1;
  }
  // In the last field find returns npos, and npos - start is still at least the length left, so
  // substr takes the rest.
  return whole.substr(start, whole.find('\n', start) - start);
}

void AddMenu(UINT id, std::vector<MenuItem> menuBar) { Add(&Registry::menus, id, std::move(menuBar)); }

const std::vector<MenuItem>* Menu(UINT id) { return Find(&Registry::menus, id); }

void AddAcceleratorTable(UINT id, std::vector<Accelerator> table) {
  Add(&Registry::accelerators, id, std::move(table));
}

const std::vector<Accelerator>* AcceleratorTable(UINT id) { return Find(&Registry::accelerators, id); }

void AddToolBar(UINT id, ToolBarData toolBar) { Add(&Registry::toolBars, id, std::move(toolBar)); }

const ToolBarData* ToolBar(UINT id) { return Find(&Registry::toolBars, id); }

void AddIcon(UINT id, IconPainter painter) {
  if (painter) Add(&Registry::icons, id, painter);
}

std::vector<std::uint32_t> Icon(UINT id, int size) {
  const IconPainter* painter = Find(&Registry::icons, id);
  if (!painter || size <= 0) return {};
  // The painter runs after Find has released the mutex, so it can look up other resources without
  // deadlock.
  return (*painter)(id, size);
}

}  // namespace resource
