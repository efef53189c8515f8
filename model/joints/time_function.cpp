/*
 * Gives a value over time, with two derivatives during a run, from an expression, a six-parameter
 * formula, a schedule, a table file, a curve or an external procedure. The kind in
 * fTimeFunctionType decides which fields count. Value evaluates the texts directly. For a run,
 * AddFormulas puts the functions and their derivatives into an evaluator list, and Evaluate
 * fetches them by index, so both must keep the same order. RefreshNumeric supplies the
 * breakpoints, the file factor and the curve points that Evaluate uses.
 */
#include "model/joints/time_function.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/tabulated_function.h"
#include "foundation/text_utils.h"
#include "model/contour_text.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace qw {


namespace {

constexpr int32_t kTimeMsgError = 272;
constexpr int32_t kMsgNoFunction = 248;
constexpr int32_t kTimeMsgNotSymbolic = 1604;
// reader code of a statement whose value is not known
constexpr int32_t kUnknownValueCode = 3;

// The position of a word is the number of its kind: ReadParameter searches the words and Save
// indexes them, so the order must follow the tf constants.
const char* const kTimeKindWords[6] = {"expression", "external", "schedule", "file", "curve", "light"};

bool IsBlankText(const std::string& s) { return Trim(s).empty(); }

// the lines of a text form, without the final line end
void AppendFunctionLines(std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : SplitTextLines(text)) lines.push_back(l);
}

// numbers of a table line separated by blanks or tabs
bool ParseTableLine(const std::string& line, double& t, double& x) {
  std::vector<std::string> items;
  std::string cur;
  for (char c : line) {
    // Runs of separators count as one. The comma is a separator too, so "1,5 2" yields three items
    // and the line is refused, while "0.5; 2" is read as 0.5 and 2.
    if (c == ' ' || c == '\t' || c == ';' || c == ',') {
      if (!cur.empty()) items.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) items.push_back(cur);
  return items.size() == 2 && TryStrToFloat(items[0], t) && TryStrToFloat(items[1], x);
}

// the run-time rule of a bound table: past its last argument the last value
void TableValue(TInterpolationFinction& table, double t, double& f, double& df, double& ddf) {
  f = df = ddf = 0;
  if (table.Count() == 0) return;
  if (t > table.LastT()) {
    // This branch bypasses Compute, so the factor is applied by hand; the derivatives stay 0
    // because the value is held. A last value of 4 with factor 2 gives 8.
    f = table.LastX() * table.nFactor;
    return;
  }
  table.Compute(t, f, df, ddf, 2);
}

}  // namespace

TTimeFunction::TTimeFunction(TBasicElement* owner)
    : TReadWriteElement(owner), Parent(owner), Curve(std::make_unique<TCustomContinuum>()) {}

TTimeFunction::~TTimeFunction() = default;

TQWCustomObject* TTimeFunction::Model() const { return Parent ? Parent->GetElOwner() : nullptr; }

void TTimeFunction::SetTimeFunctionType(int32_t kind) {
  if (kind == fTimeFunctionType) return;
  fTimeFunctionType = kind;
  // A change to a kind other than file puts the factor back to 1, so a factor has to be set after
  // the kind.
  if (kind != tfFile) FileFactor = "1";
}

std::string TTimeFunction::CadExpression() const {
  // a blank parameter, which the check lets pass, is a zero
  std::array<std::string, 6> a;
  for (size_t i = 0; i < a.size(); ++i) a[i] = IsBlankText(CadFunction[i]) ? "0" : CadFunction[i];
  // Parameters that are multiplied stand in brackets so that a sum such as a+b is scaled as a
  // whole. With 1, 2, 4, 0, 0, 0 at t = 3 the result is 1 + 6 + 18 = 25.
  return a[0] + "+(" + a[1] + ")*t+(" + a[2] + ")*t*t/2+(" + a[3] + ")*sin((" + a[4] + ")*t+" + a[5] + ")";
}

std::string TTimeFunction::FullFileName() const {
  TQWCustomObject* m = Model();
  return (m ? m->GetModelFolder() : std::string()) + "/" + sFileName;
}

std::string TTimeFunction::ConfinedFileName(std::string* Error) const {
  // An empty string is the sign of failure; the reason goes to Error when the caller passes one.
  auto fail = [Error](const std::string& why) {
    if (Error) *Error = why;
    return std::string();
  };
  std::string name = Trim(sFileName);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty()) return fail("The time function names no table file");
  TQWCustomObject* m = Model();
  const std::string folder = m ? m->GetModelFolder() : std::string();
  if (folder.empty()) return fail("The time function's model has no folder for \"" + sFileName + "\"");
  // a name from the model text stays inside the model folder
  const fs::path rel(name);
  // The drive test is made on the text itself, because off Windows a name such as c:/t.txt counts
  // as an ordinary relative path.
  if (rel.is_absolute() || rel.has_root_name() || (name.size() > 1 && name[1] == ':'))
    return fail("The table file \"" + sFileName + "\" must lie in the model folder");
  fs::path found(folder);
  // The path is built part by part from the entries FindFileNoCase returns, so it carries their
  // spelling and not that of the model text.
  for (const fs::path& part : rel) {
    const std::string p = part.string();
    if (p.empty() || p == ".") continue;
    if (p == "..") return fail("The table file \"" + sFileName + "\" must lie in the model folder");
    const std::string entry = platform::FindFileNoCase(found.string(), p);
    if (entry.empty()) return fail("The table file \"" + sFileName + "\" does not exist in " + folder);
    found /= entry;
  }
  std::error_code ec;
  if (!fs::is_regular_file(found, ec))
    return fail("The table file \"" + sFileName + "\" does not exist in " + folder);
  // a link inside the folder must not lead out of it
  const fs::path base = fs::weakly_canonical(fs::path(folder), ec);
  const fs::path real = fs::weakly_canonical(found, ec);
  if (ec) return fail("The table file \"" + sFileName + "\" cannot be resolved");
  const std::string b = base.string(), r = real.string();
  // A common prefix is not enough: for the folder /m/car the file /m/car2/t.txt starts alike, but
  // the next character is 2 and not a slash, so it is refused.
  if (r.compare(0, b.size(), b) != 0 || (r.size() > b.size() && r[b.size()] != '/'))
    return fail("The table file \"" + sFileName + "\" must lie in the model folder");
  if (Error) Error->clear();
  return found.string();
}

bool TTimeFunction::LoadFileFunction(TInterpolationFinction& Table, std::string* Error) const {
  std::string why;
  const std::string path = ConfinedFileName(&why);
  if (path.empty()) {
    if (Error) *Error = why;
    return false;
  }
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    if (Error) *Error = "The table file \"" + path + "\" cannot be read";
    return false;
  }
  TDoubleArray ts, xs;
  std::string bad;
  int32_t badCount = 0;
  const std::vector<std::string> lines = SplitTextLines(DecodeText(bytes));
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty()) continue;
    double t = 0, x = 0;
    // A line that does not parse is skipped and counted, so a heading above the numbers does not
    // stop the load. Error can therefore hold a report although the result is true.
    if (!ParseTableLine(line, t, x)) {
      // named in the report; at most a few numbers are listed
      if (++badCount <= 20) bad += (bad.empty() ? "" : ", ") + IntToStr(static_cast<long long>(i + 1));
      continue;
    }
    ts.push_back(t);
    xs.push_back(x);
  }
  std::string report;
  if (badCount > 0)
    report = "The table file \"" + path + "\" has " + IntToStr(badCount) + " line(s) that are not two numbers: " +
             bad + (badCount > 20 ? ", ..." : "");
  auto done = [&](bool ok, const std::string& more) {
    std::string text = report;
    if (!more.empty()) text += (text.empty() ? "" : "; ") + more;
    if (Error) *Error = text;
    return ok;
  };
  if (ts.size() < 2) return done(false, "The table file \"" + path + "\" has fewer than two points");
  // Equal neighbouring arguments pass, a descending one fails. The point number counts accepted
  // points and not lines of the file.
  for (size_t i = 1; i < ts.size(); ++i)
    if (ts[i] < ts[i - 1])
      return done(false, "The table file \"" + path + "\": the arguments do not ascend at point " +
                             IntToStr(static_cast<long long>(i + 1)));
  Table.SetOrder(5);
  Table.SetDataFromArrays(&ts, &xs);
  Table.fFileName = path;
  // nFileFactor has to be evaluated before the load, as Value does; for a bound table
  // RefreshNumeric later passes on a new factor without another load.
  Table.nFactor = nFileFactor;
  return done(Table.Presented, Table.Presented ? "" : "The table file \"" + path + "\" is not usable");
}

bool TTimeFunction::IsConstant() const {
  if (fTimeFunctionType != tfExpression) return false;
  // ReplaceSymbol writes into its argument, so it works on a copy; replacing t by t changes
  // nothing, and the count tells whether t occurs. Other kinds are reported as not constant, even
  // with fixed parameters.
  std::string s = sExpression;
  return ReplaceSymbol("t", "t", s) == 0;
}

int32_t TTimeFunction::ScheduleRow(double t) const {
  const int32_t n = static_cast<int32_t>(SheduleFunction.size());
  if (n == 0) return -1;
  // A breakpoint ends its row and no longer belongs to it. With three rows and breakpoints 1, 3
  // and 5, t = 0.5 gives row 0, t = 1 gives row 1 and t = 9 stays in row 2, the last. _SheduleT
  // must have been filled before.
  for (int32_t i = 0; i < n && static_cast<size_t>(i) < _SheduleT.size(); ++i)
    if (_SheduleT[static_cast<size_t>(i)] > t) return i;
  return n - 1;
}

double TTimeFunction::Value(double t) {
  TQWCustomObject* m = Model();
  TIdentifierList* list = m ? m->IdentifierList.get() : nullptr;
  switch (fTimeFunctionType) {
    case tfExpression: return EvalExpressionAt(list, sExpression, t);
    case tfLight: return EvalExpressionAt(list, CadExpression(), t);
    case tfCurve: return Curve->Count() > 0 ? Curve->Derivation_dYdX(0, t) : 0.0;
    case tfSchedule: {
      // the row of t by the breakpoints as they are now
      _SheduleT.clear();
      for (const std::string& s : SheduleT) _SheduleT.push_back(EvalExpression(list, s));
      const int32_t row = ScheduleRow(t);
      return row < 0 ? 0.0 : EvalExpressionAt(list, SheduleFunction[static_cast<size_t>(row)], t);
    }
    case tfFile: {
      double f = 0, df = 0, ddf = 0;
      // A bound table is used with the factor it already holds. Without one the file is read anew
      // on each call, and a failed load gives 0 with its message dropped.
      if (FileFunction) {
        TableValue(*FileFunction, t, f, df, ddf);
        return f;
      }
      // before a run the table is read from the model folder for this value
      nFileFactor = EvalExpression(list, FileFactor);
      TInterpolationFinction table;
      std::string error;
      if (!LoadFileFunction(table, &error)) return 0.0;
      TableValue(table, t, f, df, ddf);
      return f;
    }
    // The external kind ends here too: its procedure is called by Evaluate, not by Value.
    default: return 0.0;
  }
}

// Evaluate works on the numbers formed here, so this has to run after identifiers change and
// before the next evaluation. It needs Parent, through which the model and its identifiers are
// reached.
void TTimeFunction::RefreshNumeric() {
  if (!Parent) return;
  TQWCustomObject* m = Model();
  TIdentifierList* list = m ? m->IdentifierList.get() : nullptr;
  switch (fTimeFunctionType) {
    case tfSchedule:
      _SheduleT.clear();
      for (const std::string& s : SheduleT) _SheduleT.push_back(EvalExpression(list, s));
      break;
    case tfFile:
      nFileFactor = EvalExpression(list, FileFactor);
      if (FileFunction) FileFunction->nFactor = nFileFactor;
      break;
    case tfCurve: EvalSymbolicPoints(list, Curve.get()); break;
    default: break;
  }
}

int32_t TTimeFunction::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  // The texts of the current kind are renamed and counted; texts left over from another kind stay
  // as they are.
  switch (fTimeFunctionType) {
    case tfExpression: n = ReplaceSymbol(oldName, newName, sExpression); break;
    case tfSchedule:
      for (std::string& s : SheduleT) n += ReplaceSymbol(oldName, newName, s);
      for (std::string& s : SheduleFunction) n += ReplaceSymbol(oldName, newName, s);
      break;
    case tfFile: n = ReplaceSymbol(oldName, newName, FileFactor); break;
    case tfCurve: n = RenameIdentInPoints(Curve.get(), oldName, newName); break;
    case tfLight:
      for (std::string& s : CadFunction) n += ReplaceSymbol(oldName, newName, s);
      break;
    default: break;
  }
  return n;
}

void TTimeFunction::ElAssign(const TTimeFunction* source) {
  if (!source || source == this) return;
  // The kind comes first because changing it may reset FileFactor, which is copied last. _SheduleT
  // and nFileFactor are not copied; RefreshNumeric forms them from the new texts.
  SetTimeFunctionType(source->fTimeFunctionType);
  sExpression = source->sExpression;
  sExternal = source->sExternal;
  sFileName = source->sFileName;
  SheduleT = source->SheduleT;
  SheduleFunction = source->SheduleFunction;
  CadFunction = source->CadFunction;
  Assign(*Curve, *source->Curve);
  FileFactor = source->FileFactor;
}

void TTimeFunction::Verify(TProblemList& errors, const std::string& name) {
  auto add = [&](int32_t msg) { errors.push_back({GetResText(kTimeMsgError) + ": " + name + " - " + GetResText(msg), Parent}); };
  switch (fTimeFunctionType) {
    case tfExpression:
      if (IsBlankText(sExpression)) add(kMsgNoFunction);
      break;
    case tfExternal: {
      auto* main = dynamic_cast<TQWMBSObject*>(Parent ? GetOwnerModel(Parent) : nullptr);
      if (!main || !main->fEquationSymbolic) add(kTimeMsgNotSymbolic);
      if (IsBlankText(sExternal)) add(kMsgNoFunction);
      break;
    }
    case tfFile:
      // The check looks for the file on disk but does not read it, so bad contents show up when
      // the table is loaded.
      if (ConfinedFileName().empty()) add(kMsgNoFunction);
      break;
    case tfCurve:
      if (Curve->Count() < 2) add(kMsgNoFunction);
      break;
    case tfLight: {
      bool allBlank = true;
      // One parameter that is not blank is enough, since CadExpression puts 0 for the others.
      for (const std::string& s : CadFunction) allBlank = allBlank && IsBlankText(s);
      if (allBlank) add(kMsgNoFunction);
      break;
    }
    default: break;
  }
}

// ---- evaluation during a run ----

bool TTimeFunction::AddFormulas(TEvaluatorList& List, std::string* Error) {
  std::vector<std::string> texts;
  switch (fTimeFunctionType) {
    case tfExpression: texts.push_back(sExpression); break;
    case tfLight: texts.push_back(CadExpression()); break;
    case tfSchedule: texts = SheduleFunction; break;
    // Kinds without formulas succeed with nothing added, and Error keeps its old text.
    default: return true;
  }
  // every function with its first and second derivative, formed first so
  // that a failure leaves the list as it was
  std::vector<std::string> formulas;
  for (const std::string& f : texts) {
    std::string d1, d2;
    if (!model::Services().DifferentiateExpression) {
      if (Error) *Error = "Symbolic differentiation is not available for the time function " + f;
      return false;
    }
    // A blank function still takes its three places; otherwise the formulas of later schedule rows
    // would move and Evaluate would read the wrong ones.
    const std::string text = IsBlankText(f) ? "0" : f;
    const auto& differentiate = model::Services().DifferentiateExpression;
    if (!differentiate(text, "t", d1) || !differentiate(d1, "t", d2)) {
      if (Error) *Error = "The time function " + f + " cannot be differentiated";
      return false;
    }
    formulas.push_back(text);
    formulas.push_back(d1);
    formulas.push_back(d2);
  }
  // Formulas are appended while Evaluate counts from 0, so the list must be empty before and serve
  // this one function.
  for (const std::string& f : formulas) List.AddFormula(f);
  if (Error) Error->clear();
  return true;
}

void TTimeFunction::Evaluate(TEvaluatorList* List, double t, double& f, double& df, double& ddf,
                             TExternalTimeProc* External) {
  f = df = ddf = 0;
  switch (fTimeFunctionType) {
    case tfExpression:
    case tfLight:
      // Calc is not given t, so the evaluator list must already hold the current time. Without a
      // list the results stay 0.
      if (!List) return;
      f = List->Calc(0);
      df = List->Calc(1);
      ddf = List->Calc(2);
      return;
    case tfSchedule: {
      const int32_t row = ScheduleRow(t);
      if (row < 0 || !List) return;
      // Each row holds three formulas, so row 2 uses 6, 7 and 8 for the value and its two
      // derivatives.
      f = List->Calc(3 * row);
      df = List->Calc(3 * row + 1);
      ddf = List->Calc(3 * row + 2);
      return;
    }
    case tfFile:
      if (FileFunction) TableValue(*FileFunction, t, f, df, ddf);
      return;
    case tfCurve: {
      if (Curve->Count() == 0) return;
      const TCurve* last = Curve->Last();
      if (last->X() <= t) {
        f = last->Y();
        return;
      }
      f = Curve->Derivation_dYdX(0, t);
      df = Curve->Derivation_dYdX(1, t);
      ddf = Curve->Derivation_dYdX(2, t);
      return;
    }
    case tfExternal: {
      TExternalTimeProc local;
      // With External given, a binding once found is kept in the caller's object; otherwise it is
      // looked up at each call. A procedure that cannot be found leaves zeros.
      TExternalTimeProc& proc = External ? *External : local;
      // bound on first use, and called at once: the first step gets its values too
      if (!proc)
        proc = CallService(model::Services().ExternalTimeFunction, TExternalTimeProc{},
                           dynamic_cast<TQWMBSObject*>(Parent ? GetOwnerModel(Parent) : nullptr), sExternal);
      if (!proc) return;
      TQWCustomObject* m = Parent ? GetOwnerModel(Parent) : nullptr;
      proc(m ? m->fSimGlobalIndex : 0, t, f, df, ddf);
      return;
    }
    default: return;
  }
}

// ---- text ----

bool TTimeFunction::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The kind has to be read before the function, because that value is stored in the field of the
  // current kind.
  if (name == "functiontype") {
    for (int32_t k = 0; k < 6; ++k)
      if (value == kTimeKindWords[k]) {
        SetTimeFunctionType(k);
        return true;
      }
    // "notype" is what the writer gives a function without kind; any other
    // word is reported
    SetTimeFunctionType(tfNoType);
    if (value != "notype") errorCode = kUnknownValueCode;
    return true;
  }
  if (name == "factor") {
    FileFactor = value;
    return true;
  }
  if (name != "function" && name != "functionname") return false;
  switch (fTimeFunctionType) {
    case tfExpression: sExpression = value; break;
    case tfExternal: sExternal = value; break;
    case tfFile: sFileName = value; break;
    case tfSchedule: {
      std::string rest = value;
      RemoveBraces(rest);
      SheduleT.clear();
      SheduleFunction.clear();
      // the "#" form is what Save writes; the "," form of old texts stays readable
      const char sep = NewSheduleFormat || rest.find('#') != std::string::npos ? '#' : ',';
      int32_t item = 0;
      // Items alternate between breakpoint and function, and each is closed by the separator: "1#
      // t# 2# 5#" gives the breakpoints 1, 2 and the functions t, 5.
      for (size_t p = rest.find(sep); p != std::string::npos; p = rest.find(sep)) {
        const std::string s = Trim(rest.substr(0, p));
        if (item % 2 == 0) SheduleT.push_back(s);
        else SheduleFunction.push_back(s);
        ++item;
        rest.erase(0, p + 1);
      }
      break;
    }
    case tfCurve: {
      // the empty braces of a curve without points read as such
      std::string inner = value;
      RemoveBraces(inner);
      // The qw:: prefix is needed because the member ReadFromString hides the free function of
      // that name.
      if (IsBlankText(inner)) Curve->Clear();
      else if (!qw::ReadFromString(*Curve, value)) errorCode = 13;
      break;
    }
    case tfLight: {
      std::vector<std::string> items = StrToStringList(value, ',');
      // a blank last parameter, as Save writes it, is the sixth item
      std::string rest = Trim(value);
      RemoveBraces(rest);
      // For "1,2,3,4,5," the list can end after five items, and the trailing comma shows that a
      // blank sixth one belongs to it.
      if (items.size() == 5 && !Trim(rest).empty() && Trim(rest).back() == ',') items.emplace_back();
      if (items.size() == 6)
        for (size_t i = 0; i < 6; ++i) CadFunction[i] = Trim(items[i]);
      break;
    }
    default: break;
  }
  return true;
}

void TTimeFunction::Save(std::vector<std::string>& lines) {
  const bool known = fTimeFunctionType >= 0 && fTimeFunctionType < 6;
  lines.push_back(std::string("  functiontype=") + (known ? kTimeKindWords[fTimeFunctionType] : "notype") + ";");
  switch (fTimeFunctionType) {
    case tfExpression: lines.push_back("  function=" + sExpression + ";"); break;
    case tfExternal: lines.push_back("  function=" + sExternal + ";"); break;
    case tfSchedule: {
      lines.push_back("  function={");
      // Rows are written in pairs, so a breakpoint without a function, or the reverse, is left
      // out.
      const size_t n = std::min(SheduleT.size(), SheduleFunction.size());
      for (size_t i = 0; i < n; ++i) lines.push_back("  " + SheduleT[i] + "# " + SheduleFunction[i] + "#");
      lines.push_back("  };");
      break;
    }
    case tfFile: {
      std::string line = "  function=" + sFileName;
      if (!FileFactor.empty()) line += "; factor=" + FileFactor;
      lines.push_back(line + ";");
      break;
    }
    case tfCurve: {
      std::string text;
      WriteToString(*Curve, text, 4);
      AppendFunctionLines(lines, "  function={" + text + "};");
      break;
    }
    case tfLight: {
      std::string line = "  function=";
      for (size_t i = 0; i < CadFunction.size(); ++i) line += (i > 0 ? "," : "") + CadFunction[i];
      lines.push_back(line + ";");
      break;
    }
    default: break;
  }
}

bool TTimeFunction::ReadFromString(const std::string& text) {
  // A schedule from before would otherwise survive when the new text has none.
  SheduleT.clear();
  SheduleFunction.clear();
  return TReadWriteElement::ReadFromString(text);
}

}  // namespace qw
