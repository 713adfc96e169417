// The fields of a document string (a template's resource string, its fields joined by '\n'), as
// the class library numbers them; the GUI's templates and the command-line tool's table share it.
#pragma once

enum DocStringIndex {
  windowTitle = 0,
  docName = 1,
  fileNewName = 2,
  filterName = 3,
  filterExt = 4,
  regFileTypeId = 5,
  regFileTypeName = 6,
};
