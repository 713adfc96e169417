/*
 * Routes numeric commands through a three-level chain of message maps and checks which handler
 * runs. Handlers append their names to one shared list, which each test clears first, so the list
 * shows both the choice and the order of calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/CmdTarget.h"

namespace {

std::vector<std::string> g_calls;

class CBaseTarget : public CCmdTarget {
 public:
  void OnOne() { g_calls.push_back("base one"); }
  void OnTwo() { g_calls.push_back("base two"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
ON_COMMAND(1, OnOne)
ON_COMMAND(2, OnTwo)
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
 public:
  void OnOneAgain() { g_calls.push_back("derived one"); }
  void OnThree() { g_calls.push_back("derived three"); }
  DECLARE_MESSAGE_MAP()
};

// Id 1 is mapped again here and hides the base entry; id 2 is absent, so it is found in the base
// table.
BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
ON_COMMAND(1, OnOneAgain)
ON_COMMAND(3, OnThree)
ON_COMMAND(4, OnTwo)  // an inherited handler entered under another id
END_MESSAGE_MAP()

class CEmptyTarget : public CDerivedTarget {
  DECLARE_MESSAGE_MAP()
};

// An empty map still has to link to its base, or ids 1 to 4 would stop here.
BEGIN_MESSAGE_MAP(CEmptyTarget, CDerivedTarget)
END_MESSAGE_MAP()

TEST(CommandMap, MostDerivedEntryWinsAndBaseTablesAreSearchedAfter) {
  g_calls.clear();
  CEmptyTarget target;
  CCmdTarget& routed = target;
  EXPECT_TRUE(routed.OnCmdMsg(1));
  EXPECT_TRUE(routed.OnCmdMsg(2));
  EXPECT_TRUE(routed.OnCmdMsg(3));
  EXPECT_TRUE(routed.OnCmdMsg(4));
  EXPECT_FALSE(routed.OnCmdMsg(5));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"derived one", "base two", "derived three", "base two"}));
  EXPECT_TRUE(routed.HasCommandHandler(3));
  EXPECT_FALSE(routed.HasCommandHandler(0));
}

TEST(CommandMap, BaseObjectDoesNotSeeDerivedEntries) {
  g_calls.clear();
  CBaseTarget target;
  EXPECT_TRUE(target.OnCmdMsg(1));
  EXPECT_FALSE(target.OnCmdMsg(3));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"base one"}));
  CCmdTarget plain;
  EXPECT_FALSE(plain.OnCmdMsg(1));
}

}  // namespace
