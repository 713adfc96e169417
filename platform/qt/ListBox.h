// A dialog with list boxes keeps their items and selections itself; the host shows them and
// reports the user's choice back through this interface.
#pragma once

#include <string>
#include <vector>

class IListBoxOwner {
 public:
  virtual ~IListBoxOwner() = default;
  virtual std::vector<std::string> ListItems(int nID) const = 0;
  virtual int GetCurSel(int nID) const = 0;
  virtual void SetCurSel(int nID, int nIndex) = 0;
  // A double click on an item: the list's default action.
  virtual void DoubleClicked(int nID) = 0;
};
