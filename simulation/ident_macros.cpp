/*
 * Keeps macros that give model identifiers prepared values: each macro is a table with a column
 * per identifier and a row per named value set. A text file is read into a list of macros block by
 * block, where the reading of one macro returns the keyword that starts the next, and is written
 * back in the same form. Columns can be rebuilt from a new choice of names or checked against a
 * model, and one row can be turned into assignment lines. Rows may be shorter than the columns, so
 * the code tests lengths before it indexes.
 */
#include "simulation/ident_macros.h"

#include <algorithm>
#include <utility>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"

namespace qw {

namespace {

constexpr int32_t kMsgValueSetName = 335;
constexpr int32_t kMsgMacroName = 821;
constexpr int32_t kMsgMissingIdents = 824;
// the reader's code of a statement it does not know
constexpr int32_t kMacroBadStatement = 3;

// The code is the 1-based place in the table, so the third word gives 3. 0 means no such word and
// is also the value Read takes for a plain statement.
int32_t MacroKeyword(std::string_view word) {
  for (int32_t p = 1; p <= BlockKeywordCount; ++p)
    if (word == BlockKeywordTable[p - 1]) return p;
  return 0;
}

// a statement that does not read: reported, and the file ends there
void RefuseMacroStatement(TReadUtil& reader, int32_t code, const std::string& command) {
  ErrorCodeToMessage(code, command, 1);
  // The code and the flag outlive this call: either one ends the loop of ReadIdentMacrosFile.
  reader.Err_Code = code;
  reader.FlagEnd = true;
}

}  // namespace

TIdentMacros::TIdentMacros() {
  Name = GetResText(kMsgMacroName) + "1";
  ValueNames = {GetResText(kMsgValueSetName) + "1", GetResText(kMsgValueSetName) + "2"};
  // One row for each of the two names; the rows are empty because there are no identifiers yet.
  Values.assign(2, {});
}

void TIdentMacros::Assign(const TIdentMacros& Source) {
  Name = Source.Name;
  ValueNames = Source.ValueNames;
  Identifiers = Source.Identifiers;
  Values = Source.Values;
}

void TIdentMacros::DeleteValueSet(int32_t Index) {
  // The only remaining set is kept, and an index out of range is ignored.
  if (Index < 0 || Index >= ValueSetCount() || ValueSetCount() <= 1) return;
  ValueNames.erase(ValueNames.begin() + Index);
  if (Index < static_cast<int32_t>(Values.size())) Values.erase(Values.begin() + Index);
}

// Takes statements until a block keyword or the reader's end. The keyword is returned rather than
// dropped, since it already belongs to the next block; after a refused statement the result is
// kwEnd.
int32_t TIdentMacros::Read(TReadUtil& Reader, std::string& Command) {
  int32_t row = 0;
  bool sized = false;
  for (;;) {
    const int32_t kw = ReadWithKeyword(Reader, Command);
    if (kw != 0 || Reader.FlagEnd) return kw;
    if (Command.empty()) continue;
    std::string key, value;
    if (!SplitParameter(Command, key, value, Reader)) {
      RefuseMacroStatement(Reader, kMacroBadStatement, Command);
      return kwEnd;
    }
    if (key == "name") {
      Name = value;
    } else if (key == "ident") {
      // The first item names the column, the rest go with it: {a, b, c} gives Name a and Further
      // b, c.
      std::vector<std::string> items = SplitBraceList(value);
      if (!items.empty()) {
        TColumn c;
        c.Name = items.front();
        c.Further.assign(items.begin() + 1, items.end());
        Identifiers.push_back(std::move(c));
      }
    } else if (key == "valuename") {
      ValueNames = SplitBraceList(value);
    } else if (key == "value") {
      // The table is sized once, at the first value statement, so names and identifiers have to
      // come before it: 2 value names and 3 identifiers give 2 rows of 3 zeros.
      if (!sized) {
        Values.assign(ValueNames.size(), std::vector<double>(Identifiers.size(), 0.0));
        sized = true;
      }
      const std::vector<std::string> items = SplitBraceList(value);
      // Surplus rows and surplus items are passed over, and missing items stay 0.
      if (row < static_cast<int32_t>(Values.size())) {
        std::vector<double>& r = Values[static_cast<size_t>(row)];
        for (size_t j = 0; j < items.size() && j < r.size(); ++j) {
          int32_t err = 0;
          r[j] = StrToFloatValue(items[j], err);
          if (err != 0) {
            RefuseMacroStatement(Reader, err, Command);
            return kwEnd;
          }
        }
      }
      ++row;
    } else {
      RefuseMacroStatement(Reader, kMacroBadStatement, Command);
      return kwEnd;
    }
  }
}

// Names and identifiers go out before the values because Read sizes its table at the first value.
void TIdentMacros::Save(std::vector<std::string>& List) const {
  List.push_back("with macros; ");
  List.push_back("  name=" + Name + ";");
  for (const TColumn& c : Identifiers) {
    List.push_back("  ident={");
    List.push_back("    " + c.Name + ",");
    for (const std::string& f : c.Further) List.push_back("    " + f + ",");
    List.push_back("  };");
  }
  List.push_back("  valuename={");
  for (const std::string& n : ValueNames) List.push_back("    " + n + ",");
  List.push_back("  };");
  for (int32_t k = 0; k < ValueSetCount(); ++k) {
    List.push_back("  value={");
    std::string line = "    ";
    for (size_t j = 0; j < Identifiers.size(); ++j) {
      const double v = k < static_cast<int32_t>(Values.size()) && j < Values[static_cast<size_t>(k)].size()
                           ? Values[static_cast<size_t>(k)][j]
                           : 0.0;
      line += FloatToStrGeneral(v, 12) + ",";
    }
    List.push_back(line);
    List.push_back("  };");
  }
}

// Columns follow the order of NewNames; those not listed are dropped. With columns a, b, a row {1,
// 2}, new names b, c and a model value of 5 for c, the row becomes {2, 5}. The match is exact,
// case included.
void TIdentMacros::ReInitIdents(const std::vector<std::string>& NewNames, TIdentifierList* ModelIdentifiers) {
  auto columnOf = [this](const std::string& n) -> int32_t {
    for (size_t j = 0; j < Identifiers.size(); ++j)
      if (Identifiers[j].Name == n) return static_cast<int32_t>(j);
    return -1;
  };
  std::vector<std::vector<double>> rows(ValueNames.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    for (const std::string& n : NewNames) {
      const int32_t j = columnOf(n);
      double v = 0.0;
      // Only a name without a column asks the model; a known column whose row is too short gets 0.
      if (j >= 0 && k < Values.size() && static_cast<size_t>(j) < Values[k].size())
        v = Values[k][static_cast<size_t>(j)];
      else if (j < 0 && ModelIdentifiers)
        if (TIdentifier* id = ModelIdentifiers->FindByName(n)) v = id->GetValue();
      rows[k].push_back(v);
    }
  }
  std::vector<TColumn> columns;
  for (const std::string& n : NewNames) {
    const int32_t j = columnOf(n);
    columns.push_back(j >= 0 ? Identifiers[static_cast<size_t>(j)] : TColumn{n, {}});
  }
  // Replaced only now, because the lookups above still needed the old columns and rows.
  Identifiers = std::move(columns);
  Values = std::move(rows);
}

// True only when columns were removed; false both when nothing is missing and when the user
// declines.
bool TIdentMacros::Verify(TQWCustomObject& Model) {
  std::vector<size_t> missing;
  for (size_t j = 0; j < Identifiers.size(); ++j) {
    std::vector<TSimilarIdentEntry> like;
    const std::string wanted = LowerCase(Trim(Identifiers[j].Name));
    bool found = Model.IdentifierList && Model.IdentifierList->FindByName(Identifiers[j].Name);
    // The search uses the part after the last dot: "car.wheel.r" looks for "r". Without a dot
    // rfind gives npos, and npos + 1 wraps to 0, so the whole name is used. The loop then accepts
    // only a full name that matches regardless of case.
    if (!found) {
      // a name of a subsystem's identifier as the model names it
      Model.GetSimilarIdents(Identifiers[j].Name.substr(Identifiers[j].Name.rfind('.') + 1), false, like);
      for (const TSimilarIdentEntry& e : like)
        if (LowerCase(Trim(e.Text)) == wanted) found = true;
    }
    if (!found) missing.push_back(j);
  }
  if (missing.empty()) return false;
  std::string names;
  for (size_t j : missing) names += "\n  " + Identifiers[j].Name;
  if (AppMessageDlg(FormatResText(kMsgMissingIdents, {Name, names}), mtConfirmation, mbYes | mbIgnore) != mrYes)
    return false;
  // Erased from the back so that the remaining indices stay valid: with 1 and 3 missing, erasing 1
  // first would move column 3 to place 2.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    Identifiers.erase(Identifiers.begin() + static_cast<long>(*it));
    for (std::vector<double>& row : Values)
      if (*it < row.size()) row.erase(row.begin() + static_cast<long>(*it));
  }
  return true;
}

void ReadIdentMacrosFile(const std::string& Path, TIdentMacrosList& List) {
  // Cleared before the search, so a file that is not found leaves an empty list and no message
  // from here.
  List.clear();
  const std::string found = LocateTextFile(Path);
  if (found.empty()) return;
  TReadUtil reader = TReadUtil::Create(found);
  if (reader.Lines.empty()) return;
  const int32_t kwMacros = MacroKeyword("macros");
  std::string command;
  int32_t kw = ReadWithKeyword(reader, command);
  while (!reader.FlagEnd && reader.Err_Code == 0) {
    if (kw == kwEnd) break;
    if (kw != kwMacros) {
      RefuseMacroStatement(reader, kMacroBadStatement, command);
      break;
    }
    auto macro = std::make_unique<TIdentMacros>();
    // a new macro's own value sets give way to the file's
    macro->ValueNames.clear();
    macro->Values.clear();
    // A macro cut short by a refused statement is still filled up and added; the loop ends after
    // it.
    kw = macro->Read(reader, command);
    // a row for every set, an entry for every identifier
    macro->Values.resize(macro->ValueNames.size());
    for (std::vector<double>& row : macro->Values) row.resize(macro->Identifiers.size(), 0.0);
    List.push_back(std::move(macro));
  }
}

bool SaveIdentMacrosFile(const std::string& Path, const TIdentMacrosList& List) {
  std::vector<std::string> lines;
  for (const auto& m : List) m->Save(lines);
  // Closes the file for the reader, which stops at this keyword; an empty list writes this line
  // alone.
  lines.push_back("with end;");
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  if (!platform::AtomicWriteFile(Path, text)) {
    ShowErrorByCode(48, Path, 1);
    return false;
  }
  return true;
}

// Column picks a value set, which is a row of Values; out of range gives no lines. An identifier
// with three matches in the model yields three lines with the same value. The lines are only
// prepared: no value is assigned here.
std::vector<TIdentMacroLine> IdentMacroLines(TQWCustomObject& Model, const TIdentMacros& Macro, int32_t Column) {
  std::vector<TIdentMacroLine> lines;
  if (Column < 0 || Column >= static_cast<int32_t>(Macro.Values.size())) return lines;
  const std::vector<double>& row = Macro.Values[static_cast<size_t>(Column)];
  for (size_t j = 0; j < Macro.Identifiers.size() && j < row.size(); ++j) {
    std::vector<TSimilarIdentEntry> like;
    Model.GetSimilarIdents(Macro.Identifiers[j].Name, false, like);
    for (const TSimilarIdentEntry& e : like) {
      TIdentMacroLine l;
      l.Ident = e.Ident;
      l.FullName = e.Text;
      l.Value = row[j];
      l.Text = e.Text + " := " + FloatToStrGeneral(row[j], 12);
      lines.push_back(std::move(l));
    }
  }
  return lines;
}

}  // namespace qw
