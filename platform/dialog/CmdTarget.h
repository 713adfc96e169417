// Command routing in the manner of the class library: a class lists the command ids it handles in
// a table (its message map), and OnCmdMsg finds the handler for an id, walking up to the base
// class's table when the class's own has none.
//
//   // in the class:     DECLARE_MESSAGE_MAP()
//   // in the .cpp file:
//   BEGIN_MESSAGE_MAP(CImageDoc, CDocument)
//     ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
//   END_MESSAGE_MAP()
#pragma once

#include <cstddef>

#include "platform/Types.h"
#include "platform/dialog/CommandIds.h"

class CCmdTarget;

// One row of a message map: a command id and the member function that handles it.
struct CommandMapEntry {
  UINT nID;
  void (*pfnHandler)(CCmdTarget& target);  // null ends the table
};

struct CommandMap {
  const CommandMap* pBaseMap;  // the base class's table, null for CCmdTarget
  const CommandMapEntry* pEntries;
};

class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the handler of command nID; FALSE when this object has none.
  virtual BOOL OnCmdMsg(UINT nID);
  // Whether OnCmdMsg would find a handler (frames enable menu items and buttons by it).
  virtual BOOL HasCommandHandler(UINT nID) const;

  // The table of this object's most derived class.
  virtual const CommandMap* GetCommandMap() const { return GetThisCommandMap(); }
  static const CommandMap* GetThisCommandMap();

 protected:
  // The handler for nID in this object's tables, most derived first; null when there is none.
  const CommandMapEntry* FindCommandEntry(UINT nID) const;
};

namespace cmdtarget_detail {
template <class T>
struct MemberOf;
template <class C>
struct MemberOf<void (C::*)()> {
  using type = C;
};
// Calls a parameterless member function on the object the command was routed to.
template <auto Handler>
void Invoke(CCmdTarget& target) {
  using Class = typename MemberOf<decltype(Handler)>::type;
  (static_cast<Class&>(target).*Handler)();
}
}  // namespace cmdtarget_detail

#define DECLARE_MESSAGE_MAP()                                                      \
 public:                                                                           \
  static const CommandMap* GetThisCommandMap();                                    \
  const CommandMap* GetCommandMap() const override { return GetThisCommandMap(); } \
                                                                                   \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)      \
  const CommandMap* theClass::GetThisCommandMap() { \
    using ThisClass [[maybe_unused]] = theClass;    \
    using TheBaseClass = baseClass;                 \
    static const CommandMapEntry entries[] = {
#define ON_COMMAND(id, memberFxn) {static_cast<UINT>(id), &cmdtarget_detail::Invoke<&ThisClass::memberFxn>},

#define END_MESSAGE_MAP()                                                  \
  { 0, nullptr }                                                           \
  }                                                                        \
  ;                                                                        \
  static const CommandMap map{TheBaseClass::GetThisCommandMap(), entries}; \
  return &map;                                                             \
  }
