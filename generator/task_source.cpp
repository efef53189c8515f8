// The task source of one model: types, memory and parameters, element
// branches, AllCalc and EqCalc, variable procedures, the user unit and the
// project file with its export list, each written through the code writer
// of the generation's language.
#include "generator/task_source.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "generator/body_kinematics.h"
#include "generator/expression_derivative.h"
#include "generator/expression_printing.h"
#include "generator/force_derivation.h"
#include "generator/generator_data.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/time_function.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"

namespace qw {

// Is joined to LangName and to file names without a separator, so it must already end with one.
std::string TaskFolder;
// Becomes part of unit names, type names and identifiers of the generated source; WriteTaskSource
// removes its spaces before the first unit is written.
std::string TaskId;
// May be null, in which case Protocol drops its lines. Nothing here creates or frees the vector.
std::vector<std::string>* GenerationProtocol = nullptr;
// The number of symbols above N_Global_Symbols, which is also the length of the array "_" in each
// instance record. With SymbolCounter 1250 and N_Global_Symbols 1000 it is 250. It is set by a
// symbolic generation only, so its readers test Symbolic first.
int32_t GeneratedSymbolCount = 0;
// A name's position is the code k that WriteOptionalProcHeader and WriteOptionalProcBody switch
// on. WriteTaskSource appends the three rail procedures behind these two, at 2, 3 and 4, so a
// change of order here must be made there too.
std::vector<std::string> OptionalUserProcs = {"Get1stOrderODE", "Get2ndOrderODE"};
// Names of the user functions that a numeric task has to export; WriteUserUnit collects them and
// WriteProjectFile reads them, so the user unit must come first.
std::vector<std::string> NumericUserExports;
// Branches of DoElement are numbered from 1: kinematics up to KinematicsCaseNumber, forces from
// there to ForcesCaseNumber, the mass matrix up to ElementCaseCount. WriteElementUnit sets them
// and WriteAllCalcUnit places its calls by them.
int32_t ElementCaseCount = 0, KinematicsCaseNumber = 0, ForcesCaseNumber = 0;
// The subexpression whose Symbol equals one of these is the last of its block. As long as no entry
// has that number, the block is not closed by it.
int32_t KinematicsProductsEnd = 100000000, ForceProductsEnd = 100000000;

namespace {

using Strings = std::vector<std::string>;

// This and the next three are copies of the model's and the generation's settings, taken once at
// the start of WriteTaskSource; the unit writers rely on them and do not look at the model again.
bool Symbolic = true;
int32_t Method = 0;
bool Linear = false;
bool RailVehicle = false;

TQWPolyglot& W() { return CurrentWriter(); }
std::string S(long long n) { return IntToStr(n); }
// LangName serves as a folder below TaskFolder and must end with a separator, since the unit name
// follows directly.
std::string UnitPath(const std::string& unit) { return "@" + TaskFolder + W().LangName + unit; }
void Protocol(const std::string& line) {
  if (GenerationProtocol) GenerationProtocol->push_back(line);
}
// the standard opening of a procedure body: the subsystem's variables
void StandardOpening() {
  // Emits the local pointer "_" to the instance record chosen by SubIndx and _isubs. The procedure
  // must therefore have a parameter _isubs, and its unit must include the types and memory units.
  // Printed fields and temporaries are reached through this pointer.
  TQWPolyglot& w = W();
  w.locVar({"~_" + TaskId + "VarPtr", "_"});
  w.Let("_", w.Elem("_PzAll", {w.Elem("SubIndx", {"_isubs"})}));
}
// a polynomial printed and released
std::string Consumed(ReihePtr& p) {
  // The polynomial is gone after the call, so this is for the last print of a value only; a
  // quantity that a later unit still needs goes through PrintPoly.
  std::string s = PrintPoly(p);
  FreePoly(p);
  return s;
}
// A null joint counts as not removable, so callers may pass the result of a failed cast.
bool Removable(TJoint* j) { return j && j->CanRemoveJoint(); }

// ---------------------------------------------------------------- identifiers

bool TakesPart(const TIdentifier* id) {
  // The name "t" is left out because the generated code has its own t, which ParCalc sets from its
  // argument.
  if (!id) return false;
  const std::string n = Trim(id->Name);
  return !n.empty() && n != "t";
}

// The order of this list, followed by the included submodels in turn, defines the parameter
// numbers. The field, numeric, expression and value writers all walk it, so they agree on which
// _parmarr element belongs to which identifier.
std::vector<TIdentifier*> TakingPart(TQWCustomObject& model) {
  std::vector<TIdentifier*> r;
  if (!model.IdentifierList) return r;
  for (int32_t i = 0; i < model.IdentifierList->Count(); ++i)
    if (TIdentifier* id = model.IdentifierList->GetItem(i); TakesPart(id)) r.push_back(id);
  return r;
}

// External subsystems and those without a model object contribute neither fields nor parameter
// numbers. The identifier writers share this filter; skipping a subsystem in just one of them
// would shift the numbers of everything behind it.
std::vector<TSubsystem*> IncludedSubsystems(TQWCustomObject& model) {
  std::vector<TSubsystem*> r;
  for (int32_t i = 0; i < model.SubsList.Count(); ++i) {
    auto* s = dynamic_cast<TSubsystem*>(model.SubsList[i]);
    if (s && s->fSubsType != ssMBSExternal && s->fSubSystem) r.push_back(s);
  }
  return r;
}

// The path repeats the nesting that WriteIdentifierFields gives the record: identifier m in
// submodel b of submodel a is the field a.b.m of "_".
std::string FieldText(TQWCustomObject& model, const TIdentifier* id) {
  return W().FieldPtr("_", GenerationPathToName(&model) + Trim(id->Name));
}

// ---------------------------------------------------------------- types unit

void WriteTypesUnit(TQWMBSObject& model) {
  // Declares the record of one model instance: first the identifiers, nested by submodel, then in
  // a symbolic task the work fields that AllCalc fills and the printed expressions read. A field
  // added here is reserved by InPzMem through sizeof of the record.
  TQWPolyglot& w = W();
  w.Header("@_T" + TaskId);
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  w.AddConst("e", 2.7182818285);
  w.TypeBegin();
  w.tStructBegin("_" + TaskId + "Vars");
  WriteIdentifierFields(model);
  // A numeric task needs the identifiers only; temporaries, sines, time functions and joint forces
  // exist just for the symbolic equations.
  if (Symbolic) {
    w.simpVar({"~VectRPtr", "_"});
    w.simpVar({"~VectRPtr", "_ap"});
    // The coordinate slots come first and the time variables behind them. A negative entry marks
    // an angle and gets a sine and a cosine named by its slot: with entries +1, -1, +2 only slot 2
    // gets fields, _s2 and _c2.
    for (int32_t i = 1; i <= CoordinateSlotCount + TimeVariableCount && static_cast<size_t>(i) < CoordSymbols.size(); ++i)
      if (CoordSymbols[static_cast<size_t>(i)] < 0) {
        w.simpVar({"~real_", "_s" + S(i)});
        w.simpVar({"~real_", "_c" + S(i)});
      }
    for (size_t i = 0; i < TimeFunctionList.size(); ++i) {
      // A secondary function gets no fields but keeps its place in the count. With three functions
      // of which the second is secondary, the fields are _timefunc1 and _timefunc3, the numbers
      // AllCalc uses as well.
      if (TimeFunctionList[i]->SecondaryFunction) continue;
      const std::string n = "_timefunc" + S(static_cast<long long>(i) + 1);
      w.simpVar({"~real_", n});
      // The suffixes _1 and _2 hold the first and second time derivatives.
      w.simpVar({"~real_", n + "_1"});
      w.simpVar({"~real_", n + "_2"});
    }
    for (int32_t i = 1; i <= JointForceCount; ++i) w.simpVar({"~real_", "_jf" + S(i)});
  }
  w.tStructEnd("_" + TaskId + "Vars");
  // Pascal needs a named array type behind the pointer, bounded by NSubsMax, and allows _PzPtr to
  // name _PzArr before its declaration within one type block. In C a pointer to pointers does the
  // same job.
  if (GenerationLanguage == 0) {
    w.Add("_" + TaskId + "VarPtr = ^_" + TaskId + "Vars;");
    w.Add("_PzPtr = ^_PzArr;");
    w.Add("_PzArr = array[1..NSubsMax] of _" + TaskId + "VarPtr;");
  } else {
    w.Add("typedef _" + TaskId + "Vars*  _" + TaskId + "VarPtr;");
    w.Add("typedef _" + TaskId + "Vars** _PzPtr;");
  }
  w.TypeEnd();
  w.Implem();
  w.InitEnd();
  w.ToFile(UnitPath("_T" + TaskId));
}

// ---------------------------------------------------------------- memory and parameters

void WriteMemoryUnit(TQWMBSObject& model) {
  // Writes the unit that owns the instance records: InPzMem allocates them, ParCalc and
  // GetIdentifiers move parameters in and out, GetParamStructure hands out a record's address and
  // FreePzMem releases them.
  TQWPolyglot& w = W();
  const bool C = GenerationLanguage == 1;
  const std::string vars = "_" + TaskId + "Vars";
  const std::string ptr = "~_" + TaskId + "VarPtr";
  const std::string self = w.Elem("_PzAll", {w.Elem("SubIndx", {"_isubs"})});
  struct Head {
    std::string name, result;
    Strings params;
  };
  // One table feeds both the interface declarations and the bodies, so the two cannot disagree.
  // The bodies below pick their entry by index 0 to 4, so a new procedure belongs at the end.
  const std::vector<Head> heads = {
      {"InPzMem", "", {"~integer", "_nsubs"}},
      {"FreePzMem", "", {"~integer", "_nsubs"}},
      {"ParCalc", "", {"~real_", "_t", "~integer", "_isubs", "~VectRPtr", "_parmarr"}},
      {"GetIdentifiers", "", {"~integer", "_isubs", "~VectRPtr", "_parmarr"}},
      {"GetParamStructure", "pointer", {"~integer", "_isubs"}}};
  w.Header("@" + TaskId + "C");
  w.Interf();
  w.Include({"CtvSt", "CtvDll", "_T" + TaskId});
  w.globVar({"~_PzPtr", "_PzAll", "_PzAll" + TaskId, "~MatrRPtr", "_lMassMatrix"});
  for (const Head& h : heads) w.FuncHeader(h.name, h.result, h.params, 9);
  w.Implem();
  // InPzMem: the records of the instances
  w.FuncBegin(heads[0].name, "", heads[0].params, 9);
  w.locVar({"~integer", "i", ptr, "_"});
  // For a language other than Pascal or C the procedure is written with an empty body.
  if (GenerationLanguage == 0 || C) {
    w.Let("_PzAll", std::string(C ? "(" + vars + "**)" : "") + w.FuncCall("QWGetMem", {"_nsubs*sizeof(pointer)"}));
    // The same address is also kept under a name that carries the task's identifier.
    w.Let("_PzAll" + TaskId, "_PzAll");
    w.Let("LocalSubsystemCount", "_nsubs");
    w.ForBegin("i", "1", "_nsubs");
    w.Let(w.Elem("_PzAll", {"i"}), std::string(C ? "(" + vars + "*)" : "") + w.FuncCall("QWGetMem", {"sizeof(" + vars + ")"}));
    if (Symbolic && GeneratedSymbolCount > 0) {
      // The local "_" does not point to this record yet, so the field is addressed through the
      // array element.
      const std::string target = C ? w.FieldPtr(w.Elem("_PzAll", {"i"}), "_") : w.Elem("_PzAll", {"i"}) + "._";
      w.Let(target, std::string(C ? "(real_*)" : "") + w.FuncCall("QWGetMem", {S(GeneratedSymbolCount) + "*sizeof(real_)"}));
      // WriteConstantSymbols addresses the temporaries through "_", so the pointer has to be set
      // before its statements.
      w.Let("_", w.Elem("_PzAll", {"i"}));
      // The constants are written inside the loop over the instances, so each record gets its own
      // set once, at allocation, and later calculations only read them.
      WriteConstantSymbols();
    }
    w.ForEnd();
  }
  w.FuncEnd();
  // FreePzMem
  w.FuncBegin(heads[1].name, "", heads[1].params, 9);
  w.locVar({"~integer", "i", "j"});
  w.ForBegin("i", "1", "_nsubs");
  // The array of temporaries goes before the record that holds its address. The condition has to
  // stay the same as in InPzMem, or the field would be freed without having been allocated.
  if (Symbolic && GeneratedSymbolCount > 0) w.ProcCall("QWFreeMem", {w.FieldPtr(w.Elem("_PzAll", {"i"}), "_")});
  w.ProcCall("QWFreeMem", {w.Elem("_PzAll", {"i"})});
  w.ForEnd();
  w.ProcCall("QWFreeMem", {"_PzAll"});
  w.FuncEnd();
  // ParCalc: numeric parameters in, expression parameters computed, new symbols
  w.FuncBegin(heads[2].name, "", heads[2].params, 9);
  w.locVar({ptr, "_"});
  // Parameter expressions may contain the time, so t is set ahead of them.
  w.Let("t", "_t");
  w.Let("_", self);
  // Numeric and expression parameters are written in two walks that both count every identifier,
  // so the counter starts at 0 for each. All numeric values are stored before the first
  // expression, which may use them.
  int32_t k = 0;
  WriteNumericParameters(model, k);
  k = 0;
  WriteExpressionParameters(model, k);
  if (Symbolic)
    for (const auto& ns : NewSymbolList) {
      // An expression that became a symbol of its own is translated in the model it comes from,
      // where its names are known. These assignments stand behind the parameters because they may
      // read them.
      GenerationModel = ns->Owner;
      TranslationMode = 0;
      std::string e = ns->Expression;
      TranslateExpression(e);
      w.Let(PrintPoly(ns->P), e);
    }
  // 2 is the mode that the writers put back after using another one; a mode left over here would
  // change how the next unit's expressions are translated.
  TranslationMode = 2;
  w.FuncEnd();
  // GetIdentifiers
  w.FuncBegin(heads[3].name, "", heads[3].params, 9);
  w.locVar({ptr, "_"});
  w.Let("_", self);
  k = 0;
  // Unlike ParCalc this copies every parameter, numeric or computed, from the record back to the
  // array.
  WriteParameterValues(model, k);
  w.FuncEnd();
  // GetParamStructure
  w.FuncBegin(heads[4].name, heads[4].result, heads[4].params, 9);
  w.locVar({});
  w.Result(self);
  w.FuncEnd();
  w.InitEnd();
  w.ToFile(UnitPath(TaskId + "C"));
}

// ---------------------------------------------------------------- element unit

// the statements of one branch of the element procedure: subexpression
// entries, or the mass-matrix element (I, J)
struct TElementItem {
  const TSubexpressionEntry* Entry = nullptr;
  int32_t I = 0, J = 0;
};

// a branch longer than this is written as procedures of at most this many
// statements that the branch calls in turn: compilers take time growing
// faster than a procedure's length, and fpc refuses a procedure that needs
// more registers than it has
constexpr size_t kElementChunkStatements = 800;

// Cuts the list of subexpressions at the two end symbols, adds the mass matrix as a last branch,
// and writes the branches as cases of DoElement. Take symbols 11 to 14, ends at 12 and 14, and one
// coordinate: branch 1 holds 11 and 12, branch 2 holds 13 and 14, branch 3 the matrix, so the case
// numbers are 1, 2 and 3.
void WriteElementUnit() {
  TQWPolyglot& w = W();
  // The counters are global and grow as statements are printed; starting from zero makes the
  // totals at the end those of this unit alone.
  AdditionCount = MultiplicationCount = 0;
  ElementCaseCount = KinematicsCaseNumber = ForcesCaseNumber = 0;
  // 1. the branches: kinematics, forces and the mass matrix's lower triangle
  std::vector<std::vector<TElementItem>> cases;
  bool open = false;
  // A branch is opened only when there is something to put into it, so an end symbol on the very
  // last entry leaves no empty branch behind.
  auto openBranch = [&] {
    if (open) return;
    cases.emplace_back();
    open = true;
  };
  const TSubexpressionEntry* first = FirstSubexpressionEntry();
  for (const TSubexpressionEntry* e = first; e; e = e->Next) {
    openBranch();
    // The entry is stored before its symbol is compared, so the end entry still belongs to the
    // block that it closes.
    cases.back().push_back({e, 0, 0});
    if (e->Symbol == KinematicsProductsEnd) {
      open = false;
      KinematicsCaseNumber = static_cast<int32_t>(cases.size());
    } else if (!Linear && e->Symbol == ForceProductsEnd) {
      // A linear model has no separate block for the mass matrix and skips this test; its
      // ForcesCaseNumber is then raised to the kinematics number below.
      open = false;
      ForcesCaseNumber = static_cast<int32_t>(cases.size());
    }
  }
  // Makes the mass matrix start a branch of its own even if the last subexpressions were not
  // closed by an end symbol.
  open = false;
  // no force products: the forces block has no branch of its own and the
  // mass-matrix block follows the kinematics block
  if (ForcesCaseNumber < KinematicsCaseNumber) ForcesCaseNumber = KinematicsCaseNumber;
  // Method 1 gets no mass-matrix branch, and for a linear model EqCalc writes the elements itself.
  if (Method != 1 && !Linear) {
    for (int32_t i = 1; i <= CoordinateCount; ++i)
      for (int32_t j = 1; j <= i; ++j) {
        // Stands before the test for a zero element, so the branch exists as soon as there is a
        // coordinate, even if no element has an expression.
        openBranch();
        // The polynomials are kept for the upper triangle and written to the lower one: element
        // (3, 1) of the generated matrix comes from MassMatrix[1][3]. An index beyond the tables
        // counts as zero, and zero elements are not assigned.
        if (static_cast<size_t>(j) < MassMatrix.size() && static_cast<size_t>(i) < MassMatrix[static_cast<size_t>(j)].size())
          if (MassMatrix[static_cast<size_t>(j)][static_cast<size_t>(i)]) cases.back().push_back({nullptr, i, j});
      }
  }
  ElementCaseCount = static_cast<int32_t>(cases.size());
  // the operations of each branch, counted as its statements are written
  std::vector<int32_t> adds(cases.size(), 0), muls(cases.size(), 0);
  // Writes the statements from up to, but not including, to. The operations are added rather than
  // stored, because a long branch is written in several calls.
  auto writeItems = [&](size_t c, size_t from, size_t to) {
    const int32_t a0 = AdditionCount, m0 = MultiplicationCount;
    for (size_t k = from; k < to; ++k) {
      const TElementItem& item = cases[c][k];
      if (const TSubexpressionEntry* e = item.Entry) {
        if (e->Kind == 1)
          WriteSumSymbol(e->Terms, e->Signs, static_cast<int32_t>(e->Terms.size()), e->Symbol);
        else
          WriteProductSymbol(e->Factors, e->Symbol);
      } else {
        const Reihe* m = MassMatrix[static_cast<size_t>(item.J)][static_cast<size_t>(item.I)];
        w.Let(w.Elem("_lMassMatrix", {S(item.I), S(item.J)}), PrintPoly(m));
      }
    }
    adds[c] += AdditionCount - a0;
    muls[c] += MultiplicationCount - m0;
  };
  // Both numbers are shown from 1: the third piece of the second branch is DoElement2p3.
  auto chunkName = [](size_t c, size_t k) { return "DoElement" + S(static_cast<int32_t>(c + 1)) + "p" + S(static_cast<int32_t>(k + 1)); };
  // 2. the unit: the procedures of the long branches, then the element procedure
  const Strings params = {"~VectRPtr", "_x", "_v", "~integer", "_mode", "_isubs"};
  // The pieces take the parameters of DoElement without _mode, which only the selection needs.
  const Strings chunkParams = {"~VectRPtr", "_x", "_v", "~integer", "_isubs"};
  w.Header("@" + TaskId + "E");
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  w.FuncHeader("DoElement", "", params, 9);
  w.Implem();
  w.Include({TaskId + "C", "_T" + TaskId});
  // The pieces are not declared in the interface, so they have to stand in front of DoElement,
  // which calls them.
  for (size_t c = 0; c < cases.size(); ++c) {
    if (cases[c].size() <= kElementChunkStatements) continue;
    // A branch of 2000 statements starts pieces at 0, 800 and 1600, with 800, 800 and 400
    // statements. The loop that writes the calls steps in the same way, so both yield the same
    // names.
    for (size_t from = 0, k = 0; from < cases[c].size(); from += kElementChunkStatements, ++k) {
      w.FuncBegin(chunkName(c, k), "", chunkParams, 0);
      StandardOpening();
      writeItems(c, from, std::min(cases[c].size(), from + kElementChunkStatements));
      w.FuncEnd();
    }
  }
  w.FuncBegin("DoElement", "", params, 0);
  StandardOpening();
  w.SwitchBegin("_mode");
  // Without subexpressions there may be no branch at all, and the selection would be empty; case 0
  // gives it one.
  if (!first) {
    w.CaseBegin("0");
    w.CaseEnd();
  }
  for (size_t c = 0; c < cases.size(); ++c) {
    w.CaseBegin(S(static_cast<int32_t>(c + 1)));
    if (cases[c].size() <= kElementChunkStatements) {
      writeItems(c, 0, cases[c].size());
    } else {
      // The calls keep the order of the statements, since a later piece may read temporaries
      // formed by an earlier one. That works across procedures because the temporaries are in the
      // instance record and not in local variables.
      for (size_t from = 0, k = 0; from < cases[c].size(); from += kElementChunkStatements, ++k)
        w.ProcCall(chunkName(c, k), {"_x", "_v", "_isubs"});
    }
    w.CaseEnd();
  }
  int32_t kinAdd = 0, kinMul = 0, frcAdd = 0, frcMul = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    // The index c counts from 0 and the case numbers from 1, so "less than" takes in the block's
    // last branch.
    if (static_cast<int32_t>(c) < KinematicsCaseNumber) {
      kinAdd += adds[c];
      kinMul += muls[c];
    } else if (static_cast<int32_t>(c) < ForcesCaseNumber) {
      frcAdd += adds[c];
      frcMul += muls[c];
    }
  }
  w.SwitchEnd();
  w.FuncEnd();
  w.InitEnd();
  w.ToFile(UnitPath(TaskId + "E"));
  const int32_t A = AdditionCount, M = MultiplicationCount;
  Protocol("      NUMBER OF OPERATIONS");
  Protocol("  Kinematics   +/- : " + S(kinAdd) + "; * :" + S(kinMul));
  Protocol("  Forces       +/- : " + S(frcAdd) + "; * :" + S(frcMul));
  // Counted as the remainder: every operation that belongs to neither the kinematics nor the
  // forces branches.
  Protocol("  Mass matrix  +/- : " + S(A - frcAdd - kinAdd) + "; * :" + S(M - frcMul - kinMul));
  Protocol("  Altogether   +/- : " + S(A) + "; * :" + S(M));
}

// ---------------------------------------------------------------- AllCalc and EqCalc

std::string WithPower(const std::string& text) {
  std::string r;
  ReplacePowerOperators(text, "power", r);
  return r;
}

// Takes a copy, since the translation works in place. The result depends on GenerationModel and
// TranslationMode, which the caller has to set first.
std::string Translated(std::string text) {
  TranslateExpression(text);
  return text;
}

// the kind of a time function as AllCalc writes it
int32_t TimeFunctionKind(const TTimeFunctionS& f) {
  // Returns 0 for an expression, 1 for a user procedure, 2 for a schedule and 3 for values from a
  // file. The user procedure is tested first, so TFunction is not looked at for it; without a
  // TFunction the answer is 0.
  if (f.FunctionType == 1) return 1;
  const auto* tf = static_cast<const TTimeFunction*>(f.TFunction);
  if (tf && tf->GetTimeFunctionType() == tfSchedule) return 2;
  if (tf && tf->GetTimeFunctionType() == tfFile) return 3;
  return 0;
}

// value and derivatives of expression E into V, V1, V2
void WriteTimeExpression(const std::string& E, const std::string& V, const std::string& V1, const std::string& V2) {
  // The second derivative is obtained by differentiating the text of the first. Both are formed
  // from the model's text before any translation, because afterwards the names are those of the
  // generated code.
  TQWPolyglot& w = W();
  // C distinguishes upper and lower case in names, so the derivative must keep the spelling.
  const bool keepCase = GenerationLanguage != 0;
  const std::string D1 = DifferentiateExpression(E, "t", keepCase);
  const std::string D2 = DifferentiateExpression(D1, "t", keepCase);
  // The mode stays at 1 on return; callers set it back to 2 when they are done with the time
  // function.
  TranslationMode = 1;
  w.Let(V, Translated(E));
  w.Let(V1, Translated(D1));
  w.Let(V2, Translated(D2));
}

// AllCalc is written as up to three blocks, each run only if CommonData asks for it: kinematics
// with time functions, sines and cosines, then forces, then the mass matrix. The calls of
// DoElement are spread over them by the case numbers, so WriteElementUnit must have run before.
void WriteAllCalcUnit(TQWMBSObject& model) {
  TQWPolyglot& w = W();
  const Strings params = {"~VectRPtr", "_x", "_v", "~&integer", "_isubs", "~real_", "_alpha", "_alpha2"};
  auto FP = [&](const std::string& p, const std::string& f) { return w.FieldPtr(p, f); };
  w.Header("@Al" + TaskId);
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  w.FuncHeader("AllCalc", "", params, 9);
  w.Implem();
  w.Include({"Cl" + TaskId, "_T" + TaskId, TaskId + "C", TaskId + "E", "DGetVars"});
  w.FuncBegin("AllCalc", "", params, 0);
  w.locVar({"~_" + TaskId + "VarPtr", "_"});
  w.Let("_", w.Elem("_PzAll", {w.Elem("SubIndx", {"_isubs"})}));
  w.Let("_GAlpha", "_alpha");
  w.Let("_GAlpha2", "_alpha2");
  // kinematics block
  w.IfBegin(w.LEql(FP("CommonData", "KinemCalculation"), "1"));
  if (!Linear && Method != 1) w.Let(FP("_", "_ap"), FP("CommonData", "APredVector"));
  w.TryBegin();
  // The user's procedure runs ahead of the time functions, so whatever it changes in the record is
  // already in effect when they are evaluated.
  w.ProcCall("TimeFuncCalc", {"t", "_x", "_v", "_isubs"});
  // Functions read from a file have a numbering of their own, from 0. With an expression followed
  // by two file functions, the calls carry 0 and 1 although the list positions are 2 and 3.
  int32_t fileFunctions = 0;
  for (size_t n = 0; n < TimeFunctionList.size(); ++n) {
    const TTimeFunctionS& f = *TimeFunctionList[n];
    if (f.SecondaryFunction) continue;
    GenerationModel = f.Owner;
    // The list position, with secondary functions counted, so the number fits the fields declared
    // by WriteTypesUnit.
    const std::string N = S(static_cast<long long>(n) + 1);
    const std::string V = FP("_", "_timefunc" + N), V1 = FP("_", "_timefunc" + N + "_1"),
                      V2 = FP("_", "_timefunc" + N + "_2");
    switch (TimeFunctionKind(f)) {
      case 0:
        WriteTimeExpression(f.fExpression, V, V1, V2);
        TranslationMode = 2;
        break;
      case 1:
        // The arguments follow kUserTimeList, the parameter list with which the user unit declares
        // the procedure.
        w.ProcCall(f.fExpression, {"_isubs", "t", V, V1, V2});
        break;
      case 2: {
        const auto* tf = static_cast<const TTimeFunction*>(f.TFunction);
        TranslationMode = 1;
        // Limits and expressions are paired by index; if the lists differ in length, only the
        // complete pairs are used.
        const size_t pieces = std::min(tf->SheduleT.size(), tf->SheduleFunction.size());
        for (size_t k = 0; k < pieces; ++k) {
          const std::string L = Translated(WithPower(tf->SheduleT[k]));
          // Each further piece is nested in the "else" of the one before. With limits 1 and 3, t =
          // 2 fails the first test and takes the second expression, so the limits are expected in
          // ascending order.
          if (k > 0) w.IfElse();
          w.IfBegin(w.LLt("t", L));
          WriteTimeExpression(WithPower(tf->SheduleFunction[k]), V, V1, V2);
        }
        // Every piece opened one condition inside the previous one, so as many have to be closed.
        for (size_t k = 0; k < pieces; ++k) w.IfEnd();
        TranslationMode = 2;
        break;
      }
      case 3:
        w.ProcCall("GetTFunctionFromFile", {"_isubs", S(fileFunctions++), V, V1, V2});
        break;
      default:
        break;
    }
  }
  w.TryEnd();
  w.ExceptBegin();
  // The parameter _isubs is passed by reference; -2 tells the caller that the time functions
  // failed, and the exit keeps the element branches from running on incomplete values.
  w.Let("_isubs", "-2");
  w.Exit_1();
  w.ExceptEnd();
  // sines and cosines of the angles
  const int32_t T = TranslationalCount;
  // Same range and same sign test as in WriteTypesUnit, so exactly the declared _s and _c fields
  // are filled. This stands before the calls of DoElement, whose statements read them.
  for (int32_t c = 1; c <= CoordinateSlotCount + TimeVariableCount && static_cast<size_t>(c) < CoordSymbols.size(); ++c) {
    const int32_t s = CoordSymbols[static_cast<size_t>(c)];
    if (s >= 0) continue;
    std::string A;
    if (c <= CoordinateSlotCount) {
      // The names of the angles follow those of the translational coordinates: with three
      // translations, the entry -2 stands for symbol 3 + 2 = 5.
      A = SymbolNames.at(static_cast<size_t>(T - s));
    } else {
      for (const auto& f : TimeFunctionList)
        if (f->CoorIndex == c) A = PrintPoly(f->_Function);
    }
    if (GenerationLanguage == 1) {
      // both from one value of the angle, so that the compiler forms them in one call
      w.ProcCall("_sincos", {A, FP("_", "_s" + S(c)), FP("_", "_c" + S(c))});
    } else {
      w.Let(FP("_", "_s" + S(c)), w.FuncCall("sin", {A}));
      w.Let(FP("_", "_c" + S(c)), w.FuncCall("cos", {A}));
    }
  }
  // the element branches in their blocks
  for (int32_t b = 0; b <= ElementCaseCount; ++b) {
    if (b > 0) w.ProcCall("DoElement", {"_x", "_v", S(b), "_isubs"});
    if (b == KinematicsCaseNumber) {
      // Closes the kinematics block, which has been open since before the time functions.
      w.IfEnd();
      w.IfBegin(w.LEql(FP("CommonData", "ForcesCalculation"), "1"));
      // Set here as well as in the kinematics block, because the two are requested separately and
      // this one may run alone.
      if (Method != 1) w.Let(FP("_", "_ap"), FP("CommonData", "APredVector"));
      // The flag is true just around the joint-force calls and is set back below.
      w.Let("PredictorClc", "true");
      if (JointForceCount > 0) {
        w.ProcCall("GetJFrc", {"_isubs"});
        // Numbers the joint forces from 1 in model order. Skipped joints and transformations
        // without a force polynomial do not use up a number.
        int32_t r = 0;
        const int32_t joints = model.ElementCount(etJoint, false, false);
        std::map<TJoint*, const TJointInfoRecord*> infos;
        // The records are found by the joint's address, so JointInfo need not be in the model's
        // order.
        for (const TJointInfoRecord& info : JointInfo) infos[info.Joint] = &info;
        for (int32_t m = 0; m < joints; ++m) {
          auto* joint = dynamic_cast<TJoint*>(model.GetElement(m, etJoint, false));
          if (!joint || Removable(joint) || joint->fElementType < 0 || joint->fElementType > 3) continue;
          const auto it = infos.find(joint);
          if (it == infos.end()) continue;
          // Only free translations and rotations carry a joint force; shifts, constant rotations
          // and driven motions are passed over.
          for (const auto& tr : it->second->Transforms)
            if ((tr->Kind == 1 || tr->Kind == 3) && tr->JointForce)
              w.ProcCall("InitJFrc", {"_isubs", S(++r), PrintPoly(tr->JointForce)});
        }
      }
      w.Let("PredictorClc", "false");
    }
    // For a linear model no third block is opened, and the forces block stays open to the end.
    if (b == ForcesCaseNumber && !Linear) {
      w.IfEnd();
      w.IfBegin(w.LEql(FP("CommonData", "MassMatrixCalculation"), "1"));
      // Points the global matrix at the caller's storage before the mass-matrix branch runs, since
      // DoElement writes its elements through _lMassMatrix.
      if (Method == 0 || Method == 2 || Method == 3) w.Let("_lMassMatrix", FP("CommonData", "MMatrixPtr"));
    }
  }
  if (!Linear) {
    // The user procedure has no parameter for the matrix and gets it through UserPtr1, after the
    // elements have been calculated.
    w.Let("UserPtr1", "_lMassMatrix");
    w.ProcCall("UserCalc", {"_x", "_v", w.Null, "_isubs", "CALCMASSMATRIX_MESSAGE", "UserWhatDo"});
  }
  // Closes whichever block is open last: the mass matrix, or the forces for a linear model.
  w.IfEnd();
  w.FuncEnd();
  w.InitEnd();
  w.ToFile(UnitPath("Al" + TaskId));
  TranslationMode = 2;
}

// Expects i not greater than j. A position outside the tables gives null, the same as a zero
// element, so callers need just one test.
const Reihe* UpperEntry(int32_t i, int32_t j) {
  if (static_cast<size_t>(i) >= MassMatrix.size() || static_cast<size_t>(j) >= MassMatrix[static_cast<size_t>(i)].size())
    return nullptr;
  return MassMatrix[static_cast<size_t>(i)][static_cast<size_t>(j)];
}

// Writes 2N lines to MassIndx.txt: for each row its last occupied column, then for each column its
// first occupied row. For N = 3 with only (1, 3) occupied off the diagonal the lines are 3, 2, 3,
// 1, 2, 1. The diagonal counts as occupied in any case.
void WriteMassIndex() {
  const int32_t N = CoordinateCount;
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= N; ++i) {
    int32_t last = i;
    for (int32_t j = i + 1; j <= N; ++j)
      if (UpperEntry(i, j)) last = j;
    lines.push_back(S(last));
  }
  for (int32_t j = 1; j <= N; ++j) {
    int32_t first = j;
    // Runs upwards, so the last hit is the topmost occupied row.
    for (int32_t i = j; i >= 1; --i)
      if (UpperEntry(i, j)) first = i;
    lines.push_back(S(first));
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  WriteTaskFile(TaskFolder + "MassIndx.txt", text);
}

// Writes the procedure that delivers the equations. It is the last reader of the mass matrix and
// of the generalized forces and releases both, so the units that need them have to be written
// earlier.
void WriteEqCalcUnit() {
  TQWPolyglot& w = W();
  const Strings params = {"~&MatrRPtr", "_MassMtrx", "~VectRPtr", "_x", "_v", "~&VectRPtr", "_Frc_Vctr",
                          "~MatrRPtr", "_FrcJMtrx", "~integer", "_isubs"};
  w.Header("@Eq" + TaskId);
  w.Comment("Part of equations");
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  w.FuncHeader("EqCalc", "", params, 9);
  w.Implem();
  w.Include({TaskId + "C", "Cl" + TaskId, "_T" + TaskId});
  w.FuncBegin("EqCalc", "", params, 0);
  w.locVar({"~_" + TaskId + "VarPtr", "_"});
  w.Let("_", w.Elem("_PzAll", {w.Elem("SubIndx", {"_isubs"})}));
  // In the general case DoElement has already filled the matrix, and this condition encloses no
  // assignments; only a linear model gets its elements here, without a condition.
  if (!Linear) w.IfBegin(w.LEql(w.FieldPtr("CommonData", "MassMatrixCalculation"), "1"));
  // Produces a file of its own and adds nothing to this unit, but it has to come before
  // FreeMassMatrix.
  WriteMassIndex();
  if (Linear) {
    for (int32_t i = 1; i <= CoordinateCount; ++i)
      for (int32_t j = 1; j <= i; ++j)
        if (const Reihe* m = UpperEntry(j, i)) w.Let(w.Elem("_MassMtrx", {S(i), S(j)}), PrintPoly(m));
  } else {
    w.IfEnd();
  }
  FreeMassMatrix();
  if (!Linear) w.IfBegin(w.LEql(w.FieldPtr("CommonData", "ForcesCalculation"), "1"));
  for (int32_t i = 1; i <= CoordinateCount; ++i) {
    // A coordinate without an entry still gets an assignment of 0, so the whole vector is defined
    // after the call.
    ReihePtr* f = static_cast<size_t>(i) < GeneralizedForces.size() ? &GeneralizedForces[static_cast<size_t>(i)] : nullptr;
    w.Let(w.Elem("_Frc_Vctr", {S(i)}), f ? Consumed(*f) : "0");
  }
  if (!Linear) w.IfEnd();
  // The user procedure is called last and sees the finished matrix and vector through the two
  // pointers, so it can still alter them.
  w.Let("UserPtr1", "_MassMtrx");
  w.Let("UserPtr2", "_Frc_Vctr");
  w.ProcCall("UserCalc", {"_x", "_v", w.Null, "_isubs", "EQN_CALC", "UserWhatDo"});
  w.FuncEnd();
  w.InitEnd();
  w.ToFile(UnitPath("Eq" + TaskId));
}

// ---------------------------------------------------------------- variable procedures

Strings StandardList(const std::string& type, const std::string& result) {
  // In these lists an entry with "~" names a type for the names that follow it, and "&" marks a
  // parameter passed by reference. The result comes first here; the bodies depend on the names
  // _index and _isubs.
  return {"~&" + type, result, "~VectRPtr", "_x", "_v", "~integer", "_index", "~integer", "_isubs"};
}

// The two results share one type entry, so both are passed by reference.
Strings ForceList(const std::string& f, const std::string& m) {
  return {"~&coordin", f, m, "~VectRPtr", "_x", "_v", "~integer", "_index", "~integer", "_isubs"};
}

// Here and in the next list _index and _isubs are required too: the first selects the branch, the
// second the instance record.
const Strings kBiFrcList = {"~integer", "_index", "_isubs", "~real_", "_x", "_v", "_t"};
const Strings kContList = {"~integer", "_index", "_isubs", "~real_", "_p1", "_p2", "~&real_", "_z", "_dzx", "_dzy"};

// Pass heading as false if the caller has already begun the procedure itself, for instance because
// it has a result type; otherwise the heading would appear twice.
void BeginVarProcBody(const std::string& name, const Strings& list, bool heading) {
  TQWPolyglot& w = W();
  if (heading) w.FuncBegin(name, "", list, 0);
  StandardOpening();
  w.SwitchBegin("_index");
}

void EndVarProcBody() {
  W().SwitchEnd();
  W().FuncEnd();
}

// For a label that must exist although nothing is assigned under it, above all so that a selection
// without elements still has one branch.
void EmptyBranch(const std::string& label) {
  W().CaseBegin(label);
  W().CaseEnd();
}

// a body vector procedure: branches 0..BodyCount
void BodyVectorProc(const std::string& name, const std::string& type, const std::string& result,
                    Coordin_ TSBody::*field) {
  // The member pointer selects which vector of the body is printed, so position, velocities and
  // accelerations share this code. A body without a record gets an empty branch, which leaves the
  // caller's vector as it was.
  TQWPolyglot& w = W();
  BeginVarProcBody(name, StandardList(type, result), true);
  for (int32_t k = 0; k <= BodyCount; ++k) {
    w.CaseBegin(S(k));
    if (static_cast<size_t>(k) < SBodyList.size() && SBodyList[static_cast<size_t>(k)])
      for (int i = 1; i <= 3; ++i) w.Let(w.Elem(result, {S(i)}), PrintPoly((SBodyList[static_cast<size_t>(k)].get()->*field)[i]));
    w.CaseEnd();
  }
  EndVarProcBody();
}

// The partial twists are written for the four known methods; the declaration and the body both ask
// here.
bool HasSMatr() { return Method >= 0 && Method <= 3; }

// Writes the procedures that return one quantity for one body, joint or force, chosen by _index.
// Polynomials of the joint points and joint loads are released while being printed, so this unit
// can be written only once per generation.
void WriteVariableUnit(TQWMBSObject& model) {
  TQWPolyglot& w = W();
  struct Decl {
    std::string name, result;
    Strings params;
  };
  // The declarations for the interface. Name, result and parameters have to agree with the
  // FuncBegin calls further down, which state them again, so change both together.
  std::vector<Decl> decls = {{"Ai0Calc", "", StandardList("trans_matr", "_bodyorientation")},
                             {"CoorCalc", "", StandardList("coordin", "_bodyposition")}};
  if (Method == 0) decls.push_back({"DBCalc", "", StandardList("TBDBodyI", "_b")});
  if (HasSMatr()) decls.push_back({"SMatrCalc", "", StandardList("TMatrix6x6_", "_slocal")});
  decls.push_back({"VelCalc", "", StandardList("coordin", "_bodyvelocity")});
  decls.push_back({"VelaCalc", "", StandardList("coordin", "_angularvelocity")});
  decls.push_back({"AccCalc", "", StandardList("coordin", "_bodyacceleration")});
  decls.push_back({"AccaCalc", "", StandardList("coordin", "_angularacceleration")});
  decls.push_back({"JointPtCalc", "", StandardList("coordin", "_jointpoint")});
  decls.push_back({"SingleAFrcCalc", "", ForceList("_AForce", "_AMoment")});
  decls.push_back({"JForceCalc", "", ForceList("_JForce", "_JMoment")});
  decls.push_back({"SingleJointFrc", "", ForceList("_JForce", "_JMoment")});
  decls.push_back({"ExtFrcCalc", "", ForceList("_ExtForce", "_ExtMoment")});
  decls.push_back({"CalcBiFrc", "real_", kBiFrcList});
  decls.push_back({"CalcContFunc", "", kContList});
  if (Method == 1) {
    decls.push_back({"MassMCalc", "", {"~integer", "_index", "_isubs", "~VectRPtr", "_x", "~&trans_matr", "_MassM"}});
    decls.push_back({"RijCalc", "", {"~integer", "_index", "_isubs", "~VectRPtr", "_x", "~&coordin", "_rij"}});
  }
  w.Header("@_K" + TaskId);
  w.Comment("Procedures for body, joint etc. variables");
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  for (const Decl& d : decls) w.FuncHeader(d.name, d.result, d.params, 9);
  w.Implem();
  w.Include({TaskId + "C", "Cl" + TaskId, "_T" + TaskId});

  // orientation and position, bodies from 0
  BeginVarProcBody("Ai0Calc", StandardList("trans_matr", "_bodyorientation"), true);
  for (int32_t k = 0; k <= BodyCount; ++k) {
    w.CaseBegin(S(k));
    if (static_cast<size_t>(k) < SBodyList.size() && SBodyList[static_cast<size_t>(k)])
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          w.Let(w.Elem("_bodyorientation", {S(i), S(j)}), PrintPoly(SBodyList[static_cast<size_t>(k)]->Ai0[i][j]));
    w.CaseEnd();
  }
  EndVarProcBody();
  BodyVectorProc("CoorCalc", "coordin", "_bodyposition", &TSBody::ri0);
  // the partial velocities of the direct method, bodies from 1
  if (Method == 0) {
    BeginVarProcBody("DBCalc", StandardList("TBDBodyI", "_b"), true);
    if (BodyCount == 0) EmptyBranch("0");
    for (int32_t k = 1; k <= BodyCount; ++k) {
      w.CaseBegin(S(k));
      if (static_cast<size_t>(k) < BodyPartials.size())
        for (const TBodyPartial& p : BodyPartials[static_cast<size_t>(k)]) {
          // The column is the number of the coordinate; rows 1 to 3 take B and rows 4 to 6 take D.
          // Coordinates that are not listed for the body get no assignment.
          const std::string col = S(p.Coordinate);
          for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_b", {S(i), col}), PrintPoly(p.B[i]));
          for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_b", {S(i + 3), col}), PrintPoly(p.D[i]));
        }
      w.CaseEnd();
    }
    EndVarProcBody();
  }
  // the joint twists
  if (HasSMatr()) {
    BeginVarProcBody("SMatrCalc", StandardList("TMatrix6x6_", "_slocal"), true);
    EmptyBranch("0");
    // the rows of a joint's table from row first on, one per coordinate
    auto rows = [&w](const tSyntJoint& sj, size_t first) {
      // Rows are counted from first, so index first is written as row 1. The shorter of the two
      // tables ends the loop.
      for (size_t rho = first; rho < sj.DJointMatrix.size() && rho < sj.BJointMatrix.size(); ++rho) {
        const std::string row = S(static_cast<long long>(rho - first) + 1);
        for (int j = 1; j <= 3; ++j) w.Let(w.Elem("_slocal", {row, S(j)}), PrintPoly(sj.DJointMatrix[rho][j]));
        for (int j = 1; j <= 3; ++j) w.Let(w.Elem("_slocal", {row, S(j + 3)}), PrintPoly(sj.BJointMatrix[rho][j]));
      }
    };
    // the separate bodies' twists at their reference points, by body
    if (Method == 1)
      for (int32_t k = 1; k <= BodyCount; ++k) {
        w.CaseBegin(S(k));
        if (static_cast<size_t>(k) < SeparateBodyRecords.size() && SeparateBodyRecords[static_cast<size_t>(k)]) {
          const TSeparateBodyRecord& r = *SeparateBodyRecords[static_cast<size_t>(k)];
          for (size_t rho = 0; rho < r.B.size() && rho < r.D.size(); ++rho) {
            const std::string row = S(static_cast<long long>(rho) + 1);
            for (int j = 1; j <= 3; ++j) w.Let(w.Elem("_slocal", {row, S(j)}), PrintPoly(r.B[rho][j]));
            for (int j = 1; j <= 3; ++j) w.Let(w.Elem("_slocal", {row, S(j + 3)}), PrintPoly(r.D[rho][j]));
          }
        }
        w.CaseEnd();
      }
    // the joints' twists at the origin, labelled by the run's joint numbers;
    // beside the bodies' branches a joint's label is negated: there only the
    // cut joints are written (the tree's twists are those of the bodies)
    const int32_t joints = model.ElementCount(etJoint, false, true);
    std::vector<int32_t> L;
    // The joint numbers of the run are used only if there is one for each joint; otherwise the
    // joints are numbered in model order with the removable ones left out.
    if (static_cast<int32_t>(model.JointSequence.size()) == joints) L = model.JointSequence;
    // Counts the removable joints passed so far. Of four joints with the second removable, the
    // others get 1, 2 and 3: the fourth has m = 3 and r = 1, so 3 + 1 - 1 = 3.
    int32_t r = 0;
    // Labels already written, with 0 for the empty branch above. A repeated label would not
    // compile in the generated selection.
    std::set<int32_t> used = {0};
    for (int32_t m = 0; m < joints && static_cast<size_t>(m) < SyntJointList.size(); ++m) {
      auto* joint = dynamic_cast<TJoint*>(model.GetElement(m, etJoint, false));
      if (Removable(joint)) {
        ++r;
        continue;
      }
      const bool cut = joint && joint->GetCutJoint();
      // For separate bodies the twists of the tree are in the branches above, so only cut joints
      // go on from here.
      if (Method == 1 && !cut) continue;
      const int32_t number = !L.empty() ? L[static_cast<size_t>(m)] : m + 1 - r;
      const int32_t label = Method == 1 ? -number : number;
      const tSyntJoint* sj = SyntJointList[static_cast<size_t>(m)].get();
      if (!sj || !used.insert(label).second) continue;
      w.CaseBegin(S(label));
      // a tree joint's twists are kept from index 1, a cut joint's from 0
      rows(*sj, cut ? 0 : 1);
      w.CaseEnd();
    }
    EndVarProcBody();
  }
  if (Method == 1) {
    const Strings massList = {"~integer", "_index", "_isubs", "~VectRPtr", "_x", "~&trans_matr", "_MassM"};
    w.FuncBegin("MassMCalc", "", massList, 0);
    BeginVarProcBody("MassMCalc", massList, false);
    EmptyBranch("0");
    for (int32_t k = 1; k <= BodyCount; ++k) {
      w.CaseBegin(S(k));
      // A body without a record keeps its branch but assigns nothing.
      if (static_cast<size_t>(k) < SeparateBodyRecords.size() && SeparateBodyRecords[static_cast<size_t>(k)])
        for (int i = 1; i <= 3; ++i)
          for (int j = 1; j <= i; ++j)
            w.Let(w.Elem("_MassM", {S(i), S(j)}), PrintPoly(SeparateBodyRecords[static_cast<size_t>(k)]->Inertia[i][j]));
      w.CaseEnd();
    }
    // The selection is closed by hand, because statements that apply to all branches still follow
    // in the procedure.
    w.SwitchEnd();
    // The branches assign only the lower triangle; the three copies complete the symmetric matrix,
    // whichever branch was taken.
    w.Let(w.Elem("_MassM", {"1", "2"}), w.Elem("_MassM", {"2", "1"}));
    w.Let(w.Elem("_MassM", {"1", "3"}), w.Elem("_MassM", {"3", "1"}));
    w.Let(w.Elem("_MassM", {"2", "3"}), w.Elem("_MassM", {"3", "2"}));
    w.FuncEnd();
    const Strings rijList = {"~integer", "_index", "_isubs", "~VectRPtr", "_x", "~&coordin", "_rij"};
    w.FuncBegin("RijCalc", "", rijList, 0);
    BeginVarProcBody("RijCalc", rijList, false);
    EmptyBranch("0");
    for (int32_t k = 1; k <= BodyCount; ++k) {
      w.CaseBegin(S(k));
      if (static_cast<size_t>(k) < SeparateBodyRecords.size() && SeparateBodyRecords[static_cast<size_t>(k)])
        for (int i = 1; i <= 3; ++i)
          w.Let(w.Elem("_rij", {S(i)}), PrintPoly(SeparateBodyRecords[static_cast<size_t>(k)]->Position[i]));
      w.CaseEnd();
    }
    EndVarProcBody();
  }
  BodyVectorProc("VelCalc", "coordin", "_bodyvelocity", &TSBody::vi0);
  BodyVectorProc("VelaCalc", "coordin", "_angularvelocity", &TSBody::omi0);
  BodyVectorProc("AccCalc", "coordin", "_bodyacceleration", &TSBody::aci0);
  BodyVectorProc("AccaCalc", "coordin", "_angularacceleration", &TSBody::ei0);
  // the joint points, removable joints left out
  {
    BeginVarProcBody("JointPtCalc", StandardList("coordin", "_jointpoint"), true);
    std::map<TJoint*, TJointInfoRecord*> infos;
    // Needs write access to the records, since the points are released as they are printed.
    for (TJointInfoRecord& info : JointInfo) infos[info.Joint] = &info;
    int32_t n = 0;
    const int32_t joints = model.ElementCount(etJoint, false, true);
    for (int32_t m = 1; m <= joints; ++m) {
      auto* joint = dynamic_cast<TJoint*>(model.GetElement(m - 1, etJoint, false));
      // Skipped before the label is counted, so the numbers have no gaps.
      if (Removable(joint)) continue;
      w.CaseBegin(S(++n));
      if (const auto it = infos.find(joint); it != infos.end())
        for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_jointpoint", {S(i)}), Consumed(it->second->JointPoint[i]));
      w.CaseEnd();
    }
    if (n == 0) EmptyBranch("0");
    EndVarProcBody();
  }
  // the applied forces: one branch each
  {
    const Strings list = ForceList("_AForce", "_AMoment");
    w.FuncBegin("SingleAFrcCalc", "", list, 0);
    BeginVarProcBody("SingleAFrcCalc", list, false);
    const int32_t n = model.ElementCount(etAFrc, false, true);
    // Each applied force has its label, but the branches assign nothing to the two results.
    for (int32_t k = 1; k <= n; ++k) EmptyBranch(S(k));
    if (n == 0) EmptyBranch("0");
    EndVarProcBody();
  }
  // the joint forces of the non-removable joints, in model order
  {
    const Strings list = ForceList("_JForce", "_JMoment");
    w.FuncBegin("SingleJointFrc", "", list, 0);
    BeginVarProcBody("SingleJointFrc", list, false);
    std::map<TJoint*, size_t> index;
    // JointLoads is filled from index 1 while JointInfo starts at 0, hence the added 1: the first
    // joint record has its load in JointLoads[1].
    for (size_t k = 0; k < JointInfo.size(); ++k) index[JointInfo[k].Joint] = k + 1;
    int32_t n = 0;
    for (int32_t m = 1; m <= JointCount; ++m) {
      auto* joint = dynamic_cast<TJoint*>(model.GetElement(m - 1, etJoint, false));
      if (Removable(joint)) continue;
      // Counted like the joint points, over the joints that stay, so for the same joint order both
      // procedures use the same label.
      w.CaseBegin(S(++n));
      const auto it = index.find(joint);
      if (it != index.end() && it->second < JointLoads.size()) {
        TLoadPair& p = JointLoads[it->second];
        // Force and moment are released with the print, so they cannot be read again afterwards.
        for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_JForce", {S(i)}), Consumed(p.Force[i]));
        for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_JMoment", {S(i)}), Consumed(p.Moment[i]));
      }
      w.CaseEnd();
    }
    if (n == 0) EmptyBranch("0");
    EndVarProcBody();
  }
  // the bodies' loads
  {
    // The parameter names are those of the joint procedure, but the values are the total Force and
    // Moment of a body and _index is a body number.
    const Strings list = ForceList("_JForce", "_JMoment");
    w.FuncBegin("JForceCalc", "", list, 0);
    BeginVarProcBody("JForceCalc", list, false);
    if (BodyCount == 0) EmptyBranch("0");
    for (int32_t k = 1; k <= BodyCount; ++k) {
      w.CaseBegin(S(k));
      if (static_cast<size_t>(k) < SBodyList.size() && SBodyList[static_cast<size_t>(k)]) {
        const TSBody& b = *SBodyList[static_cast<size_t>(k)];
        // Only printed, not released: the body record keeps its polynomials.
        for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_JForce", {S(i)}), PrintPoly(b.Force[i]));
        for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_JMoment", {S(i)}), PrintPoly(b.Moment[i]));
      }
      w.CaseEnd();
    }
    EndVarProcBody();
  }
  // the loads that leave the model
  {
    w.Comment("Output: force and moment reduced to the center of mass of the active body");
    w.Comment("force is resolved in CS0, moment - in the body-fixed SC");
    const Strings list = ForceList("_ExtForce", "_ExtMoment");
    w.FuncBegin("ExtFrcCalc", "", list, 0);
    BeginVarProcBody("ExtFrcCalc", list, false);
    for (size_t e = 0; e < ForcePairList.size(); ++e) {
      // The label is the position in ForcePairList, counted from 1.
      w.CaseBegin(S(static_cast<long long>(e) + 1));
      for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_ExtForce", {S(i)}), PrintPoly(ForcePairList[e]->eForce[i]));
      for (int i = 1; i <= 3; ++i) w.Let(w.Elem("_ExtMoment", {S(i)}), PrintPoly(ForcePairList[e]->eMoment[i]));
      w.CaseEnd();
    }
    if (ForcePairList.empty()) EmptyBranch("0");
    EndVarProcBody();
  }
  // the force functions, one branch per element number
  {
    w.FuncBegin("CalcBiFrc", "real_", kBiFrcList, 0);
    BeginVarProcBody("CalcBiFrc", kBiFrcList, false);
    w.CaseBegin("0");
    w.Result("0");
    w.CaseEnd();
    // The marks may still be set from an earlier pass over the list, and a marked function would
    // be left out.
    for (auto& f : ForceFunctionList) f->Done = false;
    std::set<int32_t> labels = {0};
    for (size_t a = 0; a < ForceFunctionList.size(); ++a) {
      TForceFunction& first = *ForceFunctionList[a];
      if (first.Done) continue;
      std::string s;
      // All functions with the same element number are added up in one branch. For elements 3, 5,
      // 3 with texts a, b, c, branch 3 returns +(a)+(c) and branch 5 returns +(b). Done keeps the
      // third function from starting a branch again.
      for (size_t b = a; b < ForceFunctionList.size(); ++b) {
        TForceFunction& f = *ForceFunctionList[b];
        if (f.ElementIndex != first.ElementIndex) continue;
        f.Done = true;
        if (f.FunctionType == 0) {
          GenerationModel = first.Owner;
          TranslationMode = 2;
          // The parentheses keep a text such as a-b whole inside the sum; an empty text counts as
          // zero.
          s += Trim(f.fExpression).empty() ? std::string("+(0)") : "+(" + Translated(f.fExpression) + ")";
        } else if (f.FunctionType == 1) {
          // The arguments follow kUserForceList, with which the user unit declares these
          // functions.
          s += "+" + w.FuncCall(f.fExpression, {"_isubs", "_t", "_x", "_v"});
        }
      }
      // Number 0 is already taken by the branch above, so functions of element 0 are not written.
      if (!labels.insert(first.ElementIndex).second) continue;
      w.CaseBegin(S(first.ElementIndex));
      w.Result(s.empty() ? std::string("0") : s);
      w.CaseEnd();
    }
    // Any number without a force function returns zero.
    w.CaseElse();
    w.Result("0");
    w.CaseEnd();
    EndVarProcBody();
  }
  // the contact functions
  {
    w.FuncBegin("CalcContFunc", "", kContList, 0);
    BeginVarProcBody("CalcContFunc", kContList, false);
    EmptyBranch("0");
    std::set<int32_t> labels = {0};
    for (const auto& f : ContFunctionList) {
      GenerationModel = f->Owner;
      // The first suitable function of an element wins. The label is inserted as the last part of
      // the condition, so a function that fails the other tests does not use it up.
      if (f->FunctionType == 0 && labels.insert(f->ElementIndex).second) {
        w.CaseBegin(S(f->ElementIndex));
        // Contact texts are translated in a mode of their own, since their variables are p1 and
        // p2; it is set back to 2 after the derivatives.
        TranslationMode = 3;
        const bool empty = Trim(f->fExpression).empty();
        w.Let("_z", empty ? std::string("0") : Translated(f->fExpression));
        const bool keepCase = GenerationLanguage != 0;
        // The two slopes are the partial derivatives by p1 and p2, taken from the model's text and
        // then translated.
        w.Let("_dzx", empty ? std::string("0") : Translated(DifferentiateExpression(f->fExpression, "p1", keepCase)));
        w.Let("_dzy", empty ? std::string("0") : Translated(DifferentiateExpression(f->fExpression, "p2", keepCase)));
        TranslationMode = 2;
        w.CaseEnd();
      } else if (f->FunctionType == 1 && !f->SecondaryFunction && labels.insert(f->ElementIndex).second) {
        w.CaseBegin(S(f->ElementIndex));
        w.ProcCall(f->fExpression, {"_isubs", "_p1", "_p2", "_z", "_dzx", "_dzy"});
        w.CaseEnd();
      }
    }
    EndVarProcBody();
  }
  w.InitEnd();
  w.ToFile(UnitPath("_K" + TaskId));
}

// ---------------------------------------------------------------- user unit

struct TUserDecl {
  // Name, result type and parameters in the form that FuncHeader and FuncBegin take; an empty
  // result means a procedure.
  std::string name, result;
  Strings params;
};

// This and the next two lists fix the argument order for user functions. AllCalc, CalcBiFrc and
// CalcContFunc write their calls in this order, so a change here needs the same change there, and
// existing user files would no longer fit.
const Strings kUserTimeList = {"~integer", "_isubs", "~real_", "_t", "~&real_", "_Value", "_dValue", "_ddValue"};
const Strings kUserForceList = {"~integer", "_isubs", "~real_", "_t", "_x", "_v"};
const Strings kUserContList = {"~integer", "_isubs", "~real_", "_x", "_y", "~&real_", "_z", "_dzx", "_dzy"};
// Shared by the new user unit and by the completion of an old one, so both write the same heading.
const TUserDecl kFirstOrder = {"Get1stOrderODE", "", {"~real_", "_t", "~VectRPtr", "_x", "_f", "~integer", "_isubs"}};
const TUserDecl kSecondOrder = {"Get2ndOrderODE", "", {"~real_", "_t", "~VectRPtr", "_x", "_v", "_f", "~integer", "_isubs"}};
const TUserDecl kTribological = {"TribologicalElementCondition", "integer", {"~VectRPtr", "_buffer"}};
const TUserDecl kTrackStiffness = {"TrackStiffness", "integer",
                                   {"~real_", "position", "~&real_", "cLeftZ", "cRightZ", "cLeftY", "cRightY", "dLeftZ",
                                    "dRightZ", "dLeftY", "dRightY"}};
const TUserDecl kTrackProfile = {"TrackProfile", "integer",
                                 {"~real_", "position", "~&real_", "LeftZ", "RightZ", "LeftY", "RightY", "derLeftZ",
                                  "derRightZ", "derLeftY", "derRightY"}};
// a rail vehicle's procedures beyond the two differential equations: the
// tribological condition and the two track procedures its exports name (an
// older user file that lacks them would not build)
const std::vector<std::string> kRailProcs = {"TribologicalElementCondition", "TrackStiffness", "TrackProfile"};

template <class F>
std::vector<const F*> UserFunctions(const std::vector<std::unique_ptr<F>>& list) {
  // Picks the functions that the user programs. Secondary ones are left out, as in AllCalc, so
  // they get neither a declaration nor a body. The pointers stay valid only as long as the list
  // keeps its elements.
  std::vector<const F*> r;
  for (const auto& f : list)
    if (f->FunctionType == 1 && !f->SecondaryFunction) r.push_back(f.get());
  return r;
}

void TribologicalComments() {
  TQWPolyglot& w = W();
  // Pascal counts the buffer from 1 and C from 0, so each element has a number one lower in the C
  // text: px is 1 in one and 0 in the other.
  if (GenerationLanguage == 0) {
    w.Comment("1 - px, 2 - py, 3 - pz, 4 - dx, 5 - dy, 6 - sx, 7 - sy, 8 - v0, 9 - wx, 10 - wy");
    w.Comment("11 - sliding condition (0 - adhesion, 1 - sliding)");
    w.Comment("20... - outputs");
  } else {
    w.Comment("0 - px, 1 - py, 2 - pz, 3 - dx, 4 - dy, 5 - sx, 6 - sy, 7 - v0, 8 - wx, 9 - wy");
    w.Comment("10 - sliding condition (0 - adhesion, 1 - sliding)");
    w.Comment("19... - outputs");
  }
  w.Comment("Result (<11) : number of outputs; <1 - no computations");
}

// k is a position in OptionalUserProcs. From 2 on the procedures exist for rail vehicles only;
// otherwise nothing is written.
void WriteOptionalProcHeader(int32_t k) {
  TQWPolyglot& w = W();
  if (k == 0) w.FuncHeader(kFirstOrder.name, "", kFirstOrder.params, 9);
  if (k == 1) w.FuncHeader(kSecondOrder.name, "", kSecondOrder.params, 9);
  if (k == 2 && RailVehicle) w.FuncHeader(kTribological.name, kTribological.result, kTribological.params, 9);
  if (k == 3 && RailVehicle) w.FuncHeader(kTrackStiffness.name, kTrackStiffness.result, kTrackStiffness.params, 9);
  if (k == 4 && RailVehicle) w.FuncHeader(kTrackProfile.name, kTrackProfile.result, kTrackProfile.params, 9);
}

std::string Formatted(int32_t id, const std::string& arg) {
  // Replaces the first %s only; a text without one is returned unchanged.
  std::string text = GetResText(id);
  const size_t p = text.find("%s");
  if (p != std::string::npos) text.replace(p, 2, arg);
  return text;
}

void WriteOptionalProcBody(int32_t k) {
  TQWPolyglot& w = W();
  if (static_cast<size_t>(k) < OptionalUserProcs.size()) Protocol(Formatted(830, OptionalUserProcs[static_cast<size_t>(k)]));
  if (k == 0 || k == 1) {
    const TUserDecl& d = k == 0 ? kFirstOrder : kSecondOrder;
    w.FuncBegin(d.name, "", d.params, 0);
    StandardOpening();
    w.FuncEnd();
  } else if (k == 2 && RailVehicle) {
    w.FuncBegin(kTribological.name, kTribological.result, kTribological.params, 0);
    TribologicalComments();
    w.locVar({});
    // Zero means no outputs, which by the comment just written stands for "no computations", so
    // the unedited procedure has no effect.
    w.Result("0");
    w.FuncEnd();
  } else if ((k == 3 || k == 4) && RailVehicle) {
    const TUserDecl& d = k == 3 ? kTrackStiffness : kTrackProfile;
    w.FuncBegin(d.name, d.result, d.params, 0);
    w.locVar({});
    w.Result("0");
    w.FuncEnd();
  }
}

std::string UserExtension() { return GenerationLanguage == 0 ? ".pas" : ".hpp"; }

// the user file in the language folder, found without regard to letter case
std::string ExistingUserFile() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(TaskFolder + W().LangName);
  const std::string want = LowerCase("Cl" + TaskId + UserExtension());
  // With the error code a folder that cannot be read gives no entries instead of an exception, and
  // the result is empty, just as for a missing user file.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file(ec) && LowerCase(e.path().filename().string()) == want) return e.path().string();
  return {};
}

// Saves what the writer holds and empties it. Without that the next unit would begin with this
// one's lines.
void SaveWriterLines(const std::string& path) {
  std::string text;
  for (const std::string& l : W().Lines()) text += l + "\r\n";
  WriteTaskFile(path, text);
  W().ClearOut();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path, std::ios::binary);
  std::string l;
  while (std::getline(f, l)) {
    // The carriage return is removed so that lines can be compared with fixed texts, and because
    // saving adds it again.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- identifier statements

void WriteIdentifierFields(TQWCustomObject& model) {
  // Own identifiers become fields, and each included submodel a nested structure named by its
  // object identifier. FieldText builds its paths on this nesting.
  TQWPolyglot& w = W();
  for (TIdentifier* id : TakingPart(model)) w.simpVar({"~real_", Trim(id->Name)});
  for (TSubsystem* s : IncludedSubsystems(model)) {
    const std::string n = s->fSubSystem->fObjectIdentifier;
    w.StructBegin(n);
    WriteIdentifierFields(*s->fSubSystem);
    w.StructEnd(n);
  }
}

void WriteNumericParameters(TQWCustomObject& model, int32_t& k) {
  TQWPolyglot& w = W();
  for (TIdentifier* id : TakingPart(model)) {
    // Counts expression identifiers too, although only numeric ones are read. With a numeric, b
    // computed and c numeric, elements 1 and 3 are read here and element 2 is left to
    // WriteExpressionParameters.
    ++k;
    if (id->Numerical()) w.Let(FieldText(model, id), w.Elem("_parmarr", {S(k)}));
  }
  // The counter is passed by reference, so the numbering runs on through the submodels without a
  // restart.
  for (TSubsystem* s : IncludedSubsystems(model)) WriteNumericParameters(*s->fSubSystem, k);
}

void WriteParameterValues(TQWCustomObject& model, int32_t& k) {
  TQWPolyglot& w = W();
  for (TIdentifier* id : TakingPart(model)) {
    // No test for numeric or computed here: each identifier has its element.
    ++k;
    w.Let(w.Elem("_parmarr", {S(k)}), FieldText(model, id));
  }
  for (TSubsystem* s : IncludedSubsystems(model)) WriteParameterValues(*s->fSubSystem, k);
}

void WriteExpressionParameters(TQWCustomObject& model, int32_t& k) {
  TQWPolyglot& w = W();
  for (TIdentifier* id : TakingPart(model)) {
    ++k;
    if (id->Numerical()) continue;
    std::string E = WithPower(id->GetExpression());
    // Set for each identifier, because the names in its expression belong to the submodel that
    // holds it.
    GenerationModel = &model;
    TranslationMode = 0;
    TranslateExpression(E);
    w.Let(FieldText(model, id), E);
    // The computed value also goes back to the array, so after ParCalc the caller finds the
    // current values of all parameters there.
    w.Let(w.Elem("_parmarr", {S(k)}), FieldText(model, id));
    TranslationMode = 2;
  }
  for (TSubsystem* s : IncludedSubsystems(model)) WriteExpressionParameters(*s->fSubSystem, k);
}

void WriteConstantSymbols() {
  TQWPolyglot& w = W();
  // the dummy first record goes; every other one is written once
  for (size_t i = 1; i < PzConstant.size(); ++i)
    w.Let(w.Elem(w.FieldPtr("_", "_"), {S(PzConstant[i].Symbol - N_Global_Symbols)}), GeneratedNumber(PzConstant[i].Value));
  // The list is used up, so a second call in the same generation would write nothing.
  PzConstant.clear();
}

// ---------------------------------------------------------------- user unit

void WriteFileInFolder(const std::string& folder, const std::string& path, const std::string& text) {
  // The place is checked before anything is written, and a reason found there prevents the write.
  // The same variable takes the error of the write itself, so an empty text at the end means
  // success.
  std::string why = platform::PathOutsideFolder(folder, path);
  if (why.empty()) platform::AtomicWriteFile(path, text, &why);
  if (why.empty()) return;
  std::string message = FormatResText(456, {path, why});
  // If the message text is not available, path and reason are still reported.
  if (message.empty()) message = path + ": " + why;
  throw EQWError(message);
}

// outside a generation (a writer used alone) the file stays in its own folder
void WriteTaskFile(const std::string& path, const std::string& text) {
  WriteFileInFolder(TaskFolder.empty() ? std::filesystem::path(path).parent_path().string() : TaskFolder, path, text);
}

// Turns a failure to read or write into false, so that the caller can note it in the protocol
// instead of ending the generation.
bool CopyTextFile(const std::string& source, const std::string& dest) {
  std::string text;
  if (!platform::ReadWholeFile(source, text)) return false;
  try {
    WriteTaskFile(dest, text);
  } catch (const EQWError&) {
    return false;
  }
  return true;
}

// Adds missing optional procedures to a user file that is kept, and otherwise leaves its lines
// alone. It uses the writer as a scratch buffer, so the writer's own text has to be saved before
// the call.
void UpdateUserFile(TQWMBSObject&) {
  const std::string path = ExistingUserFile();
  if (path.empty()) return;
  std::vector<std::string> lines = ReadLines(path);
  TQWPolyglot& w = W();
  w.ClearOut();
  bool added = false;
  for (size_t k = 0; k < OptionalUserProcs.size(); ++k) {
    const std::string name = LowerCase(OptionalUserProcs[k]);
    // Any line that contains the name counts, in either letter case, so a procedure that is merely
    // mentioned in a comment is taken as present.
    const bool present =
        std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return LowerCase(l).find(name) != std::string::npos; });
    if (present) continue;
    const auto findLine = [&](const std::string& text) {
      return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return SameText(Trim(l), text); });
    };
    if (GenerationLanguage == 0) {
      auto impl = findLine("implementation");
      // Without this line there is no place for the declaration, and the file is not changed for
      // this procedure.
      if (impl == lines.end()) continue;
      WriteOptionalProcHeader(static_cast<int32_t>(k));
      // The declaration goes directly in front of "implementation", which makes it the end of the
      // interface.
      lines.insert(impl, w.Lines().begin(), w.Lines().end());
      // The header has been copied; if it stayed in the writer, it would be inserted a second time
      // with the body.
      w.ClearOut();
      // Searched only now, because the insertion above invalidates iterators into the vector.
      auto end = findLine("end.");
      // The body goes in front of the closing "end."; if that line is not found, two lines before
      // the end of the file, or at the start of a shorter one.
      const size_t at = end != lines.end() ? static_cast<size_t>(end - lines.begin()) : (lines.size() >= 2 ? lines.size() - 2 : 0);
      WriteOptionalProcBody(static_cast<int32_t>(k));
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), w.Lines().begin(), w.Lines().end());
      w.ClearOut();
    } else {
      // The marker must match the whole line exactly. It is searched anew for each procedure, as
      // the insertion moves it.
      auto end = std::find(lines.begin(), lines.end(), "/* end of file */");
      // Without the marker no other procedure could be placed either, so the loop ends instead of
      // going on.
      if (end == lines.end()) break;
      WriteOptionalProcHeader(static_cast<int32_t>(k));
      WriteOptionalProcBody(static_cast<int32_t>(k));
      lines.insert(end, w.Lines().begin(), w.Lines().end());
      w.ClearOut();
    }
    added = true;
  }
  // Nothing was missing, so the user's file is not touched at all.
  if (!added) return;
  // the completed file replaces the old one at once
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  WriteTaskFile(path, text);
}

// Builds the unit meant for the user's own code, with bodies that do nothing or return zero, and
// then decides how it is filed beside an existing one. Everything that the other units call in it
// must be declared here.
void WriteUserUnit(TQWMBSObject& model) {
  TQWPolyglot& w = W();
  const auto times = UserFunctions(TimeFunctionList);
  const auto forces = UserFunctions(ForceFunctionList);
  const auto contacts = UserFunctions(ContFunctionList);
  const Strings userCalc = {"~VectRPtr", "_x", "_v", "_a", "~integer", "_isubs", "_QWMessage", "~&integer", "WhatDo"};
  const Strings panel = {"~VectRPtr", "_x", "_v", "_a", "~integer", "_isubs", "_index", "~double", "_Value"};
  const Strings timeCalc = {"~real_", "_t", "~VectRPtr", "_x", "_v", "~integer", "_isubs"};
  const Strings userCon = {"~VectRPtr", "_x",      "_v",     "~MatrRPtr", "_Jacobi", "~Vec3RPtr", "_Error",
                           "~integer",  "_isubs",  "_ic",    "~boolean",  "_predict", "~integer", "_nright"};
  const Strings& track1 = kTrackStiffness.params;
  const Strings& track2 = kTrackProfile.params;
  const Strings zgo = {"~integer", "_index", "_isubs", "~real_", "_p1", "_p2"};
  w.Header("@Cl" + TaskId);
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  w.FuncHeader("UserCalc", "", userCalc, 9);
  w.FuncHeader("ControlPanelMessage", "", panel, 9);
  w.FuncHeader("TimeFuncCalc", "", timeCalc, 9);
  w.FuncHeader(kFirstOrder.name, "", kFirstOrder.params, 9);
  w.FuncHeader(kSecondOrder.name, "", kSecondOrder.params, 9);
  if (RailVehicle) {
    w.FuncHeader("TrackStiffness", "integer", track1, 9);
    w.FuncHeader("TrackProfile", "integer", track2, 9);
    w.FuncHeader(kTribological.name, kTribological.result, kTribological.params, 9);
  }
  if (!ZGOFunctionList.empty()) w.FuncHeader("ZGraphicElementFunctions", "real_", zgo, 9);
  w.FuncHeader("UserConCalc", "", userCon, 9);
  for (const auto* f : times) w.FuncHeader(f->fExpression, "", kUserTimeList, 9);
  for (const auto* f : forces) w.FuncHeader(f->fExpression, "real_", kUserForceList, 9);
  for (const auto* f : contacts) w.FuncHeader(f->fExpression, "", kUserContList, 9);
  // In a symbolic task AllCalc and the variable unit call these functions; a numeric task exports
  // them by name instead, so they are noted for the project file.
  if (!Symbolic) {
    for (const auto* f : times) NumericUserExports.push_back(f->fExpression);
    for (const auto* f : forces) NumericUserExports.push_back(f->fExpression);
    for (const auto* f : contacts) NumericUserExports.push_back(f->fExpression);
  }
  w.Implem();
  w.Include({"DGetVars", TaskId + "C", "_T" + TaskId});
  for (const auto* f : times) {
    w.FuncBegin(f->fExpression, "", kUserTimeList, 0);
    StandardOpening();
    // Zero for the value and both derivatives, so the task runs before the user has filled in the
    // function.
    w.Let("_Value", "0");
    w.Let("_dValue", "0");
    w.Let("_ddValue", "0");
    w.FuncEnd();
  }
  for (const auto* f : forces) {
    w.FuncBegin(f->fExpression, "real_", kUserForceList, 0);
    StandardOpening();
    w.Result("0");
    w.FuncEnd();
  }
  for (const auto* f : contacts) {
    w.FuncBegin(f->fExpression, "", kUserContList, 0);
    StandardOpening();
    w.Let("_z", "0");
    w.Let("_dzx", "0");
    w.Let("_dzy", "0");
    w.FuncEnd();
  }
  w.Comment(GetResText(578));
  // ForceFuncCalc is not declared in the interface, so it has to stand in front of UserCalc, which
  // calls it.
  for (const auto& [name, list] : {std::pair<std::string, Strings>{"TimeFuncCalc", timeCalc},
                                   {"ForceFuncCalc", timeCalc},
                                   {kFirstOrder.name, kFirstOrder.params},
                                   {kSecondOrder.name, kSecondOrder.params}}) {
    w.FuncBegin(name, "", list, 0);
    StandardOpening();
    w.FuncEnd();
  }
  if (!ZGOFunctionList.empty()) {
    w.FuncBegin("ZGraphicElementFunctions", "real_", zgo, 0);
    StandardOpening();
    w.SwitchBegin("_index");
    for (size_t k = 0; k < ZGOFunctionList.size(); ++k) {
      // The label is the position in ZGOFunctionList counted from 0, unlike the labels of the
      // force and joint procedures.
      w.CaseBegin(S(static_cast<long long>(k)));
      w.Comment("Function " + ZGOFunctionList[k]->fExpression);
      w.Result("0");
      w.CaseEnd();
    }
    w.CaseElse();
    w.Result("0");
    w.CaseEnd();
    w.SwitchEnd();
    w.FuncEnd();
  }
  w.FuncBegin("UserConCalc", "", userCon, 0);
  StandardOpening();
  w.FuncEnd();
  w.FuncBegin("UserCalc", "", userCalc, 0);
  w.locVar({"~integer", "Key"});
  // WhatDo is passed by reference: the incoming value is kept in Key, and the parameter is reset
  // so that NOTHING is reported unless a branch sets something else.
  w.Let("Key", "WhatDo");
  w.Let("WhatDo", "NOTHING");
  w.SwitchBegin("_QWMessage");
  w.CaseBegin("FORCESCALC_MESSAGE");
  w.TryBegin();
  w.ProcCall("ForceFuncCalc", {"t", "_x", "_v", "_isubs"});
  w.TryEnd();
  w.ExceptBegin();
  // An exception in the user's force procedure is not passed on but reported as -1.
  w.Let("WhatDo", "-1");
  w.ExceptEnd();
  w.CaseEnd();
  w.SwitchEnd();
  w.FuncEnd();
  w.FuncBegin("ControlPanelMessage", "", panel, 0);
  StandardOpening();
  w.FuncEnd();
  if (RailVehicle) {
    for (const auto& [name, list] : {std::pair<std::string, Strings>{"TrackStiffness", track1}, {"TrackProfile", track2}}) {
      w.FuncBegin(name, "integer", list, 0);
      w.locVar({});
      w.Result("0");
      w.FuncEnd();
    }
    w.FuncBegin(kTribological.name, kTribological.result, kTribological.params, 0);
    TribologicalComments();
    w.locVar({});
    w.Result("0");
    w.FuncEnd();
  }
  w.InitEnd();
  if (GenerationLanguage == 1) w.Add("#endif");
  // For any other language there is no user file; the lines are dropped so that they do not get
  // into the next unit.
  if (GenerationLanguage != 0 && GenerationLanguage != 1) {
    w.ClearOut();
    return;
  }
  // filing: a user file that exists is kept unless the rewrite setting is on
  const std::string folder = TaskFolder + w.LangName;
  const std::string fresh = folder + "Cl" + TaskId + UserExtension();
  // May differ from the new path in letter case only, which matters when the old file is replaced.
  const std::string existing = ExistingUserFile();
  if (existing.empty()) {
    SaveWriterLines(fresh);
  } else if (SyntParam.NewControlFile) {
    const bool copied = CopyTextFile(existing, folder + "Cl" + TaskId + ".old");
    Protocol(GetResText(copied ? 644 : 645));
    // An old file with another spelling would remain beside the new one, where letter case counts,
    // and the folder would hold two user units.
    if (existing != fresh) std::filesystem::remove(existing);
    SaveWriterLines(fresh);
  } else {
    // The user's file stays; the fresh text goes beside it as a pattern to compare with. Saving
    // also empties the writer, which UpdateUserFile needs.
    SaveWriterLines(folder + "Cl" + TaskId + ".new");
    UpdateUserFile(model);
    Protocol(GetResText(646));
  }
}

// ---------------------------------------------------------------- project file

namespace {

// Writes the project that ties the units into one library: the initialisation that takes over the
// host's data, the version function and the export list. The units and exports named must match
// those that WriteTaskSource has written for the same method.
void WriteProjectFile(TQWMBSObject& model) {
  TQWPolyglot& w = W();
  w.Header("|QwTask");
  if (Symbolic) {
    Strings units = {"CtvDll", "Cl" + TaskId, "_K" + TaskId, "Ct" + TaskId};
    // For method 1 no Eq unit is written, so it must not be included; EqCalc is missing from that
    // method's exports for the same reason.
    if (Method != 1) units.push_back("Eq" + TaskId);
    for (const std::string& u : {"Al" + TaskId, TaskId + "C", std::string("DGetVars")}) units.push_back(u);
    w.Include(units);
  } else {
    w.Include({"CtvDll", "Cl" + TaskId, "DGetVars", TaskId + "C"});
  }
  w.FuncBegin("DllInitData", "", {"~&DllConnRec", "DllRec"}, 9);
  w.locVar({});
  // Everything the library gets from its host arrives in the fields of DllRec.
  auto F = [&](const std::string& x) { return w.FieldVar("DllRec", x); };
  w.Let("SubIndx", F("SIndx"));
  w.Let("NSubSystems", F("NSubsys"));
  w.Let("ParmArr", F("PArr"));
  w.Let("UserVars", F("UVarsPtr"));
  // The record holds the address of the procedure variable, so it is dereferenced once here.
  w.Let("GetVarsProc", w.GetByPtr("(" + F("GetVarsProcPtr") + ")"));
  if (RailVehicle) w.Let("RwDllParameters", F("RwDllPar"));
  if (Symbolic) {
    // Pairs of a global variable of the task and the DllRec field it is set from; further data
    // goes in as another pair.
    const std::pair<const char*, const char*> fields[] = {
        {"_FrcJCalc", "FrcJCalc_"}, {"CommonData", "CommonDataSource"}, {"_bForce", "bForce"},
        {"_bMoment", "bMoment"},    {"_bQuaternion", "bQuaternion"},    {"_eQuaternion", "eQuaternion"},
        {"_Mass", "mass"},          {"_RCenter", "rcenter"},            {"_TInertia", "tinertia"},
        {"_NAV", "__NAV"}};
    for (const auto& [g, f] : fields) w.Let(g, F(f));
  }
  w.ProcCall("InitProcedures", {});
  w.FuncEnd();
  w.FuncBegin("QWVer", "integer", {}, 9);
  w.locVar({});
  w.Result("70");
  w.FuncEnd();
  w.ExportBegin();
  if (Symbolic) {
    w.ExportProc({"QWVer", "ParCalc", "GetIdentifiers", "GetParamStructure", "InPzMem", "AllCalc", "Ai0Calc", "CoorCalc",
                  "VelCalc", "VelaCalc", "AccaCalc", "AccCalc", "JointPtCalc", "Get1stOrderODE", "Get2ndOrderODE"});
    // DBCalc exists for method 0 only, MassMCalc and RijCalc for method 1 only, matching the
    // declarations in WriteVariableUnit. An exported name without a body would stop the build.
    switch (Method) {
      case 0:
        w.ExportProc({"EqCalc", "DBCalc", "SMatrCalc"});
        break;
      case 1:
        w.ExportProc({"MassMCalc", "SMatrCalc", "RijCalc"});
        break;
      case 2:
      case 3:
        w.ExportProc({"EqCalc", "SMatrCalc"});
        break;
      default:
        break;
    }
    if (Linear)
      w.ExportProc({"LinConstr", "LmCalc"});
    else
      w.ExportProc({"ConstrCalc"});
    w.ExportProc({"SingleAFrcCalc", "JForceCalc", "SingleJointFrc", "ExtFrcCalc", "UserCalc", "CalcBiFrc", "CalcContFunc",
                  "DllInitData", "FreePzMem", "UserConCalc", "ControlPanelMessage"});
  } else {
    w.ExportProc({"QWVer", "ParCalc", "GetIdentifiers", "GetParamStructure", "InPzMem", "Get1stOrderODE",
                  "Get2ndOrderODE", "UserCalc", "DllInitData", "FreePzMem", "UserConCalc", "ControlPanelMessage",
                  "TimeFuncCalc"});
    // Filled by WriteUserUnit; empty if the model has no user functions.
    if (!NumericUserExports.empty()) w.ExportProc(NumericUserExports);
  }
  if (!ZGOFunctionList.empty()) w.ExportProc({"ZGraphicElementFunctions"});
  if (RailVehicle) w.ExportProc({"TrackStiffness", "TrackProfile", "TribologicalElementCondition"});
  w.ExportEnd(TaskFolder, "QwTask");
  // the library's statement block (the compiler wants one)
  if (GenerationLanguage == 0) w.InitBegin();
  w.InitEnd();
  w.ToFile("|" + TaskFolder + w.LangName + "QwTask");
}

}  // namespace

// ---------------------------------------------------------------- the writing order

void WriteTaskSource(TQWMBSObject& model) {
  // Writes all units in an order that matters: the element unit sets the case numbers that AllCalc
  // needs and reads the mass matrix that EqCalc frees, the user unit collects names for the
  // project file, and the pruning reads every finished source.
  GenerationObject = &model;
  GenerationModel = &model;
  RailVehicle = model.FObjectType == otRailVehicle;
  Symbolic = PolyEnabled;
  Method = GenerationMethodCode;
  Linear = model.EquationType == etLinear;
  // Added for this run only and taken off again at both exits, or the next model would inherit
  // them.
  if (RailVehicle) OptionalUserProcs.insert(OptionalUserProcs.end(), kRailProcs.begin(), kRailProcs.end());
  // The identifier goes into names of the generated code, where a space would not compile.
  TaskId.erase(std::remove(TaskId.begin(), TaskId.end(), ' '), TaskId.end());
  std::filesystem::create_directories(TaskFolder + W().LangName);
  try {
    // the units every generated one includes, so that the folder builds as it stands
    WriteSupportUnits(TaskFolder, GenerationLanguage);
    if (Symbolic) {
      // Must be known before WriteMemoryUnit, which uses it as the size of the temporaries' array.
      GeneratedSymbolCount = SymbolCounter - N_Global_Symbols;
      WriteElementUnit();
    } else {
      // Names from an earlier generation must not reach this task's export list.
      NumericUserExports.clear();
    }
    WriteTypesUnit(model);
    WriteMemoryUnit(model);
    if (Symbolic) WriteAllCalcUnit(model);
    if (Symbolic && Method != 1) WriteEqCalcUnit();
    if (Symbolic) WriteVariableUnit(model);
    WriteUserUnit(model);
    WriteProjectFile(model);
    if (Symbolic) PruneElementUnit();
  } catch (...) {
    // Lines of a half-written unit would otherwise turn up in the next generation. The exception
    // itself goes on to the caller.
    W().ClearOut();
    if (RailVehicle) OptionalUserProcs.resize(OptionalUserProcs.size() - kRailProcs.size());
    NumericUserExports.clear();
    throw;
  }
  if (!Symbolic) NumericUserExports.clear();
  if (RailVehicle) OptionalUserProcs.resize(OptionalUserProcs.size() - kRailProcs.size());
}

// ---------------------------------------------------------------- unread temporaries

namespace {

// the temporaries "_->_[k]" (C) or "_._[k]" (Pascal) named in a text
void TemporariesIn(const std::string& text, const std::string& mark, std::vector<int32_t>& out) {
  // Collects every number after the mark, repeats included: "_->_[12]+_->_[7]" gives 12 and 7. An
  // index that is not a plain number with "]" right behind it is passed over, and the bound on k
  // prevents overflow.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    size_t i = at + mark.size();
    long long k = 0;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && k < 1000000000) k = k * 10 + (text[i++] - '0');
    if (i > digits && i < text.size() && text[i] == ']') out.push_back(static_cast<int32_t>(k));
  }
}

// the temporary a line assigns ("_->_[k] = " or "_._[k] := " after the indentation), or -1
int32_t AssignedTemporary(const std::string& line, const std::string& mark, const std::string& let) {
  // The line must begin with the temporary and go on with the assignment sign: "  _->_[5] = a;"
  // gives 5, while a line that merely reads the temporary gives -1.
  const size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, mark.size(), mark) != 0) return -1;
  size_t i = at + mark.size();
  long long k = 0;
  const size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && k < 1000000000) k = k * 10 + (line[i++] - '0');
  if (i == digits || i >= line.size() || line[i] != ']' || line.compare(i + 1, let.size(), let) != 0) return -1;
  return static_cast<int32_t>(k);
}

}  // namespace

// the element unit without the assignments whose temporary nothing reads: the
// components that the joints' axes never take (a subtree's force across a
// hinge, the in-plane inertia of a planar chain) are formed by the derivation
// but not used; what reads them is looked up in every source of the folder
void PruneElementUnit() {
  namespace fs = std::filesystem;
  // These texts have to match the writer's output to the character, blanks around the sign
  // included; otherwise no assignment is recognised and nothing is removed.
  const bool pascal = GenerationLanguage == 0;
  const std::string mark = pascal ? "_._[" : "_->_[", let = pascal ? " := " : " = ";
  const fs::path dir = fs::path(TaskFolder + W().LangName);
  const fs::path unit = dir / (TaskId + "E" + (pascal ? ".pas" : ".hpp"));
  std::string text;
  // The unit is usable without pruning, so a failed read just leaves it as it is.
  if (!platform::ReadWholeFile(unit.string(), text)) return;
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    from = end + 1;
  }
  // the assignments of the unit: their lines, their temporary and what they read
  struct TAssignment {
    // First and last line of the statement, both included.
    size_t First = 0, Last = 0;
    std::vector<int32_t> Reads;
  };
  std::map<int32_t, TAssignment> assigned;
  std::vector<int32_t> roots;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t k = AssignedTemporary(lines[i], mark, let);
    // A second assignment of the same temporary is not recorded. Its line is treated as a reader,
    // target included, which makes the temporary a root and keeps both assignments.
    if (k < 0 || assigned.count(k)) {
      TemporariesIn(lines[i], mark, roots);
      continue;
    }
    TAssignment a{i, i, {}};
    // a statement ends with the line that ends with ";"
    while (true) {
      const std::string& l = lines[a.Last];
      const size_t last = l.find_last_not_of(" \t");
      if ((last != std::string::npos && l[last] == ';') || a.Last + 1 >= lines.size()) break;
      ++a.Last;
    }
    const size_t at = lines[i].find(mark);
    // Begins behind the target's mark, so the temporary does not count as read by its own
    // assignment.
    TemporariesIn(lines[i].substr(at + mark.size()), mark, a.Reads);
    for (size_t j = i + 1; j <= a.Last; ++j) TemporariesIn(lines[j], mark, a.Reads);
    // Continues behind the statement, as its further lines have been handled.
    i = a.Last;
    assigned.emplace(k, std::move(a));
  }
  // every other source of the folder reads what it names
  std::vector<std::string> others;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    // The unit itself is left out; its own targets would make every temporary a root.
    if (!e.is_regular_file(ec) || e.path() == unit) continue;
    const std::string ext = LowerCase(e.path().extension().string());
    const bool source = pascal ? ext == ".pas" || ext == ".dpr" || ext == ".inc" || ext == ".pp"
                               : ext == ".hpp" || ext == ".cpp" || ext == ".h" || ext == ".c";
    std::string other;
    if (source && platform::ReadWholeFile(e.path().string(), other)) {
      TemporariesIn(other, mark, roots);
      others.push_back(std::move(other));
    }
  }
  // If the folder could not be read to the end, a read may have been missed, so nothing is
  // removed.
  if (ec) return;
  // what the roots read, through the assignments
  std::set<int32_t> live;
  // Follows the reads from the roots backwards. If 1 is read only by 2 and nobody reads 2, neither
  // is reached and both go; a plain count of readers would have kept 1.
  while (!roots.empty()) {
    const int32_t k = roots.back();
    roots.pop_back();
    if (!live.insert(k).second) continue;
    if (const auto it = assigned.find(k); it != assigned.end())
      for (int32_t r : it->second.Reads)
        if (!live.count(r)) roots.push_back(r);
  }
  std::vector<bool> drop(lines.size(), false);
  size_t dropped = 0;
  for (const auto& [k, a] : assigned)
    if (!live.count(k)) {
      for (size_t j = a.First; j <= a.Last; ++j) drop[j] = true;
      ++dropped;
    }
  // the reads of each temporary that stay: the other sources' and the unit's kept lines' (targets left out)
  std::map<int32_t, int32_t> reads;
  std::vector<int32_t> named;
  for (const std::string& o : others) TemporariesIn(o, mark, named);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (drop[i]) continue;
    // For an assignment the search begins behind the target, so that only reads are counted.
    const size_t at = AssignedTemporary(lines[i], mark, let) >= 0 ? lines[i].find(mark) + mark.size() : 0;
    TemporariesIn(lines[i].substr(at), mark, named);
  }
  // Repeats count, so a temporary used twice in one expression has two reads and is not moved.
  for (int32_t k : named) ++reads[k];
  // a temporary read once, by a later assignment of the same run of one-line
  // assignments (nothing else runs between them), goes into that assignment
  // in parentheses, as long as the line stays short
  constexpr size_t kInlineLine = 200;
  std::map<int32_t, std::pair<std::string, size_t>> pending;  // temporary: its expression and line
  for (size_t i = 0; i < lines.size(); ++i) {
    if (drop[i]) continue;
    const int32_t k = AssignedTemporary(lines[i], mark, let);
    const auto it = k >= 0 ? assigned.find(k) : assigned.end();
    // Any line that is not the single-line, recorded assignment of its temporary ends the run, a
    // second assignment included. Otherwise an expression could be moved past a statement that
    // changes one of its operands.
    if (it == assigned.end() || it->second.Last != i || it->second.First != i) {
      pending.clear();
      continue;
    }
    std::string& line = lines[i];
    // The expression begins behind the assignment sign and ends before the last semicolon.
    const size_t from = line.find(let, line.find(mark)) + let.size();
    const size_t semi = line.find_last_of(';');
    if (semi == std::string::npos || semi < from) {
      pending.clear();
      continue;
    }
    std::string expr = line.substr(from, semi - from);
    // the operands read once and formed just before, replaced by their expressions
    std::string joined;
    // Tracks the length the line will have after the replacements made so far.
    size_t length = line.size();
    for (size_t at = 0; at < expr.size();) {
      const size_t next = expr.find(mark, at);
      if (next == std::string::npos) {
        joined += expr.substr(at);
        break;
      }
      joined += expr.substr(at, next - at);
      size_t end = next + mark.size();
      int32_t j = 0;
      while (end < expr.size() && expr[end] >= '0' && expr[end] <= '9' && j < 100000000) j = j * 10 + (expr[end++] - '0');
      const auto p = end < expr.size() && expr[end] == ']' ? pending.find(j) : pending.end();
      // The replaced name's length is added to the limit instead of being subtracted on the left,
      // which keeps the unsigned numbers from going below zero. Putting (a+b) for _->_[12] takes 5
      // characters in place of 8, so the line gets 3 shorter.
      if (p != pending.end() && reads[j] == 1 && length + p->second.first.size() + 2 <= kInlineLine + (end + 1 - next)) {
        length += p->second.first.size() + 2 - (end + 1 - next);
        joined += "(" + p->second.first + ")";
        // The expression now stands in its only reader, so its own line goes. The entry is read
        // here for the last time and erased after that.
        drop[p->second.second] = true;
        ++dropped;
        pending.erase(p);
        at = end + 1;
      } else {
        // An operand that stays is copied with its closing bracket, and the search goes on behind
        // it.
        joined += expr.substr(next, (end < expr.size() ? end + 1 : end) - next);
        at = end + 1;
      }
    }
    line = line.substr(0, from) + joined + line.substr(semi);
    // Stores the expression with its replacements, so chains fold up: a = x*y, b = a+z, c = b*2
    // becomes c = ((x*y)+z)*2 if a and b are each read once.
    pending[k] = {joined, i};
  }
  // Without a change the file is not written again.
  if (dropped == 0) return;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!drop[i]) out += lines[i] + "\r\n";
  WriteTaskFile(unit.string(), out);
}

// Makes a linker version script from a module definition file, so that the shared library shows
// the same exports. False means that the definition file could not be opened or the script not
// written.
bool WriteVersionScript(const std::string& defPath, const std::string& scriptPath) {
  std::ifstream in(defPath, std::ios::binary);
  if (!in) return false;
  std::vector<std::string> names;
  std::string l;
  bool exports = false;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const std::string t = Trim(l);
    // Names are taken only after a line that consists of this word; what stands before it is
    // ignored.
    if (t == "EXPORTS") {
      exports = true;
    } else if (exports && !t.empty()) {
      // The whole trimmed line is used as the name, so each line is expected to hold a bare name
      // and nothing else.
      names.push_back(t);
    }
  }
  std::string text = "{\n  global:\n";
  for (const std::string& n : names) text += "    " + n + ";\n";
  // Every symbol not listed above becomes local to the library.
  text += "  local: *;\n};\n";
  // made afresh: a link in the script's place is not written through
  return platform::AtomicWriteFile(scriptPath, text);
}

}  // namespace qw
