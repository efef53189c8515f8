#pragma once
// The input data module: made by the model window at its link with the main
// window, it registers the program's own cursors in the screen's table (the
// window list itself is the window registry of the input forms).
#include <QCursor>

#include <cstdint>
#include <string>

namespace qw {

class TdmInputForm {
 public:
  // the cursors of the table below, in its order
  struct TCursorEntry {
    int32_t Number;
    const char* Name;
  };
  static constexpr TCursorEntry kCursors[] = {
      {1000, "CURBody"}, {1003, "CURLFrc"},   {1004, "CURBFrc"},   {1005, "CURSubs"},
      {1006, "CURAxX"},  {1007, "CURAxY"},    {1008, "CURAxZ"},    {1009, "CURMOVE"},
      {1010, "CURROTATE"}, {1011, "CURZOOM"}, {1012, "CURZOOMP"}, {1013, "CURBLACK"}};

  TdmInputForm();  // DataModuleCreate: the cursors registered
  ~TdmInputForm();  // the cursors leave the table with the module
  TdmInputForm(const TdmInputForm&) = delete;
  TdmInputForm& operator=(const TdmInputForm&) = delete;
  // the program's cursor of a resource name; an unknown name gives the empty
  // (default) cursor
  static QCursor LoadProgramCursor(const std::string& Name);
};

}  // namespace qw
