#pragma once
// The protocol tab of the model wizard: the errors and warnings of the model
// check in a grid (a click on a line shows the element concerned) and a
// short report on the model, written as RTF lines and loaded into a
// rich-text control.
#include <QWidget>

#include <string>
#include <vector>

#include "input/forms/data_form.h"

class QSplitter;
class QTableWidget;
class QTextDocument;
class QTextEdit;

namespace qw {

class TQWMBSObject;

// ---- the report writers: each appends RTF lines ----
void RtfHeader(std::vector<std::string>& Lines);
void RtfTitle(std::vector<std::string>& Lines, const std::string& T);
void RtfTableHeader(std::vector<std::string>& Lines, const std::string& A, const std::string& B, int32_t N);
void RtfLine(std::vector<std::string>& Lines, const std::string& L, const std::string& V);
void RtfEmptyLine(std::vector<std::string>& Lines);
void RtfEnd(std::vector<std::string>& Lines);
// a text as RTF: "\", "{" and "}" escaped, characters beyond ASCII as \uN?
std::string RtfText(const std::string& Text);
// Loads the RTF the writers make (groups, \b, \cf, \fs, \par, \tab, \u, the
// colour table) into a document; false when the groups do not balance.
bool LoadRtf(const std::string& Rtf, QTextDocument& Document);

class TProtocolForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TProtocolForm(TWizardForm* Wizard);

  QWidget* PanelForProtocol;
  QTextEdit* RichEdit;  // the report; hidden
  QSplitter* Splitter;
  QTableWidget* dgErrors;
  TProblemList Errors;  // the listed lines with their elements
  int32_t NErrors = 0;
  int32_t NWarning = 0;
  std::vector<std::string> ReportLines;  // the RTF of the last report

  // the line of a row was chosen: its element is shown
  void dgErrorsDblClick(int Row);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// fills the grid from the check's lines (null: no check ran)
void FillProtocolErrors(TProtocolForm* Form, const TProblemList* Messages);
// the kinematic tree, the grid and the report of the model
void BuildObjectProtocol(TQWMBSObject* Model, TProtocolForm* Form, const TProblemList* Messages);

}  // namespace qw
