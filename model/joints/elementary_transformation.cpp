/*
 * Models a single translation or rotation: constant, driven by a coordinate with a force law, or
 * given as a function of time. A TET holds the kind and one data object whose class follows from
 * it; SetETType replaces that object when the class changes, so the kind has to be set before
 * axis, coordinate or expressions. Apply chains the transformation onto a position and
 * orientation. Time functions are compiled into an evaluator list on first use and evaluated
 * through a time cell shared with the parser. Reading and saving use the same nested text blocks,
 * with the type written first.
 */
#include "model/joints/elementary_transformation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "model/symbolic_position.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/forces/scalar_force.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Rotation coordinates are kept in degrees; the factor is applied where a matrix is built or an
// angle is taken from one.
constexpr double kDegToRad = std::numbers::pi / 180.0;

// The index of a word is used directly as the kind, both in reading and in Save, so the order must
// match the et constants and the names in ETKindName.
const char* const kKindWords[6] = {"tc", "tv", "tt", "rv", "rt", "rc"};

// the kind of a word, -1 for none
int32_t KindOfWord(const std::string& word) {
  // Case and surrounding blanks do not matter: " RV " gives 3.
  const std::string w = LowerCase(Trim(word));
  for (int32_t i = 0; i < 6; ++i)
    if (w == kKindWords[i]) return i;
  return -1;
}

// the data class of a kind: 0 TC, 1 variable, 2 time-given, 3 constant rotation
int32_t DataClassOf(int32_t kind) {
  // Translation and rotation of the same nature share a class. That lets a change from TV to RV
  // keep its data object, while TV to TT goes from class 1 to 2 and needs a new one.
  switch (kind) {
    case etTC: return 0;
    case etTV:
    case etRV: return 1;
    case etTT:
    case etRT: return 2;
    case etRC: return 3;
    default: return -1;
  }
}

// An unknown kind yields null, which the methods of TET treat as a transformation without data.
std::unique_ptr<TBasicElement> MakeData(int32_t kind, TQWCustomObject* model) {
  switch (DataClassOf(kind)) {
    case 0: return std::make_unique<TETtc>(model);
    case 1: return std::make_unique<TETtvrv>(model);
    case 2: return std::make_unique<TETttrt>(model);
    case 3: return std::make_unique<TETrc>(model);
    default: return nullptr;
  }
}

// "-(" text ")" of a non-empty text
std::string Negated(const std::string& text) { return "-(" + text + ")"; }

// the global calculator in the scope of a model, "t" bound to a cell
class TRunScope {
 public:
  // Saves the parser's current model before anything is changed. The caller's time cell is bound
  // by address, so it must outlive the formulas compiled in this scope.
  TRunScope(TQWCustomObject* model, double* timeCell) : fParser(Parser()), fSaved(fParser.LocalQWObject) {
    fParser.Clear();
    fParser.AddVariable("t", timeCell);
    TIdentifierList* list = model ? model->IdentifierList.get() : nullptr;
    // The list pointer is captured by value. Without a model each name is answered with -1 and a
    // null address.
    fParser.fOnGetIdentifierReference = [list](const std::string& name, double*& address) {
      address = nullptr;
      return list ? list->GetValueReference(name, address) : -1;
    };
    if (model) {
      fParser.fOnGetVariableReference = [model](const std::string& name, TComputeSource*& variable, TQWCustomObject*& m) {
        return model->GetVariableReference(name, variable, m);
      };
      fParser.LocalQWObject = model;
    }
  }
  // Runs on every way out of the compiling function, so the shared parser does not keep the bound
  // time cell or this model as its scope.
  ~TRunScope() {
    fParser.Clear();
    fParser.LocalQWObject = fSaved;
  }
  // A copy would clear the parser and restore the saved model a second time.
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  static TParser& Parser() {
    // The parser is made on first use, so compiling does not depend on an earlier start-up step.
    if (!GlobalParser) InitStandardFunctions();
    return *GlobalParser;
  }
  // Must stay declared before fSaved, because members are initialised in declaration order and
  // fSaved is read through this reference.
  TParser& fParser;
  TQWCustomObject* fSaved;
};

}  // namespace

// A kind outside 0 to 5 gives an empty text.
std::string ETKindName(int32_t kind) {
  static const char* const kNames[6] = {"TC", "TV", "TT", "RV", "RT", "RC"};
  return kind >= 0 && kind < 6 ? kNames[kind] : "";
}

// Builds one line as resource text, name and message, and keeps the element with it so that the
// entry can be traced back to its source.
void AddJointError(TProblemList& errors, const std::string& name, int32_t message, TBasicElement* tag) {
  errors.push_back({GetResText(272) + ": " + name + " - " + GetResText(message), tag});
}

// The error text is dropped here; callers that must report a bad expression have to check it
// separately.
double EvalInModel(TQWCustomObject* model, const std::string& text) {
  std::string error;
  return EvalExpression(model ? model->IdentifierList.get() : nullptr, text, error);
}

// Null has two meanings: the kind needs no run formulas, or the derivatives could not be formed.
// The error text tells them apart, which is why it is cleared first.
std::unique_ptr<TEvaluatorList> CompileTimeFormulas(TTimeFunction& function, TQWCustomObject* model,
                                                    double* timeCell, std::string* error) {
  if (error) error->clear();
  const int32_t kind = function.GetTimeFunctionType();
  if (kind != tfExpression && kind != tfLight && kind != tfSchedule) return nullptr;
  auto list = std::make_unique<TEvaluatorList>();
  // Has to live until the last formula is added, since names such as "t" are resolved through it.
  TRunScope scope(model, timeCell);
  // without the symbolic derivatives the list holds the functions alone (one
  // per schedule row); their derivatives are then taken by differences
  if (!model::Services().DifferentiateExpression) {
    if (kind == tfSchedule) {
      // An empty row still adds "0", so that the list has as many formulas as the schedule has
      // rows. EvaluateTimeFormulas recognises this form by that equality and picks formulas by row
      // number.
      for (const std::string& f : function.SheduleFunction) list->AddFormula(Trim(f).empty() ? "0" : f);
    } else {
      list->AddFormula(kind == tfExpression ? function.sExpression : function.CadExpression());
    }
    return list;
  }
  // derivatives that cannot be formed: no run formulas, the values stay 0
  if (!function.AddFormulas(*list, error)) return nullptr;
  return list;
}

namespace {

// a function of the list and its first two time derivatives by central
// differences; the time cell is left at t
void DifferencedValues(TEvaluatorList& list, int32_t index, double& cell, double t, double& f, double& f1,
                       double& f2) {
  // The step grows with t to stay above rounding: 1e-4 up to |t| = 1, and 5e-3 at t = 50. At t = 0
  // the function is also evaluated at -1e-4.
  const double h = 1e-4 * std::max(1.0, std::fabs(t));
  cell = t + h;
  const double fp = list.Calc(index);
  cell = t - h;
  const double fm = list.Calc(index);
  // The middle point comes last, which leaves the cell at t for whoever evaluates with it next.
  cell = t;
  f = list.Calc(index);
  f1 = (fp - fm) / (2 * h);
  // For f = t*t at t = 0 the outer values are both 1e-8, so the result is 2e-8 / 1e-8 = 2.
  f2 = (fp - 2 * f + fm) / (h * h);
}

}  // namespace

// The formula count decides the path: lists holding bare functions are differenced here,
// everything else goes to the function's own Evaluate. The time cell must be the one given to
// CompileTimeFormulas, or the formulas would not see t.
void EvaluateTimeFormulas(TTimeFunction& function, TEvaluatorList* list, double& timeCell, double t, double& f,
                          double& f1, double& f2, TExternalTimeProc* external) {
  const int32_t kind = function.GetTimeFunctionType();
  timeCell = t;
  // Cleared first, so the results are defined even when no formula exists.
  f = f1 = f2 = 0;
  // the functions without their derivatives: one formula per function
  if (list && (kind == tfExpression || kind == tfLight) && list->Count() == 1) {
    DifferencedValues(*list, 0, timeCell, t, f, f1, f2);
    return;
  }
  const int32_t rows = static_cast<int32_t>(function.SheduleFunction.size());
  if (list && kind == tfSchedule && rows > 0 && list->Count() == rows) {
    // the row that applies at t, differenced on its own formula
    int32_t row = rows - 1;
    // Finds the first row whose time lies beyond t, and keeps the last row if there is none. With
    // times 1, 3, 6 the value t = 2 picks row 1, while t = 3 already picks row 2 because the
    // comparison is strict.
    for (int32_t i = 0; i < rows && static_cast<size_t>(i) < function._SheduleT.size(); ++i)
      if (function._SheduleT[static_cast<size_t>(i)] > t) {
        row = i;
        break;
      }
    // All three points use this row's formula, so a jump to the neighbouring row cannot distort
    // the derivatives near a boundary.
    DifferencedValues(*list, row, timeCell, t, f, f1, f2);
    return;
  }
  function.Evaluate(list, t, f, f1, f2, external);
}

// Kinds other than constant translation and time-given rotation end up as a constant rotation
// about the item's axis. The caller owns the result.
std::unique_ptr<TET> MakeETFromDescription(TQWCustomObject* model, const TETDescription& item) {
  auto et = std::make_unique<TET>(model);
  switch (item.ETType) {
    case etTC:
      // Must come first: it makes the data object that TC() then returns.
      et->SetETType(etTC);
      for (int32_t i = 1; i <= 3; ++i) et->TC()->SetCoordExpression(i, item.Coords(i));
      break;
    case etRT:
      et->SetETType(etRT);
      et->SetAxis(item.Axis);
      et->Time()->SetTimeFunctionType(tfExpression);
      et->Time()->TimeFunction->sExpression = item.Expression;
      break;
    default:
      et->SetETType(etRC);
      et->SetAxis(item.Axis);
      // The angle is taken in degrees, as Apply expects it.
      et->SetCoord0(item.Angle);
      break;
  }
  return et;
}

// ---------------------------------------------------------------- TETtc

TETtc::TETtc(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

// Coordinates count from 1 to 3, while the texts are stored from 0.
std::string TETtc::GetCoordExpression(int32_t i) const {
  return i >= 1 && i <= 3 ? StrVector[static_cast<size_t>(i - 1)] : std::string();
}

// Text and number change together here. Writing StrVector directly would leave NumVector, which
// Apply uses, at the old value.
void TETtc::SetCoordExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  StrVector[static_cast<size_t>(i - 1)] = text;
  NumVector(i) = EvalInModel(fElOwner, text);
}

// Needed after identifier values have changed, as the numbers are not evaluated again when they
// are used.
void TETtc::RefreshNumeric() {
  for (int32_t i = 1; i <= 3; ++i) NumVector(i) = EvalInModel(fElOwner, StrVector[static_cast<size_t>(i - 1)]);
}

// Returns the number of replacements over the three texts. Changed texts go back through the
// setter and are thereby evaluated under the new name.
int32_t TETtc::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (int32_t i = 1; i <= 3; ++i) {
    std::string s = StrVector[static_cast<size_t>(i - 1)];
    const int32_t k = ReplaceSymbol(oldName, newName, s);
    if (k > 0) {
      n += k;
      SetCoordExpression(i, s);
    }
  }
  return n;
}

bool TETtc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  int32_t i = 0;
  if (name == "ex") i = 1;
  else if (name == "ey") i = 2;
  else if (name == "ez") i = 3;
  else return false;
  std::string text;
  SetExpressionParameter(fElOwner, value, errorCode, text, true);
  // True tells the caller that the name belongs here; whether the value was good is told by
  // errorCode.
  SetCoordExpression(i, text);
  return true;
}

void TETtc::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  // Copies the texts and evaluates them again in this element's own model, where the same
  // identifier may have another value.
  if (auto* s = dynamic_cast<TETtc*>(source))
    for (int32_t i = 1; i <= 3; ++i) SetCoordExpression(i, s->GetCoordExpression(i));
}

// ---------------------------------------------------------------- TETGeneral

TETGeneral::TETGeneral(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

std::string TETGeneral::GetDisplayName() {
  if (dynamic_cast<TETrc*>(this)) return GetName() + ".RC";
  if (dynamic_cast<TETttrt*>(this)) return GetName() + ".ETTime";
  if (dynamic_cast<TETtvrv*>(this)) return GetName() + ".ETVar";
  return GetName();
}

bool TETGeneral::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // Plain numbers here, unlike the expressions that TETtc accepts under the same three names. The
  // coordinate can be given under any of three names.
  if (name == "ex") SimEVector.x = StrToFloatValue(value, errorCode);
  else if (name == "ey") SimEVector.y = StrToFloatValue(value, errorCode);
  else if (name == "ez") SimEVector.z = StrToFloatValue(value, errorCode);
  else if (name == "x0" || name == "s0" || name == "coord0") lCoord0 = StrToFloatValue(value, errorCode);
  else return false;
  return true;
}

void TETGeneral::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TETGeneral*>(source)) {
    SimEVector = s->SimEVector;
    lCoord0 = s->lCoord0;
  }
}

void TETGeneral::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  // An axis of zero length gives no direction to move along or turn about. The length need not be
  // 1 to pass.
  if (Vec3Length(SimEVector) == 0) AddJointError(errors, kindText, 247, tag);
}

// ---------------------------------------------------------------- TETrc

void TETrc::SetFromOrientation(const TMatrix3& m) {
  // Turning's convention is the transpose of the active rotation: MkVectAng
  // of M gives the axis and angle of M^T
  double angle = 0;
  // Starts as a zero turn about x, so axis and angle have defined values before the call.
  TVector3 axis{1.0, 0.0, 0.0};
  MkVectAng(&angle, &axis, &m);
  SimEVector = axis;
  // Stored in degrees, the inverse of the conversion in Apply: an angle of pi/2 becomes 90.
  lCoord0 = angle / kDegToRad;
}

// ---------------------------------------------------------------- TETtvrv

TETtvrv::TETtvrv(TQWCustomObject* model, TReadWriteElement* owner)
    : TETGeneral(model, owner), jointForce(std::make_unique<TScalarForce>(model)) {
  // Lets the reader recognise a nested "scalarforce" block; AddClassVariable then directs it to
  // the existing jointForce.
  AddOwnClassEntries(ClassList, [](TClassList& list) { list.AddClass("scalarforce", ElementClassOf<TScalarForce>()); });
  jointForce->SetBasicOwner(this);
}

TETtvrv::~TETtvrv() = default;

bool TETtvrv::HasForceLaw() const { return jointForce && jointForce->Force; }

// The force type has to be read before the law's own parameters, because they are passed on to a
// law that exists by then. Without one the name is reported as unknown.
bool TETtvrv::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TETGeneral::ReadParameter(name, value, errorCode)) return true;
  if (name == "jfrctype" || name == "ftype") {
    jointForce->SetStrForceType(Trim(value));
    return true;
  }
  if (jointForce->Force) return jointForce->Force->ReadParameter(name, value, errorCode);
  return false;
}

TReadWriteElement* TETtvrv::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  if (dynamic_cast<TScalarForce*>(child.get())) {
    // The element made by the reader is discarded and the block is read into the member instead,
    // so pointers to jointForce stay valid. The caller must go on with the returned pointer.
    child.reset();
    return jointForce.get();
  }
  return TETGeneral::AddClassVariable(child);
}

void TETtvrv::Save(std::vector<std::string>& lines) {
  jointForce->Save(lines);
  if (ETttrt) {
    // The block name matches the class registered by TET, whose AddClassVariable attaches the twin
    // again on reading.
    lines.push_back("    with hidden_ett;");
    ETttrt->Save(lines);
  }
}

void TETtvrv::ElAssign(TBasicElement* source, bool copyHandle) {
  TETGeneral::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TETtvrv*>(source)) {
    jointForce->ElAssign(s->jointForce.get(), copyHandle);
    Limited = s->Limited;
    smin = s->smin;
    smax = s->smax;
    E = s->E;
  }
}

// The hidden twin is renamed too, as its text is also saved and would otherwise keep the old
// identifier.
int32_t TETtvrv::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = jointForce->ReplaceIdent(oldName, newName);
  if (ETttrt) n += ETttrt->ReplaceIdent(oldName, newName);
  return n;
}

void TETtvrv::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TETGeneral::Verify(errors, kindText, tag);
  jointForce->Verify(errors, kindText, tag);
}

void TETtvrv::SetElOwner(TQWCustomObject* model) {
  TETGeneral::SetElOwner(model);
  jointForce->SetElOwner(model);
  if (ETttrt) ETttrt->SetElOwner(model);
}

void TETtvrv::SetName(const std::string& name) {
  TETGeneral::SetName(name);
  if (ETttrt) ETttrt->SetName(name);
}

// Lists the force laws under names such as "name.force2". A law that is itself a list adds its
// members under that prefix; otherwise one entry is added. The entry points to the law, which
// jointForce still owns.
void TETtvrv::AddScalarFrc(const std::string& name, TNamedList& list, int32_t position) {
  if (!HasForceLaw()) return;
  const std::string prefix = name + ".force" + IntToStr(position);
  if (TBFrcList* l = jointForce->ForceList()) {
    l->AddScalarFrc(prefix, list);
    return;
  }
  TNamedEntry e;
  e.Text = prefix;
  e.Object = jointForce->Force.get();
  list.push_back(std::move(e));
}

void TETtvrv::RemoveScalarFrc(TBasicElement* law) {
  // Compared by address, so a call with some other law changes nothing, and a null argument does
  // not match an absent law.
  if (law && jointForce->Force.get() == law) jointForce->SetForceType(sftNone);
}

// ---------------------------------------------------------------- TETttrt

TETttrt::TETttrt(TQWCustomObject* model, TReadWriteElement* owner)
    : TETGeneral(model, owner), TimeFunction(std::make_unique<TTimeFunction>(this)) {
  TimeFunction->SetTimeFunctionType(tfExpression);
}

TETttrt::~TETttrt() = default;

// Must follow a change of the time function once it may have been compiled. Clearing the error as
// well lets Evaluate try again after a faulty text was corrected.
void TETttrt::DropFormulas() {
  EvaluatorList.reset();
  CompileError.clear();
}

int32_t TETttrt::GetTimeFunctionType() const { return TimeFunction->GetTimeFunctionType(); }

void TETttrt::SetTimeFunctionType(int32_t kind) {
  TimeFunction->SetTimeFunctionType(kind);
  DropFormulas();
}

void TETttrt::SetNewSOfT(const std::string& text) {
  if (TimeFunction->GetTimeFunctionType() != tfExpression) return;
  // A text that differs in letter case alone is taken as the same function, which saves a new
  // compilation.
  if (LowerCase(text) == LowerCase(TimeFunction->sExpression)) return;
  TimeFunction->sExpression = text;
  DropFormulas();
}

bool TETttrt::IsConstant() const { return TimeFunction->IsConstant(); }

double TETttrt::Value(double t) { return TimeFunction->Value(t); }

// For an external function this looks up the procedure through the services; for other kinds it
// compiles. The address of fTimeCell goes into the formulas, so they are bound to this very
// object.
void TETttrt::InitRapidParser() {
  const int32_t kind = TimeFunction->GetTimeFunctionType();
  if (kind == tfExternal) {
    auto* mbs = dynamic_cast<TQWMBSObject*>(GetOwnerModel(this));
    if (mbs) fExternalTimeFunction = CallService(model::Services().ExternalTimeFunction, TExternalTimeProc{}, mbs, TimeFunction->sExternal);
    return;
  }
  EvaluatorList = CompileTimeFormulas(*TimeFunction, GetOwnerModel(this), &fTimeCell, &CompileError);
}

void TETttrt::Evaluate(double t, double& f, double& f1, double& f2) {
  const int32_t kind = TimeFunction->GetTimeFunctionType();
  // Compiles on first use. The check of CompileError keeps a function that failed from being
  // compiled again at each step. External functions are not prepared here, so InitRapidParser must
  // have been called for them.
  if (!EvaluatorList && CompileError.empty() && (kind == tfExpression || kind == tfLight || kind == tfSchedule))
    InitRapidParser();
  EvaluateTimeFormulas(*TimeFunction, EvaluatorList.get(), fTimeCell, t, f, f1, f2, &fExternalTimeFunction);
}

bool TETttrt::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TETGeneral::ReadParameter(name, value, errorCode)) return true;
  if (name == "x(t)" || name == "s(t)") {
    int32_t position = 0;
    // A faulty expression sets the error code but is still stored, so the text read from the model
    // is not lost.
    if (!VerifyExpression(value, etTimeFunction, fElOwner, false, position)) errorCode = 12;
    TimeFunction->sExpression = value;
    DropFormulas();
    return true;
  }
  if (name == "functionname") {
    SetIdentifierExpression(value, errorCode, TimeFunction->sExternal);
    return true;
  }
  if (name == "functiontype" || name == "function" || name == "factor") {
    // Dropped before the parameter is passed on, since a new type, function or factor makes the
    // compiled formulas out of date.
    DropFormulas();
    return TimeFunction->ReadParameter(name, value, errorCode);
  }
  return false;
}

TReadWriteElement* TETttrt::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  return TETGeneral::AddClassVariable(child);
}

void TETttrt::Save(std::vector<std::string>& lines) {
  TimeFunction->Save(lines);
  if (EtTvRv) {
    // Counterpart of the "hidden_ett" block: a time-given transformation carries its coordinate
    // twin along in the text.
    lines.push_back("    with hidden_etv;");
    EtTvRv->Save(lines);
  }
}

void TETttrt::ElAssign(TBasicElement* source, bool copyHandle) {
  TETGeneral::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TETttrt*>(source)) {
    TimeFunction->ElAssign(s->TimeFunction.get());
    // The list compiled so far belongs to the former function; the copy compiles its own at the
    // next Evaluate.
    DropFormulas();
  }
}

void TETttrt::RefreshNumeric() { TimeFunction->RefreshNumeric(); }

int32_t TETttrt::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = TimeFunction->ReplaceIdent(oldName, newName);
  // The formulas were compiled from the old text, so they are dropped if anything was replaced in
  // it.
  if (n > 0) DropFormulas();
  if (EtTvRv) n += EtTvRv->ReplaceIdent(oldName, newName);
  return n;
}

void TETttrt::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TETGeneral::Verify(errors, kindText, tag);
  // The time function's check takes no element, so entries added from this position on get the tag
  // where they have none. Earlier entries are left as they are.
  const size_t before = errors.size();
  TimeFunction->Verify(errors, kindText);
  for (size_t i = before; i < errors.size(); ++i)
    if (!errors[i].Element) errors[i].Element = tag;
}

void TETttrt::SetElOwner(TQWCustomObject* model) {
  TETGeneral::SetElOwner(model);
  if (EtTvRv) EtTvRv->SetElOwner(model);
}

// ---------------------------------------------------------------- TET

TET::TET(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  CanCopy = true;
  UniqueName = false;
  BasicElementType = etET;
  // The number given with "frclist" is the code on which ReadClassParameters enters its loop. The
  // hidden classes are registered here because this class decides where a twin is attached.
  AddOwnClassEntries(ClassList, [](TClassList& list) {
    list.AddSection("frclist", 1);
    list.AddClass("hidden_ett", ElementClassOf<TETttrt>());
    list.AddClass("scalarforce", ElementClassOf<TScalarForce>());
    list.AddClass("hidden_etv", ElementClassOf<TETtvrv>());
  });
}

TET::~TET() = default;

// Keeps the data object when the class stays the same, so TT to RT retains axis and time function.
// Otherwise the old object is destroyed, along with its force law or function, and pointers
// obtained from TC(), Var() or Time() become invalid.
void TET::SetETType(int32_t kind) {
  if (kind != fETType && DataClassOf(kind) != DataClassOf(fETType)) {
    ETData = MakeData(kind, fElOwner);
    if (ETData) {
      // A new data object knows just the model, so name and owner have to be passed on here.
      ETData->SetName(fName);
      ETData->SetBasicOwner(this);
    }
  }
  fETType = kind;
}

TVector3 TET::Axis() const {
  // Constant translations keep a vector of expressions instead of an axis, so for them the result
  // is the zero vector and SetAxis does nothing.
  if (TETGeneral* g = General()) return g->SimEVector;
  return {0.0, 0.0, 0.0};
}

void TET::SetAxis(const TVector3& axis) {
  if (TETGeneral* g = General()) g->SimEVector = axis;
}

double TET::Coord0() const {
  if (TETGeneral* g = General()) return g->lCoord0;
  return 0.0;
}

void TET::SetCoord0(double value) {
  if (TETGeneral* g = General()) g->lCoord0 = value;
}

// Position and orientation are both input and output. Calling this for one transformation after
// another chains them, and the order matters because each works in the frame left by the previous
// one.
void TET::Apply(TVector3& position, TMatrix3& orientation) const {
  if (!ETData) return;
  if (fETType == etTC) {
    TVector3 d;
    // The vector is given in the moving frame and must be turned into the outer one before it is
    // added.
    Mat3MulVec(orientation, TC()->NumVector, false, d);
    Vec3AddTo(position, d);
    return;
  }
  TVector3 e = Axis();
  if (fETType == etTV || fETType == etTT) {
    TVector3 d;
    Mat3MulVec(orientation, e, false, d);
    // The axis is not normalised, so its length scales the path: axis (0, 0, 2) with coordinate
    // 0.5 moves by 1.
    Vec3AddTo(position, Vec3ScaleBy(d, Coord0()));
    return;
  }
  TMatrix3 r, o;
  Mat3FromAxisAngle(e, r, Coord0() * kDegToRad);
  // Multiplying from the right turns about an axis of the current frame. The product goes into a
  // separate matrix because the orientation is still being read, and the position does not change.
  Mat3Mul(orientation, r, o);
  orientation = o;
}

// Builds the name and also stores it, which passes it on to the data. Axis (0, 0, 1) of kind TV
// gives "TVz", or "TVz(-)" when disabled; a slanted axis such as (1, 1, 0) gets no letter. The
// sign of the axis is not shown.
std::string TET::GetETName() {
  if (!ETData) {
    const std::string n = GetResText(722);
    SetName(n);
    return n;
  }
  const TVector3 v = fETType == etTC ? TC()->NumVector : Axis();
  std::string name = ETKindName(fETType);
  if (v.x != 0 && std::fabs(v.y) + std::fabs(v.z) < 1e-10) name += "x";
  else if (v.y != 0 && std::fabs(v.x) + std::fabs(v.z) < 1e-10) name += "y";
  else if (v.z != 0 && std::fabs(v.x) + std::fabs(v.y) < 1e-10) name += "z";
  if (!fEnabled) name += "(-)";
  SetName(name);
  return name;
}

void TET::ConvertToTimeFunction(const std::string& expression) {
  if (!IsVariable()) return;
  // Has to be read before the kind changes, since SetETType replaces the data object that holds
  // it.
  const TVector3 axis = Axis();
  SetETType(fETType == etTV ? etTT : etRT);
  SetAxis(axis);
  if (TETttrt* t = Time()) {
    t->SetTimeFunctionType(tfExpression);
    t->TimeFunction->sExpression = expression;
  }
}

bool TET::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "enabled") {
    // Only the exact text "true" enables, whereas "linear" below takes everything but "false" as
    // true.
    fEnabled = value == "true";
    return true;
  }
  if (name == "type") {
    const int32_t kind = KindOfWord(value);
    if (kind < 0) {
      // An unknown word is reported through the code and the old kind stays. True is still
      // returned, because the name itself was recognised.
      errorCode = 4;
      return true;
    }
    const bool changes = kind != fETType;
    SetETType(kind);
    // Between TV and RV, or TT and RT, the data object survives, so its former axis would show
    // through if the text gave just some of the components.
    if (changes && kind != etTC) SetAxis({0.0, 0.0, 0.0});
    return true;
  }
  if (ETData && ETData->ReadParameter(name, value, errorCode)) return true;
  if (name == "canlinear" || name == "linear") {
    CanLinear = LowerCase(value) != "false";
    return true;
  }
  return false;
}

int32_t TET::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // The base class returns 1 when it meets a "frclist" section; other results are handed to the
  // caller unchanged.
  int32_t k = TBasicElement::ReadClassParameters(reader, command);
  // "with frclist;": the coordinate's force list reads the block up to its
  // end, then the transformation goes on (a block without such a list is
  // read into a list of its own and dropped, so the text stays in step)
  for (int32_t n = 0; k == 1 && !reader.FlagEnd && n < 1000; ++n) {
    TBFrcList* list = IsVariable() ? Var()->jointForce->ForceList() : nullptr;
    std::unique_ptr<TBFrcList> dropped;
    if (!list) {
      dropped = std::make_unique<TBFrcList>(fElOwner);
      list = dropped.get();
    }
    list->ReadClassParameters(reader, command);
    // The input ended inside the block, so nothing is left to read for the transformation.
    if (reader.FlagEnd) return -1;
    k = TBasicElement::ReadClassParameters(reader, command);
  }
  return k;
}

TReadWriteElement* TET::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  if (auto* tt = dynamic_cast<TETttrt*>(child.get())) {
    if (TETtvrv* v = Var()) {
      // the hidden time-given twin of a coordinate
      child.release();
      // Ownership passes from the reader to the coordinate, which is why the child was released
      // just before. The twin takes over the axis so that both describe the same motion.
      v->ETttrt.reset(tt);
      tt->SimEVector = v->SimEVector;
      tt->SetBasicOwner(this);
      return tt;
    }
    // Without a coordinate to attach to, the child stays with the caller, who still owns it and
    // can read the block into it.
    return child.get();
  }
  if (auto* tv = dynamic_cast<TETtvrv*>(child.get())) {
    if (TETttrt* t = Time()) {
      child.release();
      // The reverse case: the coordinate twin of a time-given transformation, with the same
      // transfer of ownership and axis.
      t->EtTvRv.reset(tv);
      tv->SimEVector = t->SimEVector;
      tv->SetBasicOwner(this);
      return tv;
    }
    return child.get();
  }
  if (dynamic_cast<TScalarForce*>(child.get())) {
    if (TETtvrv* v = Var()) {
      child.reset();
      // As in TETtvrv, the block is read into the existing force element and the new one is
      // discarded.
      return v->jointForce.get();
    }
    return child.get();
  }
  return TBasicElement::AddClassVariable(child);
}

void TET::Save(std::vector<std::string>& lines) {
  // A transformation without data writes nothing, and the range check protects the index into the
  // kind words.
  if (!ETData || fETType < 0 || fETType > 5) return;
  // The type stands first because reading it creates the data object and clears the axis;
  // parameters placed before it would be lost.
  std::string header = std::string("  with et; type=") + kKindWords[fETType] + "; ";
  if (!fEnabled) header += "enabled = false; ";
  lines.push_back(header);
  TBasicElement::Save(lines);
  if (fETType == etTC) {
    TETtc* c = TC();
    static const char* const kKeys[3] = {"ex", "ey", "ez"};
    for (int32_t i = 0; i < 3; ++i) {
      const std::string& s = c->StrVector[static_cast<size_t>(i)];
      if (NegativizeTc) {
        // An empty text is left out here, as negating it would give "-()", which is no expression.
        if (!Trim(s).empty()) WriteStringParam(lines, Negated(s), kKeys[i]);
      } else {
        WriteStringParam(lines, s, kKeys[i]);
      }
    }
  } else {
    const TVector3 e = Axis();
    WriteFloatParam(lines, "ex", e.x);
    WriteFloatParam(lines, "ey", e.y);
    WriteFloatParam(lines, "ez", e.z);
    WriteFloatParam(lines, "coord0", Coord0());
  }
  // Force law or time function follow the axis, so that they are read into a data object that
  // already exists.
  if (IsNonConstant()) ETData->Save(lines);
}

void TET::SetBasicOwner(TBasicElement* element) {
  TBasicElement::SetBasicOwner(element);
  if (ETData) ETData->SetBasicOwner(element);
}

void TET::SetName(const std::string& name) {
  TBasicElement::SetName(name);
  if (ETData) ETData->SetName(name);
}

void TET::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  if (ETData) ETData->SetElOwner(model);
}

void TET::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TET*>(source);
  // Besides elements of another class this stops self-assignment.
  if (!s || s == this) return;
  CanLinear = s->CanLinear;
  // Makes a data object of the source's class, so that the ElAssign below finds matching types on
  // both sides.
  SetETType(s->fETType);
  if (ETData && s->ETData) ETData->ElAssign(s->ETData.get(), copyHandle);
  fEnabled = s->fEnabled;
}

void TET::RefreshNumeric() {
  if (ETData) ETData->RefreshNumeric();
}

int32_t TET::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ETData ? ETData->ReplaceIdent(oldName, newName) : 0;
}

void TET::Scan(const TScanProc& callback, TScanRecord* data) {
  TBasicElement::Scan(callback, data);
  // The data object is visited after the transformation itself, so a callback reaches both.
  if (ETData) ETData->Scan(callback, data);
}

void TET::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  // The data object checks its own content; a transformation without one is itself an error.
  if (ETData)
    ETData->Verify(errors, kindText, tag);
  else
    AddJointError(errors, kindText, 239, tag);
}

}  // namespace qw
