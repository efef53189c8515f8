/*
 * Keeps a force and a torque between two bodies, given either as six expression texts or as
 * columns of a table file, and moves them to and from the model text. Setting the file name also
 * counts the numbers on the first data line; that count is the column width for reading the table
 * and is what Verify compares with the chosen components. The file is looked up under the global
 * objects folder and current object name, so both must be set before a name is stored or a table
 * read. Interactive creation fills the two bodies and the reference body in three successive
 * picks.
 */
#include "model/forces/vector_force.h"

#include <algorithm>
#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"

namespace qw {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kMsgUnsafeFileName = 1463;
constexpr int32_t kMsgSkippedLines = 1464;
// Both lists run in the order of Force and ForceInFile and share the index. They differ in the
// torque names: index 3 is "tx" as an expression key and "mx" as a file component.
const char* const kVectorForceKeys[6] = {"fx", "fy", "fz", "tx", "ty", "tz"};
const char* const kComponentNames[6] = {"fx", "fy", "fz", "mx", "my", "mz"};

// A double quote inside the name would end the quoted value early, so it becomes a single quote:
// a"b is written as "a'b".
std::string QuotedVectorName(const std::string& name) {
  std::string r = name;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}

// the numbers of a data line (blanks and tabs separate); false when an item is no number
bool LineNumbers(const std::string& line, TDoubleArray& numbers) {
  std::string s = line;
  std::replace(s.begin(), s.end(), '\t', ' ');
  numbers.clear();
  bool ok = true;
  size_t i = 0;
  // A bad item does not stop the scan: "0.1 x 5" gives the numbers 0.1 and 5 and the result false.
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    double v = 0;
    if (TryStrToFloat(s.substr(i, j - i), v))
      numbers.push_back(v);
    else
      ok = false;
    i = j;
  }
  return ok;
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::string data;
  if (!platform::ReadWholeFile(path, data)) return false;
  lines = SplitTextLines(data);
  return true;
}

}  // namespace

bool IsFolderLocalFileName(const std::string& name) {
  if (name.empty()) return false;
  // Save writes the file name without quotes and ends it with ";", so these characters would break
  // the statement.
  for (char c : name)
    if (c == '"' || c == ';' || c == '\r' || c == '\n' || c == '\0') return false;
  std::string n = name;
  // With one separator the path splits into the same parts on each platform, so "sub\..\a.txt" is
  // refused like "sub/../a.txt". Whole parts are compared, so "a..b.txt" passes.
  std::replace(n.begin(), n.end(), '\\', '/');
  // absolute: a root, a drive letter or a network path
  if (n[0] == '/' || (n.size() >= 2 && n[1] == ':')) return false;
  for (const fs::path& part : fs::path(n))
    if (part == "..") return false;
  return true;
}

TAFrc::TAFrc(TQWCustomObject* model, TReadWriteElement* owner) : TBiLinkElement(model, owner) {
  CanCopy = true;
  MustSavePoints = false;
  BasicElementType = etAFrc;
  // Matches the three forces and three moments listed by ResultVariableList.
  SetNResults(6);
  fCanPointsFromImage = true;
  SetBodyRef(BaseBody.get());
}

std::unique_ptr<TBasicElement> TAFrc::CreateSameClass(TQWCustomObject* model) { return std::make_unique<TAFrc>(model); }

// Sets pointer and handle together; assigning FBodyRef directly would leave the old handle in
// place.
void TAFrc::SetBodyRef(TBody* body) {
  FBodyRef = body;
  BodyRefHandle = BodyHandle(body);
}

int32_t TAFrc::ForceCount() const { return static_cast<int32_t>(std::count(ForceInFile.begin(), ForceInFile.end(), true)); }

// ---------------------------------------------------------------- the data file

std::string TAFrc::ForceFilePath() const {
  // Checked again here because the field is public and ElAssign copies it without a check.
  if (!IsFolderLocalFileName(fForceFileName)) return {};
  std::string name = fForceFileName;
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path folder = fs::path(ObjectsFolder) / CurrentObjectName;
  const fs::path relative(name);
  // For "sub/a.txt" the folder part "sub" is taken as written; only "a.txt" is searched without
  // regard to case.
  const fs::path dir = folder / relative.parent_path();
  // names of the model text are compared without regard to letter case
  const std::string found = platform::FindFileNoCase(dir.string(), relative.filename().string());
  // When nothing is found the name as written is used, so a path that is not empty does not prove
  // that the file exists.
  return (dir / (found.empty() ? relative.filename().string() : found)).string();
}

bool TAFrc::SetForceFileName(const std::string& name) {
  // Reset first, so that each early return leaves 0, which TFileDataArray refuses and Verify
  // reports when the file is the data source.
  ForceInFileCount = 0;
  // no name: no file, the reference stays
  if (name.empty()) return true;
  if (!IsFolderLocalFileName(name)) {
    AppMessageDlg(FormatOneArg(GetResText(kMsgUnsafeFileName), name), mtError, mbOK);
    return false;
  }
  // the reference is kept also while the file is missing
  fForceFileName = name;
  const std::string path = ForceFilePath();
  std::error_code ec;
  // A missing or unreadable file still gives true: the result tells that the name was accepted,
  // not that the file was read. The error code overload reports failure without an exception.
  if (path.empty() || !fs::is_regular_file(path, ec)) return true;
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return true;
  for (const std::string& line : lines) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '%') continue;
    TDoubleArray numbers;
    LineNumbers(t, numbers);
    // A first data line "0 10 20" gives 3: the time and two components.
    ForceInFileCount = static_cast<int32_t>(numbers.size());
    break;
  }
  return true;
}

bool TAFrc::TFileDataArray(std::vector<std::vector<double>>& table) {
  table.clear();
  const std::string path = ForceFilePath();
  std::error_code ec;
  // Two columns are the least that make sense, the time and one component.
  if (ForceInFileCount < 2 || path.empty() || !fs::is_regular_file(path, ec)) return false;
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  size_t first = 0;
  while (first < lines.size() && Trim(lines[first]) == "%") ++first;
  const size_t columns = static_cast<size_t>(ForceInFileCount);
  table.assign(columns, {});
  for (auto& column : table) column.reserve(lines.size() - first);
  std::string skipped;
  int32_t skippedCount = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    TDoubleArray numbers;
    const bool ok = LineNumbers(lines[i], numbers);
    if (ok && numbers.size() == columns) {
      // A row is added to all columns or to none, so the columns keep equal length and one index
      // means the same time in each.
      for (size_t c = 0; c < columns; ++c) table[c].push_back(numbers[c]);
      continue;
    }
    // blank lines are no data; any other line that does not fit is reported
    if (Trim(lines[i]).empty()) continue;
    // Line numbers start at 1 and count from the top of the file, leading "%" lines included. With
    // 13 misfits the first ten are listed, followed by "...".
    if (++skippedCount <= 10) skipped += (skipped.empty() ? "" : ", ") + IntToStr(static_cast<long long>(i + 1));
  }
  if (skippedCount > 0) {
    if (skippedCount > 10) skipped += ", ...";
    AppMessageDlg(FormatOneArg(GetResText(kMsgSkippedLines), fForceFileName + ": " + skipped), mtWarning, mbOK);
  }
  // True even if no line fitted; the columns are then present but empty, so callers must check
  // their length.
  return true;
}

// ---------------------------------------------------------------- model text

bool TAFrc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The base class sees each parameter first, so a key it accepts never reaches the code below.
  if (TBiLinkElement::ReadParameter(name, value, errorCode)) return true;
  std::string unquoted;
  if (name == "bdref" || name == "bodydref") {
    UnquoteValue(value, unquoted);
    // Names can only be looked up in a TQWMBSObject; with any other owner the reference becomes
    // null.
    auto* m = dynamic_cast<TQWMBSObject*>(fElOwner);
    SetBodyRef(m ? m->GetBodyByName(unquoted) : nullptr);
    return true;
  }
  // Accepted without effect, so the key is not treated as unknown.
  if (name == "bdpass") return true;
  if (name == "afrctype") {
    // Any value other than "file" selects expressions.
    ForceDataType = value == "file" ? 1 : 0;
    return true;
  }
  if (name == "filename") {
    UnquoteValue(value, unquoted);
    // a refused name is an error of the text; the statement is reported
    if (!SetForceFileName(unquoted)) errorCode = 1;
    return true;
  }
  if (name == "forcecomponents") {
    const std::string v = LowerCase(value);
    // Components need no separator: "fxfymz" sets flags 0, 1 and 5 and clears the others. Each
    // name starts with f or m and ends with x, y or z, so no match can straddle two neighbours.
    for (size_t k = 0; k < 6; ++k) ForceInFile[k] = v.find(kComponentNames[k]) != std::string::npos;
    return true;
  }
  for (size_t k = 0; k < 6; ++k)
    if (name == kVectorForceKeys[k]) {
      Force[k] = value;
      return true;
    }
  return false;
}

void TAFrc::Save(std::vector<std::string>& lines) {
  // The number written is the place in AFrcList counted from 1; an element outside the list, or
  // without such an owner, gets 1.
  int32_t position = 1;
  if (auto* m = dynamic_cast<TQWMBSObject*>(fElOwner)) {
    const int32_t i = m->AFrcList.IndexOf(this);
    if (i >= 0) position = i + 1;
  }
  std::string refName;
  if (auto* m = dynamic_cast<TQWMBSObject*>(fElOwner))
    refName = m->GetBodyFullName(FBodyRef);
  else
    refName = FBodyRef ? FBodyRef->GetName() : GetResText(334);
  lines.push_back("with afrc" + std::to_string(position) + "; name=" + QuotedVectorName(GetName()) + "; " +
                  BodyStatements(*this) + "bdref=" + QuotedVectorName(refName) + "; ");
  // The index is kept from 0 and written from 1; -1 means none and is left out.
  if (fGoIndex != -1) WriteIntParam(lines, fGoIndex + 1, "igrobj");
  TBiLinkElement::Save(lines);
  // Only the active source is written, so expressions are not saved while the file is selected,
  // nor the file name while expressions are.
  if (ForceDataType == 0) {
    lines.push_back("  afrctype=expression;");
    lines.push_back("  ");
    for (size_t k = 0; k < 6; ++k) WriteStringParam(lines, Force[k], kVectorForceKeys[k]);
  } else {
    lines.push_back("  afrctype=file;");
    lines.push_back("  filename=" + fForceFileName + ";");
    std::string components;
    for (size_t k = 0; k < 6; ++k)
      if (ForceInFile[k]) components += kComponentNames[k];
    lines.push_back("forcecomponents=" + components + ";");
  }
  lines.push_back("");
}

// ---------------------------------------------------------------- element protocol

void TAFrc::ElAssign(TBasicElement* source, bool copyHandle) {
  TBiLinkElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TAFrc*>(source);
  if (!s || s == this) return;
  Force = s->Force;
  FBodyRef = s->FBodyRef;
  // Without copyHandle the pointer still comes from the source, while this element keeps its own
  // handle.
  if (copyHandle) BodyRefHandle = s->BodyRefHandle;
  ForceInFile = s->ForceInFile;
  fForceFileName = s->fForceFileName;
  // the count goes with the name: a copy reads the same table
  ForceInFileCount = s->ForceInFileCount;
  ForceDataType = s->ForceDataType;
}

int32_t TAFrc::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t count = TBiLinkElement::ReplaceIdent(oldName, newName);
  for (std::string& t : Force) count += ReplaceSymbol(oldName, newName, t);
  return count;
}

void TAFrc::ResultVariableList(std::vector<TResultVariableGroup>& groups) {
  TResultVariableGroup group;
  group.Caption = GetResText(970);
  const char* const forces[3] = {"Fx (", "Fy (", "Fz ("};
  const char* const moments[3] = {"Mx (", "My (", "Mz ("};
  for (int32_t k = 0; k < 3; ++k)
    group.Items.push_back(forces[k] + FormatOneArg(GetResText(138), GetResText(449 + k)) + ")");
  for (int32_t k = 0; k < 3; ++k)
    group.Items.push_back(moments[k] + FormatOneArg(GetResText(139), GetResText(449 + k)) + ")");
  groups.push_back(std::move(group));
}

void TAFrc::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBiLinkElement::Verify(errors, kindText, tag);
  auto add = [&](int32_t head, int32_t message) {
    errors.push_back({GetResText(head) + ": " + kindText + " - " + GetResText(message), tag});
  };
  if (ForceDataType == 1) {
    // Tested first because a count of 0 also stands for a missing file. Otherwise the time adds
    // one column: with fx and mz chosen ForceCount is 2 and the file must have 3.
    if (ForceInFileCount < 2)
      add(272, 1451);
    else if (ForceInFileCount != ForceCount() + 1)
      add(272, 1452);
  } else if (std::all_of(Force.begin(), Force.end(), [](const std::string& t) { return Trim(t).empty(); })) {
    // One filled component is enough; the element is reported only when all six texts are blank.
    add(271, 252);
  }
}

// ---------------------------------------------------------------- creation by picking

void TAFrc::AddDragHints(std::vector<std::string>& hints) { hints.push_back(GetResText(30002)); }

// Any target will do, since DragEvent falls back to the base body when no body is hit.
bool TAFrc::AcceptElement(const TDropObject&, std::string& text) {
  text.clear();
  return true;
}

void TAFrc::SendInfo(const std::string& text) {
  // The callback may be unset, and calling an empty one would fail.
  if (GetonSendInfo()) GetonSendInfo()(text);
}

// EventsCount holds the step: 0 sets body 1, 1 sets body 2, 2 sets the reference body. The result
// is 0 after an accepted pick with more to come, 1 for a refused one and 2 when the last is done.
int32_t TAFrc::DragEvent(const TPoint3&, const TDropObject& target, const std::string&, int32_t) {
  auto* picked = dynamic_cast<TQW3DPoint*>(target.Element);
  TBody* body = picked ? picked->ParentBody() : dynamic_cast<TBody*>(target.Element);
  if (!body) body = BaseBody.get();
  // the identifiers of a picked point become known in this model
  if (picked && fElOwner)
    for (int32_t j = 1; j <= 3; ++j) fElOwner->AppendIdentsFromExpression(picked->GetCoordExpression(j), picked->fElOwner);
  if (EventsCount == 0) {
    SetBody1(body);
    ++EventsCount;
    SendInfo("  OK: " + GetResText(671) + " " + body->GetName());
    SendInfo(GetResText(30003));
    return 0;
  }
  if (EventsCount == 1) {
    SetBody2(body);
    if (GetBody2() == GetBody1()) {
      // The count stays at 1, so the next pick tries body 2 again.
      SetBody2(nullptr);
      SendInfo("Error: " + GetResText(244));
      return 1;
    }
    if (picked) {
      // Only the second attachment point, index 1, takes the picked coordinates. They are copied
      // as expressions, which is why their identifiers were added to the owner above, before
      // Refresh.
      for (int32_t j = 1; j <= 3; ++j) fAttachmentPoints[1][static_cast<size_t>(j - 1)] = picked->GetCoordExpression(j);
      Refresh();
    }
    ++EventsCount;
    SendInfo("  OK: " + GetResText(672) + " " + body->GetName());
    SendInfo(GetResText(1114));
    return 0;
  }
  if (EventsCount == 2) {
    SetBodyRef(body);
    ++EventsCount;
    return 2;
  }
  return 1;
}

}  // namespace qw
