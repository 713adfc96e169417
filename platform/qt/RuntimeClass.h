// Dynamic creation by the framework: a class record with a create function, so that a document
// template can make documents, frames and views of the classes it was given.
#pragma once

#include "platform/dialog/CmdTarget.h"

struct CRuntimeClass {
  const char* m_lpszClassName;
  CCmdTarget* (*m_pfnCreateObject)();
  CCmdTarget* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

template <class T>
const CRuntimeClass* RuntimeClassOf(const char* name) {
  static const CRuntimeClass record{name, []() -> CCmdTarget* { return new T; }};
  return &record;
}

#define RUNTIME_CLASS(theClass) (RuntimeClassOf<theClass>(#theClass))
