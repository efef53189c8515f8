/*
 * Shows the results of a model check as a clickable list of errors and warnings, and composes a
 * report about the model. FillProtocolErrors sorts and counts the messages, BuildObjectProtocol
 * then writes the report as RTF lines with those counts, and LoadRtf turns the RTF into the
 * document of the text view. Choosing a row closes the form and activates the element the message
 * belongs to. Rows of the table and entries of Errors share their index, so the two must be filled
 * together.
 */
#include "input/forms/protocol_form.h"

#include <QColor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cctype>
#include <vector>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/wizard_form.h"
#include "model/mbs_object.h"

namespace qw {

namespace {

// An empty prefix matches nothing. Otherwise an empty message text used as a prefix would put
// every line into the list.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

// the code point of the UTF-8 sequence at s[i]; i moves past it
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  // The first byte tells how many bytes follow, and each of those adds six bits. For C3 A9 one
  // byte follows: the lead leaves 3, and 3 * 64 + 41 = 233, the letter é. A sequence cut off by
  // the end of the string stops there instead of reading on.
  const auto c = static_cast<unsigned char>(s[i++]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : extra == 1 ? c & 0x1Fu : c;
  for (; extra > 0 && i < s.size(); --extra) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
  return cp;
}

}  // namespace

// ---------------------------------------------------------------- report writers

std::string RtfText(const std::string& Text) {
  std::string r;
  for (size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      if (c == '\\' || c == '{' || c == '}') r += '\\';
      r += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp = NextCodePoint(Text, i);
    // RTF takes a signed 16-bit number; beyond the plane a surrogate pair
    auto put = [&r](uint32_t u) { r += "\\u" + IntToStr(u > 32767 ? static_cast<int32_t>(u) - 65536 : static_cast<int32_t>(u)) + "?"; };
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return r;
}

// The first line opens a group that stays open until RtfEnd; the other writers must be called
// between the two.
void RtfHeader(std::vector<std::string>& Lines) {
  for (const char* l : {"{\\rtf1\\ansi \\deff0", "{\\fonttbl", "{\\f0\\fswiss Times;}}", "{\\colortbl;",
                        "\\red255\\green0\\blue0;", "\\red0\\green0\\blue155;}", "\\fs18"})
    Lines.emplace_back(l);
}

void RtfTitle(std::vector<std::string>& Lines, const std::string& T) {
  Lines.push_back("{\\par\\fs20\\cf1\\b  " + RtfText(T) + "\\b0\\par}\\pard");
}

void RtfTableHeader(std::vector<std::string>& Lines, const std::string& A, const std::string& B, int32_t N) {
  // A left indent of N with a first line of -N starts the row at the margin, and the tab stop at N
  // begins the second column. The unit is a twentieth of a point, so 1400 means 70 points. LoadRtf
  // passes over these words.
  const std::string indent = "\\li" + IntToStr(N) + "\\fi-" + IntToStr(N) + "\\tx" + IntToStr(N);
  Lines.emplace_back("\\par");
  Lines.push_back(indent);
  Lines.push_back("{\\brdrb{\\b\\cf1  " + RtfText(A) + "\\tab  " + RtfText(B) + "}\\par}\\pard");
  // Written a second time because \pard in the line before resets the paragraph settings, and the
  // rows that follow need the same columns.
  Lines.push_back(indent);
}

// The inner braces confine bold and colour to the label, so the value after the tab returns to the
// surrounding format.
void RtfLine(std::vector<std::string>& Lines, const std::string& L, const std::string& V) {
  Lines.push_back("{\\cf2\\b  " + RtfText(L) + "}\\tab  " + RtfText(V) + "\\par");
}

void RtfEmptyLine(std::vector<std::string>& Lines) { Lines.emplace_back("\\par"); }

void RtfEnd(std::vector<std::string>& Lines) { Lines.emplace_back("}"); }

// Reads the small part of RTF that the writers above use. It returns false for a closing brace too
// many, a backslash at the very end or a group left open; whatever was inserted up to then stays
// in the document.
bool LoadRtf(const std::string& Rtf, QTextDocument& Document) {
  Document.clear();
  QTextCursor cursor(&Document);
  // The format in force within one group. An opening brace pushes a copy and a closing one drops
  // it, which restores the outer format.
  struct TState {
    bool bold = false;
    int colour = 0;
    // RTF counts font sizes in half points, and 24 is its default; format() halves it to 12
    // points.
    int halfPoints = 24;
    bool skip = false;  // font and colour tables
  };
  // This bottom entry belongs to no group and is never popped, so stack.back() is valid throughout
  // and a balanced text ends with size 1.
  std::vector<TState> stack{TState{}};
  std::vector<QColor> colours{QColor()};
  bool inColourTable = false;
  int red = 0, green = 0, blue = 0;
  auto format = [&]() {
    QTextCharFormat f;
    const TState& s = stack.back();
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    // A number without an entry in the table leaves the text in its default colour.
    if (s.colour > 0 && s.colour < static_cast<int>(colours.size())) f.setForeground(colours[static_cast<size_t>(s.colour)]);
    f.setFontPointSize(s.halfPoints / 2.0);
    return f;
  };
  auto text = [&](const QString& t) {
    if (!stack.back().skip) cursor.insertText(t, format());
  };
  for (size_t i = 0; i < Rtf.size();) {
    const char c = Rtf[i];
    if (c == '{') {
      stack.push_back(stack.back());
      ++i;
    } else if (c == '}') {
      if (stack.size() <= 1) return false;
      // The group that closes here is the colour table itself, so a later semicolon is ordinary
      // text again.
      if (inColourTable && stack.back().skip) inColourTable = false;
      stack.pop_back();
      ++i;
    } else if (c == '\\') {
      ++i;
      if (i >= Rtf.size()) return false;
      const char n = Rtf[i];
      if (n == '\\' || n == '{' || n == '}') {
        text(QString(QChar(n)));
        ++i;
        continue;
      }
      // A control word is a run of letters, an optional signed number and one optional space. In
      // \fs20\cf1 the first pass takes fs and 20 and stops at the next backslash.
      std::string word;
      while (i < Rtf.size() && std::isalpha(static_cast<unsigned char>(Rtf[i]))) word += Rtf[i++];
      std::string num;
      if (i < Rtf.size() && (Rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(Rtf[i])))) {
        num += Rtf[i++];
        while (i < Rtf.size() && std::isdigit(static_cast<unsigned char>(Rtf[i]))) num += Rtf[i++];
      }
      if (i < Rtf.size() && Rtf[i] == ' ') ++i;  // the delimiter of a control word
      // A missing number counts as 1, so \b switches bold on and \b0 switches it off.
      const int value = num.empty() ? 1 : std::atoi(num.c_str());
      TState& s = stack.back();
      if (word == "fonttbl") {
        s.skip = true;
      } else if (word == "colortbl") {
        s.skip = true;
        inColourTable = true;
      } else if (word == "red") {
        red = value;
      } else if (word == "green") {
        green = value;
      } else if (word == "blue") {
        blue = value;
      } else if (word == "b") {
        s.bold = num.empty() || value != 0;
      } else if (word == "cf") {
        s.colour = value;
      } else if (word == "fs") {
        s.halfPoints = value;
      } else if (word == "par") {
        if (!s.skip) cursor.insertBlock();
      } else if (word == "tab") {
        text("\t");
      } else if (word == "u") {
        // Undoes the signed form written by RtfText: -10179 + 65536 = 55357, which is D83D. The
        // question mark after the number is the substitute character and must be skipped, or it
        // would appear in the text.
        text(QString(QChar(static_cast<char16_t>(value < 0 ? value + 65536 : value))));
        if (i < Rtf.size() && Rtf[i] == '?') ++i;
      }
      // \rtf, \ansi, \deff, \pard, \li, \fi, \tx, \brdrb: layout only
    } else if (c == ';' && inColourTable) {
      colours.emplace_back(red, green, blue);
      red = green = blue = 0;
      ++i;
    } else if (c == '\r' || c == '\n') {
      // Line ends in the RTF source are not text; paragraphs come from \par.
      ++i;
    } else {
      // plain text up to the next control character
      size_t j = i;
      while (j < Rtf.size() && Rtf[j] != '\\' && Rtf[j] != '{' && Rtf[j] != '}' && Rtf[j] != '\r' &&
             Rtf[j] != '\n')
        ++j;
      // The run holds at least one character, because the branches above have taken every
      // character that stops the scan. The loop therefore always moves on.
      text(QString::fromStdString(Rtf.substr(i, j - i)));
      i = j;
    }
  }
  return stack.size() == 1;
}

// ---------------------------------------------------------------- the form

TProtocolForm::TProtocolForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("ProtocolForm");
  DrawObjectType = awtObject;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelForProtocol = new QWidget(PanelData);
  PanelForProtocol->setObjectName("PanelForProtocol");
  auto* layout = new QVBoxLayout(PanelForProtocol);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Vertical, PanelForProtocol);
  Splitter->setObjectName("Splitter");
  RichEdit = new QTextEdit(Splitter);
  RichEdit->setObjectName("RichEdit");
  RichEdit->setReadOnly(true);
  RichEdit->setLineWrapMode(QTextEdit::NoWrap);
  RichEdit->setFixedHeight(200);
  // The text view and the table both start hidden; FillProtocolErrors shows the table once there
  // is a list to display.
  RichEdit->hide();
  dgErrors = new QTableWidget(Splitter);
  dgErrors->setObjectName("dgErrors");
  dgErrors->setColumnCount(1);
  dgErrors->horizontalHeader()->hide();
  dgErrors->verticalHeader()->hide();
  dgErrors->horizontalHeader()->setStretchLastSection(true);
  dgErrors->verticalHeader()->setDefaultSectionSize(20);
  dgErrors->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dgErrors->setSelectionBehavior(QAbstractItemView::SelectRows);
  dgErrors->setSelectionMode(QAbstractItemView::SingleSelection);
  dgErrors->setMouseTracking(true);
  // Mouse events arrive at the table's viewport but key events at the table itself, so the filter
  // is needed on both.
  dgErrors->viewport()->installEventFilter(this);
  dgErrors->installEventFilter(this);
  layout->addWidget(Splitter);
  outer->addWidget(PanelForProtocol);
  dgErrors->hide();
}

bool TProtocolForm::eventFilter(QObject* Watched, QEvent* Event) {
  bool handled = false;
  GuardedEvent([&] {
    if (Watched == dgErrors->viewport() && Event->type() == QEvent::MouseButtonPress) {
      // a press on a row acts as a double click
      const int row = dgErrors->rowAt(static_cast<QMouseEvent*>(Event)->position().toPoint().y());
      if (row >= 0) {
        dgErrors->setCurrentCell(row, 0);
        dgErrorsDblClick(row);
        handled = true;
      }
    } else if (Watched == dgErrors->viewport() && Event->type() == QEvent::MouseMove) {
      const int row = dgErrors->rowAt(static_cast<QMouseEvent*>(Event)->position().toPoint().y());
      dgErrors->viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
      // The row shown for an empty list has no entry in Errors, hence the second limit.
      if (row >= 0 && row < static_cast<int>(Errors.size()))
        dgErrors->setToolTip(QString::fromStdString(Errors[static_cast<size_t>(row)].Text));
    } else if (Watched == dgErrors && Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        dgErrorsDblClick(dgErrors->currentRow());
        handled = true;
      }
    }
  });
  // A handled event stops here. After a chosen row the form may already be waiting for deletion,
  // but deleteLater keeps it alive until control is back in the event loop.
  return handled || TDataForm::eventFilter(Watched, Event);
}

// Leaves the protocol and goes to the element named by a message. Rows without an entry, and
// messages without an element, do nothing and keep the form open.
void TProtocolForm::dgErrorsDblClick(int Row) {
  if (Row < 0 || Row >= static_cast<int>(Errors.size())) return;
  TBasicElement* e = Errors[static_cast<size_t>(Row)].Element;
  if (!e || !fWizardForm) return;
  TWizardForm* wizard = fWizardForm;
  // the wizard makes a new protocol form the next time; this one goes
  for (TDataForm*& f : wizard->DataFormSet)
    if (f == this) f = nullptr;
  // The panel is taken back under this form so that it disappears with it. The deletion is
  // deferred because the call comes from this form's own event filter.
  PanelData->setParent(this);
  PanelData->hide();
  deleteLater();
  // A message about a whole model has no single element to activate, so the first tab is opened
  // instead.
  if (dynamic_cast<TQWCustomObject*>(e)) {
    wizard->fWActiveTab = -1;
    wizard->SetActiveTab(0);
    return;
  }
  if (TQWCustomObject* m = wizard->fWizardProject) {
    // an element of a subsystem's model stands for that subsystem
    TBasicElement* shown = e;
    // Climbs until the element belongs directly to the wizard's model m. If the element lies in
    // the model of a subsystem listed in m, that subsystem takes its place and the loop ends;
    // otherwise the search goes on from the owner. The limit of 100 steps stops a ring of owners
    // from looping forever.
    for (int guard = 0; shown && shown->fElOwner && shown->fElOwner != m && guard < 100; ++guard) {
      TBasicElement* owner = nullptr;
      for (int32_t i = 0; i < m->SubsList.Count(); ++i)
        if (m->SubsList[i] && m->SubsList[i]->SubsystemModel() == shown->fElOwner) owner = m->SubsList[i];
      shown = owner ? owner : shown->fElOwner;
    }
    wizard->fWActiveTab = -1;
    // If the climb did not end at an element of m, null is passed instead of a foreign element.
    m->SetActiveElement(shown && shown->fElOwner == m ? shown : nullptr);
  }
}

// A null list and an empty one differ: null hides the table, while an empty list shows it with a
// single row of text.
void FillProtocolErrors(TProtocolForm* Form, const TProblemList* Messages) {
  Form->Errors.clear();
  Form->NErrors = 0;
  Form->NWarning = 0;
  if (!Messages) {
    Form->dgErrors->hide();
    Form->Splitter->hide();
    return;
  }
  Form->dgErrors->show();
  Form->Splitter->show();
  // Messages are sorted by how their text begins, so the prefixes must be the same resource texts
  // the messages were made with. A line that starts with neither is left out of the table and the
  // counts.
  const std::string errorPrefix = GetResText(272), warningPrefix = GetResText(271);
  // errors first, then warnings, each in the order of the check
  for (const TProblemLine& l : *Messages)
    if (StartsWith(l.Text, errorPrefix)) {
      Form->Errors.push_back(l);
      ++Form->NErrors;
    }
  for (const TProblemLine& l : *Messages)
    if (StartsWith(l.Text, warningPrefix)) {
      Form->Errors.push_back(l);
      ++Form->NWarning;
    }
  // At least one row is kept for the text shown when nothing was found. Two errors and one warning
  // give rows 0 and 1 for the errors and row 2 for the warning.
  const int rows = std::max<int>(1, static_cast<int>(Form->Errors.size()));
  Form->dgErrors->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const QString t = Form->Errors.empty() ? forms::ResQ(564)
                                           : QString::fromStdString(Form->Errors[static_cast<size_t>(r)].Text);
    Form->dgErrors->setItem(r, 0, new QTableWidgetItem(t));
  }
}

void BuildObjectProtocol(TQWMBSObject* Model, TProtocolForm* Form, const TProblemList* Messages) {
  if (!Model || !Form) return;
  Model->CalcTree(true);
  // Must come before the report, which prints NErrors and NWarning further down. With null
  // Messages both are 0 and the report is still written.
  FillProtocolErrors(Form, Messages);
  std::vector<std::string> r;
  RtfHeader(r);
  RtfTitle(r, GetResText(588));
  const bool libraries = Model->TaskLibrariesExist();
  RtfTitle(r, GetResText(libraries ? 572 : 573));
  RtfTableHeader(r, GetResText(589), GetResText(590), 1400);
  RtfLine(r, GetResText(591), Model->GetName());
  if (Model->FObjectType == otMBSSimple) RtfLine(r, GetResText(598), GetResText(668));
  if (Model->FObjectType == otRailVehicle) RtfLine(r, GetResText(598), GetResText(647));
  // RtfText writes every backslash of the folder twice (one shown) and escapes braces
  RtfLine(r, GetResText(592), Model->fPath);
  RtfLine(r, GetResText(597), GetResText(Model->EquationType == etLinear ? 680 : 681));
  RtfLine(r, GetResText(594), Model->AllEquationsUpToDate() ? "OK" : "NONE");
  RtfLine(r, GetResText(593), GetResText(599) + IntToStr(Form->NErrors) + "; " + GetResText(600) +
                                  IntToStr(Form->NWarning));
  // Methods 0, 1 and 2 have a text; for another value the line is simply missing from the report.
  const int32_t method = Model->fEquationGenerationMethod;
  if (method == 0) RtfLine(r, GetResText(595), GetResText(601));
  if (method == 1) RtfLine(r, GetResText(595), GetResText(571));
  if (method == 2) RtfLine(r, GetResText(595), GetResText(570));
  RtfLine(r, GetResText(596), libraries ? "OK" : "NONE");
  RtfEmptyLine(r);
  RtfEnd(r);
  // The lines are kept in the form as RTF source, apart from the rendered document.
  Form->ReportLines = r;
  std::string text;
  // The line ends merely separate the pieces of RTF; LoadRtf skips them.
  for (const std::string& l : r) text += l + "\r\n";
  LoadRtf(text, *Form->RichEdit->document());
}

}  // namespace qw
