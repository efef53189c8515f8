/*
 * Saves the settings of a run as a text control file and reads such a file back. The text is a
 * chain of blocks, each opened by "with <word>;" and followed by "key=value;" statements. Saving
 * composes all lines in memory, from the run's settings and from a TControlFileSubject that speaks
 * for the model, and then writes them in one step. Reading is a loop in ReadControlFile: each
 * section reader consumes its statements and returns the table position of the next opener, which
 * picks the next reader. The readers fill the program-wide IntegrationSettings and SolverSettings,
 * and the run takes these over only after the last section.
 */
#include "integration/control_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "model/basic_element.h"
#include "model/bodies/body.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"
#include "simulation/main_object.h"
#include "simulation/run_identifier_control.h"
#include "simulation/run/run_data.h"
#include "simulation/run_files.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"

namespace qw {

namespace {

// message of a statement without "=": the path, its line and the statement
constexpr int32_t kMsgNoEquals = 1403;
// the file %s cannot be written: %s
constexpr int32_t kMsgFileNotWritten = 5323;
// the text after "$ " on the second line of a saved file, before the object's name
constexpr int32_t kMsgIcfComment = 111;
// shown with the value of cpfilename when a control panel section is read
constexpr int32_t kMsgControlPanel = 1567;

// Positions count from 1, which leaves 0 to mean that the word opens no known block. The
// comparison is exact, upper and lower case included.
int32_t KeywordPosition(std::string_view word) {
  for (int32_t p = 1; p <= BlockKeywordCount; ++p)
    if (word == BlockKeywordTable[p - 1]) return p;
  return 0;
}

// ---- number forms ----

// sign or blank, d.ddd with digits significant digits, "E", sign, four digits
std::string FormatE(double v, int digits) {
  // These texts hold no "E", so they must leave before the split at the exponent below.
  if (!std::isfinite(v)) return std::isnan(v) ? " NAN" : (v < 0 ? "-INF" : " INF");
  char buf[64];
  // The sign is put in front by hand at the end, so only the magnitude is printed. The precision
  // counts the digits after the point, hence digits - 1.
  std::snprintf(buf, sizeof buf, "%.*E", digits - 1, std::fabs(v));
  std::string s = buf;
  const size_t e = s.find('E');
  // The C library prints at least two exponent digits, while this form has four. With 4 digits
  // 0.02 is printed as "2.000E-02"; the exponent is taken out as -2 and written again as "E-0002",
  // which gives " 2.000E-0002".
  const int exponent = std::atoi(s.c_str() + e + 1);
  char ex[16];
  std::snprintf(ex, sizeof ex, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
  // A negative zero gets the blank, not the minus.
  return std::string(1, std::signbit(v) && v != 0.0 ? '-' : ' ') + s.substr(0, e) + ex;
}

// The text is trimmed because FormatE may start with a blank. The test is for equality without a
// tolerance, so a NaN fails it whatever the text is.
bool ReadsBackAs(const std::string& text, double v) {
  double back = 0;
  return TryStrToFloat(Trim(text), back) && back == v;
}

// the Part's number form when it reads back exactly, else full precision
std::string Exact(const std::string& form, double v) {
  // Non-finite values keep the form they came with: for a NaN the read-back could not succeed in
  // any form.
  if (!std::isfinite(v) || ReadsBackAs(form, v)) return form;
  return FloatToStrGeneral(v, 17);
}
// 15 digits keep 0.1 short as "0.1". The sum 0.1 + 0.2 would come out as 0.3, which reads back as
// another number, so it is written with 17 digits.
std::string Shortest(double v) { return Exact(FloatToStrGeneral(v, 15), v); }
std::string G6(double v) { return Exact(FloatToStrGeneral(v, 6), v); }
std::string Fixed1(double v) {
  // 0.25 has no exact form with one decimal and falls back to the full form. So does a number too
  // long for the buffer: snprintf cuts it, and the cut text reads back as a different value.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return Exact(buf, v);
}

// The words must stay the ones ReadIntegrSection compares with. Any other code is written as
// "cgm".
const char* PSolutionWord(uint8_t m) {
  switch (m) {
    case psBDJ: return "bdj";
    case psCholesky: return "cholesky";
    default: return "cgm";
  }
}

// Counterpart of the parkpredict branch in ReadSolversSection; any other code is written as
// "medium".
const char* ParkPredictWord(uint8_t m) {
  switch (m) {
    case ppHigh: return "high";
    case ppLow: return "low";
    default: return "medium";
  }
}

// ---- writing ----

// the file holds the settings of the run: the program's as the run took
// them, with what the run changed since
void WriteIntegr(const TRunData& run, std::vector<std::string>& l, const std::string& path) {
  const TIntegrationSettings& s = run.Settings.Integration;
  l.push_back("with integr;");
  l.push_back("  tout    = " + FormatExactE(s.EndTime) + ";");
  // The test looks for "last.icf" anywhere in the path, so the parameter file is recorded in the
  // file that is saved without asking for a name, but not in one saved as, say, "model.icf".
  if (path.find("last.icf") != std::string::npos) l.push_back("  lastparfile    = \"" + s.LastParFile + "\";");
  l.push_back("  step    = " + FormatExactE(s.OutputStep) + ";");
  l.push_back("  h       = " + FormatExactE(s.FixedStep) + ";");
  l.push_back("  error   = " + FormatExactE(s.Error) + ";");
  l.push_back("  error_cgm   = " + FormatExactE(s.ErrorCGM) + ";");
  // A method code without a word writes no line; the reader then stays with method 0, its starting
  // value.
  if (const std::string w = MethodWord(run.State.IntegrationMethod); !w.empty()) l.push_back("  method  = " + w + ";");
  // Several switches are written only when they differ from the value ReadIntegrSection sets at
  // its start, so a line left out reads back as that value. When a starting value changes there,
  // the condition here has to change with it. The key "inverse" has the opposite sense of the
  // setting.
  if (!s.UseNullSpaceMethod) l.push_back("  inverse = true;");
  l.push_back("  crelaxation_linear=" + G6(s.CRelaxationLinear) + ";");
  l.push_back("  dx_linear=" + G6(s.DxLinear) + ";");
  l.push_back("  eps_linear=" + G6(s.EpsLinear) + ";");
  l.push_back("  nitermax_linear=" + G6(s.NIterMaxLinear) + ";");
  l.push_back(std::string("  psolutionmethod=") + PSolutionWord(s.PSolutionMethod) + ";");
  if (s.UseThreads) l.push_back("  usethreads=true;");
  if (s.ParallelForces) l.push_back("  parallelforces=true;");
  l.push_back("  nthreads=" + IntToStr(s.NThreads) + ";");
  if (s.RealTimeDelay) l.push_back("  real_time_delay=true;");
  if (!s.AccAndReaction) l.push_back("  acc_and_reaction=false;");
  l.push_back(s.KeepDecomposition ? "  keep_decomposition=true;" : "  keep_decomposition=false;");
  l.push_back("  keep_decomposition_count=" + IntToStr(s.KeepDecompositionCount) + ";");
  if (s.CompliantJoints) l.push_back("  compliant_joints = true;");
  if (s.Jacobian) l.push_back("  jacobian = true;");
  // Written only together with jacobian; without the line the reader leaves the block form off.
  if (s.Jacobian && s.BlockJacobian) l.push_back("  block_jacobian = true;");
}

void WriteSolvers(const TRunData& run, std::vector<std::string>& l) {
  const TSolverSettings& s = run.Settings.Solver;
  l.push_back("with solvers;");
  l.push_back("  bdfminstep=" + Shortest(s.bdfminstep) + ";");
  l.push_back("  bdfmaxorder=" + IntToStr(s.bdfmaxorder) + ";");
  l.push_back("  abmminstep=" + Shortest(s.abmminstep) + ";");
  l.push_back("  abmmaxorder=" + IntToStr(s.abmmaxorder) + ";");
  // The same value as "h" in the integr block. Both keys set FixedStep on reading and the later
  // one wins, so the two must be written from one source.
  l.push_back("  const_step=" + Shortest(run.Settings.Integration.FixedStep) + ";");
  l.push_back("  n_step_min_const=" + IntToStr(s.n_step_min_const) + ";");
  if (!s.parkvarstep) l.push_back("  parkvarstep=false;");
  l.push_back(std::string("  parkpredict=") + ParkPredictWord(s.parkpredict) + ";");
  l.push_back("  error_limit=" + Fixed1(s.error_limit) + ";");
  l.push_back("  parkminstep=" + Shortest(s.parkminstep) + ";");
  l.push_back("  parkmaxstep=" + Shortest(s.parkmaxstep) + ";");
  l.push_back("  parkminstepconst=" + Shortest(s.parkminstepconst) + ";");
  l.push_back("  parkmaxiter=" + IntToStr(s.parkmaxiter) + ";");
  l.push_back("  parkminiter=" + IntToStr(s.parkminiter) + ";");
  l.push_back("  parkstartdiscr=" + IntToStr(s.parkstartdiscr) + ";");
  l.push_back("  itermult=" + Shortest(s.itermult) + ";");
}

void WriteGOAssignment(std::vector<std::string>& l, TQWMBSObject* model) {
  l.push_back("with go_assignment;");
  // Without a model the block stays empty, which is still a valid section for the reader.
  if (!model) return;
  const int32_t n = model->ElementCount(etBody, true, true);
  for (int32_t i = 0; i < n; ++i) {
    auto* body = dynamic_cast<TBody*>(model->GetElement(i, etBody, true));
    // Only bodies whose index differs from the stored one are listed. That is enough because
    // ReadGOAssignment first restores the stored indices of all bodies.
    if (!body || body->fGoIndex == body->StoredGOIndex) continue;
    std::string name;
    model->GetElementFullName(body, false, name);
    // The body has to come before its index: the reader applies an index to the body named last.
    l.push_back("  body=\"" + name + "\"; index=" + IntToStr(body->fGoIndex) + ";");
  }
}

// ---- reading ----

void ReportNoEquals(const TReadUtil& reader, const std::string& command) {
  // index counts from 0, while the message counts lines from 1.
  const std::string where = reader.fFilename + ", line " + IntToStr(reader.index + 1) + ": " + command;
  AppMessageDlg(FormatOneString(GetResText(kMsgNoEquals), where), mtError, mbOK);
}

// Reads the statements of a section up to the next known block opener and
// returns its position. apply gets each key (lower case) and value and says
// whether the value converted. A statement without "=" is reported and
// passed over; an unknown block opener also passes over its statements.
int32_t ReadStatements(TReadUtil& reader, std::string& command,
                       const std::function<bool(const std::string&, const std::string&)>& apply) {
  for (;;) {
    // A position other than 0 means that the next block has begun. It goes back to the caller,
    // which hands it to the loop in ReadControlFile; the opener itself is not given to apply.
    const int32_t kw = ReadWithKeyword(reader, command);
    if (kw != 0) return kw;
    if (command.empty()) continue;
    std::string name, value;
    if (!SplitParameter(command, name, value, reader)) {
      ReportNoEquals(reader, command);
      // The state left by the failed split is cleared, so that reading can go on with the next
      // statement.
      reader.FlagEnd = false;
      reader.Err_Code = 0;
      // An opener such as "with foo;" has no "=" and lands here when its word is not in the table.
      // Its statements belong to no reader, and without the skip they would be applied to the
      // section being read, where a key like "step" could overwrite a setting.
      if (command.compare(0, 5, "with ") == 0) {
        const int32_t next = SkipToWithKeyword(reader, command);
        reader.Err_Code = 0;
        return next;
      }
      continue;
    }
    // A bad value is only reported; the error code is then cleared and the rest of the section is
    // still read.
    if (!apply(name, value)) ShowBadParameterMessage(reader);
    reader.Err_Code = 0;
  }
}

// The sign is dropped: "-0.01" gives 0.01. ok tells whether the text converted, and the section
// readers pass it on to ReadStatements, which shows the message.
double AbsFloat(const std::string& v, bool& ok) {
  int32_t err = 0;
  const double r = StrToFloatValue(v, err);
  ok = err == 0;
  return std::fabs(r);
}

// the absolute value of an integer into target when it lies in lo..hi; a
// value that does not convert or lies outside leaves target as it was
bool ReadAbsInt(const std::string& v, int32_t& target, int32_t lo = 0,
                int32_t hi = std::numeric_limits<int32_t>::max()) {
  int32_t err = 0;
  // The absolute value is taken in 64 bits, since that of -2147483648 does not fit in 32. It
  // becomes 2147483648, exceeds hi and is refused.
  const int64_t r = std::llabs(static_cast<int64_t>(StrToIntValue(v, err)));
  if (err != 0 || r < lo || r > hi) return false;
  target = static_cast<int32_t>(r);
  return true;
}

int32_t ReadIntegrSection(TRunData& run, TReadUtil& reader, std::string& command, TControlFileSubject& subject) {
  // These are the program-wide settings, not run.Settings. Only the integration method goes
  // straight into the run's state.
  TIntegrationSettings& s = IntegrationSettings;
  // the values at the start of the section
  s.EndTime = 10.0;
  // Only the values assigned here start afresh. The fixed step, error_cgm, the *_linear values,
  // the solution method and the thread count keep what they had when the file does not name them.
  s.OutputStep = 0.02;
  s.Error = 0.001;
  run.State.IntegrationMethod = 0;
  s.UseNullSpaceMethod = true;
  s.Jacobian = false;
  s.CompliantJoints = false;
  // The subject is told whenever the flag changes, here and at the key below, so that the model
  // and the setting agree.
  subject.SetGlobalCompliant(false);
  s.BlockJacobian = false;
  s.UseThreads = false;
  s.ParallelForces = false;
  s.RealTimeDelay = false;
  s.KeepDecomposition = false;
  s.AccAndReaction = true;
  // A key that matches no branch leaves ok true, so unknown keys pass without a message. For the
  // switches every value except "true" counts as false.
  const int32_t next = ReadStatements(reader, command, [&](const std::string& key, const std::string& v) {
    bool ok = true;
    if (key == "tout") s.EndTime = AbsFloat(v, ok);
    else if (key == "step") s.OutputStep = AbsFloat(v, ok);
    else if (key == "h") s.FixedStep = AbsFloat(v, ok);
    else if (key == "error") s.Error = AbsFloat(v, ok);
    else if (key == "error_cgm") s.ErrorCGM = AbsFloat(v, ok);
    else if (key == "crelaxation_linear") {
      s.CRelaxationLinear = AbsFloat(v, ok);
      // A value outside 0.01..1 is not moved to the nearer limit but replaced by 1: 0.005 becomes
      // 1, and so does 3.
      if (s.CRelaxationLinear > 1.0 || s.CRelaxationLinear < 0.01) s.CRelaxationLinear = 1.0;
    } else if (key == "dx_linear") {
      s.DxLinear = AbsFloat(v, ok);
      // Zero, also written as "-0", is replaced by a small positive step.
      if (s.DxLinear == 0.0) s.DxLinear = 1e-7;
    } else if (key == "nitermax_linear") {
      ok = ReadAbsInt(v, s.NIterMaxLinear);
      // ReadAbsInt accepts 0, so the lower limit of 1 is applied afterwards. A refused text leaves
      // the former count, which passes through the same limit.
      if (s.NIterMaxLinear < 1) s.NIterMaxLinear = 1;
    } else if (key == "eps_linear") {
      s.EpsLinear = AbsFloat(v, ok);
      if (s.EpsLinear == 0.0) s.EpsLinear = 1e-9;
    } else if (key == "method") {
      const int32_t code = MethodCode(v);
      // Method 9 is taken only when the subject can run in parallel, otherwise 5 takes its place.
      // A word without a code gives -1 and leaves the 0 set at the start of the section.
      if (code == 9 && !subject.CanParallel()) run.State.IntegrationMethod = 5;
      else if (code >= 0) run.State.IntegrationMethod = code;
    } else if (key == "lastparfile") {
      UnquoteValue(v, s.LastParFile);
    } else if (key == "compliant_joints") {
      s.CompliantJoints = v == "true";
      subject.SetGlobalCompliant(s.CompliantJoints);
    } else if (key == "jacobian") s.Jacobian = v == "true";
    else if (key == "block_jacobian") s.BlockJacobian = v == "true";
    else if (key == "keep_decomposition") s.KeepDecomposition = v == "true";
    else if (key == "real_time_delay") s.RealTimeDelay = v == "true";
    else if (key == "acc_and_reaction") s.AccAndReaction = v == "true";
    else if (key == "usethreads") s.UseThreads = v == "true" && ProcessorCount > 1;
    else if (key == "parallelforces") s.ParallelForces = v == "true" && ProcessorCount > 1;
    else if (key == "cgm") s.PSolutionMethod = psCGM;
    else if (key == "psolutionmethod") {
      // An unknown word matches none of the three and keeps the current method.
      if (v == "bdj") s.PSolutionMethod = psBDJ;
      else if (v == "cgm") s.PSolutionMethod = psCGM;
      else if (v == "cholesky") s.PSolutionMethod = psCholesky;
    } else if (key == "nthreads") {
      int32_t err = 0;
      s.NThreads = StrToIntValue(v, err);
      ok = err == 0;
      // The count is limited from above by this machine's processors: a file saved with 16 gives 8
      // on a machine with 8.
      if (s.NThreads > ProcessorCount) s.NThreads = ProcessorCount;
    } else if (key == "keep_decomposition_count") {
      int32_t err = 0;
      s.KeepDecompositionCount = StrToIntValue(v, err);
      ok = err == 0;
    } else if (key == "inverse") s.UseNullSpaceMethod = v != "true";
    return ok;
  });
  // the checks at the end of the section
  if (s.EndTime == 0.0) s.EndTime = 10.0;
  // Zero would mean no output interval. This comes before the comparison with the end time, so
  // that the replacement is checked as well.
  if (s.OutputStep == 0.0) s.OutputStep = 0.02;
  // A step longer than the run becomes a hundredth of it. With tout=0.01 and step=0 the step is
  // first set to 0.02, which exceeds 0.01, and ends as 0.0001.
  if (s.OutputStep > s.EndTime) s.OutputStep = s.EndTime / 100.0;
  if (s.Error == 0.0) s.Error = 0.001;
  return next;
}

int32_t ReadSolversSection(TReadUtil& reader, std::string& command) {
  TSolverSettings& s = SolverSettings;
  // The only solver value reset here; the others keep their former value when the file has no line
  // for them.
  s.parkminstepconst = 0.0;
  const int32_t next = ReadStatements(reader, command, [&](const std::string& key, const std::string& v) {
    bool ok = true;
    int32_t err = 0;
    if (key == "bdfminstep") s.bdfminstep = AbsFloat(v, ok);
    else if (key == "abmminstep") s.abmminstep = AbsFloat(v, ok);
    else if (key == "parkminstep") s.parkminstep = AbsFloat(v, ok);
    else if (key == "parkmaxstep") s.parkmaxstep = AbsFloat(v, ok);
    else if (key == "parkminstepconst") s.parkminstepconst = AbsFloat(v, ok);
    else if (key == "const_step") IntegrationSettings.FixedStep = AbsFloat(v, ok);
    else if (key == "bdfmaxorder") ok = ReadAbsInt(v, s.bdfmaxorder);
    else if (key == "abmmaxorder") ok = ReadAbsInt(v, s.abmmaxorder);
    else if (key == "parkmaxiter") ok = ReadAbsInt(v, s.parkmaxiter);
    else if (key == "parkminiter") ok = ReadAbsInt(v, s.parkminiter);
    else if (key == "parkmaxiterconst") ok = ReadAbsInt(v, s.parkmaxiterconst);
    // the start-up takes 2 n steps of h / n
    else if (key == "parkstartdiscr") ok = ReadAbsInt(v, s.parkstartdiscr, 1, std::numeric_limits<int32_t>::max() / 2);
    else if (key == "n_step_min_const") {
      // Unlike the counts read with ReadAbsInt, this one keeps its sign.
      s.n_step_min_const = StrToIntValue(v, err);
      ok = err == 0;
    } else if (key == "error_limit") {
      s.error_limit = StrToFloatValue(v, err);
      ok = err == 0;
    } else if (key == "parkvarstep") s.parkvarstep = v == "true";
    else if (key == "parkhigh") s.parkpredict = ppHigh;
    else if (key == "parkpredict") {
      if (v == "high") s.parkpredict = ppHigh;
      else if (v == "medium") s.parkpredict = ppMedium;
      else if (v == "low") s.parkpredict = ppLow;
    } else if (key == "itermult") {
      s.itermult = AbsFloat(v, ok);
      // Outside 1e-5..1 the factor falls back to 1, not to the nearer limit.
      if (s.itermult > 1.0 || s.itermult < 1e-5) s.itermult = 1.0;
    }
    return ok;
  });
  // Checked after the whole section, so the order of the two keys does not matter. The maximum
  // wins: parkmaxiter=5 with parkminiter=8 gives 5 for both.
  if (s.parkmaxiter < s.parkminiter) s.parkminiter = s.parkmaxiter;
  return next;
}

int32_t ReadCJointData(TReadUtil& reader, std::string& command, TControlFileSubject& subject) {
  // The joint that the following statements refer to, counted from 1; 0 means none. It lives
  // outside the lambda because name and values arrive in separate calls.
  int32_t selected = 0;
  return ReadStatements(reader, command, [&](const std::string& key, const std::string& v) {
    bool ok = true;
    if (key == "name") {
      std::string name;
      UnquoteValue(v, name);
      // Cleared before the search, so that the values after an unknown name are dropped and do not
      // go to the joint named before.
      selected = 0;
      // The search ignores case and stops at the first match, so of several joints with equal
      // names the first gets the values.
      for (int32_t i = 1; i <= subject.GetCutJointCount() && !selected; ++i)
        if (LowerCase(Trim(subject.GetCutJointName(i))) == LowerCase(name)) selected = i;
    } else if (key == "frequency" || key == "beta") {
      int32_t err = 0;
      const double x = StrToFloatValue(v, err);
      ok = err == 0;
      if (selected && key == "frequency") subject.SetCutJointFrequency(selected, x);
      else if (selected) subject.SetCutJointBeta(selected, x);
    }
    return ok;
  });
}

int32_t ReadGOAssignment(TReadUtil& reader, std::string& command, TControlFileSubject& subject) {
  TQWMBSObject* model = subject.Model();
  // Bodies that the section does not mention must return to their stored index, because the file
  // lists only the deviations.
  if (model) model->RestoreGOAssignment();
  TBody* selected = nullptr;
  return ReadStatements(reader, command, [&](const std::string& key, const std::string& v) {
    if (key == "body") {
      std::string name;
      UnquoteValue(v, name);
      // An unknown name gives no body, and the index that follows is then passed over.
      selected = model ? model->GetBodyByName(name) : nullptr;
    } else if (key == "index") {
      int32_t err = 0;
      const int32_t index = StrToIntValue(v, err);
      if (err) return false;
      // The index refers to the GO list of the model that owns the body, which need not be the
      // main model. An index outside 0..Count-1 is passed over without a message.
      TQWCustomObject* owner = selected ? GetOwnerModel(selected) : nullptr;
      if (owner && index >= 0 && index < owner->GOList.Count()) selected->SetGOIndex(index);
    }
    return true;
  });
}

// The section can only switch things off: mode 0 for "unenable", mode 1 for "unstiff".
// ResetRunState has to run first, otherwise forces switched off earlier would stay so although the
// file does not name them.
int32_t ReadForces(TReadUtil& reader, std::string& command, TControlFileSubject& subject) {
  return ReadStatements(reader, command, [&](const std::string& key, const std::string& v) {
    if (key == "unenable") subject.SetUnEnabledFrc(v, 0);
    else if (key == "unstiff") subject.SetUnEnabledFrc(v, 1);
    return true;
  });
}

int32_t ReadPointCurve(TReadUtil& reader, std::string& command, TControlFileSubject& subject) {
  int32_t selected = 0;
  return ReadStatements(reader, command, [&](const std::string& key, const std::string& v) {
    bool ok = true;
    if (key == "name") {
      std::string name;
      UnquoteValue(v, name);
      // As with the joints, 0 stands for no curve and makes the following statements ineffective.
      selected = subject.FindPointCurve(name);
    } else if (key == "p") {
      int32_t err = 0;
      const double p = StrToFloatValue(v, err);
      ok = err == 0;
      // The value reaches the curve only if it converted.
      if (selected && ok) subject.SetPointCurveP(selected, p);
    } else if (key == "constraint" && selected) {
      // The numbers follow the order of kConstraint in ComposeControlFile; both places must change
      // together. Another word leaves the constraint as it is.
      if (v == "no") subject.SetPointCurveConstraint(selected, 0);
      else if (v == "point") subject.SetPointCurveConstraint(selected, 1);
      else if (v == "curve") subject.SetPointCurveConstraint(selected, 2);
    }
    return ok;
  });
}

int32_t ReadCtrlPanel(TReadUtil& reader, std::string& command) {
  return ReadStatements(reader, command, [&](const std::string& key, const std::string& v) {
    // The section's only effect is this message; its other keys are accepted silently.
    if (key == "cpfilename") AppMessageDlg(FormatOneString(GetResText(kMsgControlPanel), v), mtInformation, mbOK);
    return true;
  });
}

int32_t SkipSection(TReadUtil& reader, std::string& command) {
  const int32_t next = SkipToWithKeyword(reader, command);
  // An error met while skipping must not carry over into the next section.
  reader.Err_Code = 0;
  return next;
}

// Serves batch mode, which skips these sections. kw must be a real position: 0 would match any
// word of the list that the table does not hold.
bool IsWindowSection(int32_t kw) {
  static const char* const kWindows[] = {"graphwindow", "animwindow", "ctrlpanel", "rwanimwindow",
                                         "cntarea", "ballastwindow", "histogramwindow", "sprocketawindow"};
  for (const char* w : kWindows)
    if (kw == KeywordPosition(w)) return true;
  return false;
}

}  // namespace

std::string MethodWord(int32_t code) { return IntegrationMethodWord(code); }

int32_t MethodCode(const std::string& word) {
  // The inverse of MethodWord for these codes only. The word of any other code gives -1, so a new
  // method has to be entered here before a file can select it.
  for (int32_t c : {0, 1, 2, 5, 7, 8, 9})
    if (word == MethodWord(c)) return c;
  return -1;
}

std::string FormatF12(double v) { return FormatE(v, 4); }

std::string FormatExactE(double v) {
  // Takes the shortest form that loses nothing: 0.02 stops at four digits as " 2.000E-0002", while
  // 0.12345 needs a fifth and becomes " 1.2345E-0001".
  for (int digits = 4; digits <= 17; ++digits) {
    std::string s = FormatE(v, digits);
    if (ReadsBackAs(s, v)) return s;
  }
  // 17 significant digits tell any two doubles apart, so this is the last resort for values that
  // do not compare equal on reading, such as NaN.
  return FormatE(v, 17);
}

namespace {

void ComposeControlFile(const TRunData& run, const std::string& path, TControlFileSubject& subject,
                        std::vector<std::string>& l) {
  l.push_back("icf");
  // The second line of the file is the one at which ReadControlFile starts reading.
  l.push_back("$ " + GetResText(kMsgIcfComment) + " " + CurrentObjectName);
  WriteIntegr(run, l, path);
  WriteSolvers(run, l);
  subject.SaveBlocks(TControlFileSubject::bIdentControls, l);
  // Each joint gets a block of its own with the name first, since the reader looks up the joint by
  // name before it takes frequency and beta.
  for (int32_t i = 1; i <= subject.GetCutJointCount(); ++i) {
    l.push_back("with cjointdata;");
    l.push_back("  name=\"" + subject.GetCutJointName(i) + "\";");
    l.push_back("  frequency=" + Shortest(subject.GetCutJointFrequency(i)) + ";");
    l.push_back("  beta=" + Shortest(subject.GetCutJointBeta(i)) + ";");
  }
  subject.SaveBlocks(TControlFileSubject::bBarCharts, l);
  WriteGOAssignment(l, subject.Model());
  subject.SaveBlocks(TControlFileSubject::bGraphWindows, l);
  subject.SaveBlocks(TControlFileSubject::bTrajectoryWindows, l);
  bool forcesOpened = false;
  for (const TControlFileSubject::TForceState& f : subject.ForceStates()) {
    // A force that is active and stiff is in the state a reader starts from and needs no line.
    if (f.Active && f.Stiff) continue;
    // The opener is written at the first deviating force, so a model without one gets no forces
    // block.
    if (!forcesOpened) l.push_back("with forces;");
    forcesOpened = true;
    if (!f.Active) l.push_back("  unenable=" + f.Name + ";");
    if (!f.Stiff) l.push_back("  unstiff=" + f.Name + ";");
  }
  static const char* const kConstraint[] = {"no", "point", "curve"};
  for (int32_t i = 1; i <= subject.GetPointCurveCount(); ++i) {
    const int32_t c = subject.GetPointCurveConstraint(i);
    // A constraint outside 0..2 is written as "no", which also keeps the index inside the word
    // table.
    l.push_back("with point_curve; name=\"" + subject.GetPointCurveName(i) + "\"; p=" +
                Shortest(subject.GetPointCurveP(i)) + "; constraint=" + kConstraint[c >= 0 && c <= 2 ? c : 0] + ";");
  }
  // The position of this opener, kwEnd, is what ends the reading loop.
  l.push_back("with end;");
}

}  // namespace

bool SaveControlFile(const TRunData& run, const std::string& path, TControlFileSubject& subject) {
  std::vector<std::string> l;
  try {
    ComposeControlFile(run, path, subject, l);
  } catch (const std::exception&) {
    // a block that could not be written: the old file stays
    ShowErrorByCode(47, path, 1);
    return false;
  }
  // Every line, the last one included, ends with CR LF.
  std::string text;
  for (const std::string& line : l) text += line + "\r\n";
  // the old file stays; the message gives the system's cause (a full disk, a read-only file)
  std::string why;
  if (!platform::AtomicWriteFile(path, text, &why)) {
    AppMessageDlg(FormatTwoStrings(GetResText(kMsgFileNotWritten), path, why), mtError, mbOK, true);
    return false;
  }
  return true;
}

bool SaveObjectControlFile(const TRunData& run, bool askName, std::string& path, TControlFileSubject& subject) {
  std::string folder = JoinFolderFile(ObjectsFolder, CurrentObjectName);
  std::string name = askName ? CurrentObjectName + ".icf" : std::string("last.icf");
  // path is a result: it stays empty when the dialog is cancelled or the saving fails, and names
  // the file only after success.
  path.clear();
  if (askName && !ChooseSaveFile(folder, name, "*.icf")) return false;
  // Joined after the dialog, because folder and name are only proposals until then.
  const std::string target = JoinFolderFile(folder, name);
  if (!SaveControlFile(run, target, subject)) return false;
  path = target;
  return true;
}

void ReadControlFile(TRunData& run, const std::string& path, bool askName, bool allowOtherFolder,
                     TControlFileSubject& subject) {
  std::string file = path;
  if (askName) {
    std::string folder = GetCurrentObjectFolder();
    std::string name = CurrentObjectName + ".icf";
    // Cancelling leaves at once: no setting, window or folder has been touched yet, and nothing is
    // repainted.
    if (!ChooseOpenFile(folder, name, "*.icf", std::string(), 0, allowOtherFolder, "icf")) return;
    ObjectFolderOverride = folder;
    file = JoinFolderFile(folder, name);
  }
  // A file that is not found gives no message here; the settings stay and only the repaint at the
  // end happens.
  const std::string found = LocateTextFile(file);
  if (!found.empty()) {
    TReadUtil reader = TReadUtil::Create(found);
    if (!reader.Lines.empty()) {
      // the first line ("icf") is not compared
      reader.index = 0;
      // The reader is placed on the second line by hand. A file of one line gives an empty text
      // with the index still at 0, and the reading then runs into the end of the text.
      reader.line = reader.Lines.size() > 1 ? Trim(reader.Lines[1]) : std::string();
      if (reader.Lines.size() > 1) reader.index = 1;
      reader.line0 = reader.line;
      // Done only once there is a text to read, and before any section, because the sections add
      // to the reset state and do not replace it.
      subject.ResetRunState();
      // Batch mode leaves the windows alone here and skips their sections in the loop below.
      if (!BatchMode) subject.CloseWindows();
      std::string command;
      // Statements before the first opener belong to no section; they are accepted without effect,
      // and the call yields the first block's position.
      int32_t kw = ReadStatements(reader, command, [](const std::string&, const std::string&) { return true; });
      const int32_t kwIntegr = KeywordPosition("integr"), kwSolvers = KeywordPosition("solvers");
      const int32_t kwIdent = KeywordPosition("identcontrol"), kwCJoint = KeywordPosition("cjointdata");
      const int32_t kwGo = KeywordPosition("go_assignment"), kwForces = KeywordPosition("forces");
      const int32_t kwPointCurve = KeywordPosition("point_curve"), kwCtrlPanel = KeywordPosition("ctrlpanel");
      const int32_t kwGraph = KeywordPosition("graphwindow"), kwHist = KeywordPosition("histogramwindow");
      const int32_t kwAnim = KeywordPosition("animwindow"), kwSprocket = KeywordPosition("sprocketawindow");
      // every section reader takes at least one command, and the end of the
      // text yields "with end;", so the loop ends
      while (kw != kwEnd) {
        // The batch test must come first, as the window words also have readers further down the
        // chain.
        if (BatchMode && IsWindowSection(kw)) kw = SkipSection(reader, command);
        else if (kw == kwIntegr) kw = ReadIntegrSection(run, reader, command, subject);
        else if (kw == kwSolvers) kw = ReadSolversSection(reader, command);
        else if (kw == kwCJoint) kw = ReadCJointData(reader, command, subject);
        else if (kw == kwGo) kw = ReadGOAssignment(reader, command, subject);
        else if (kw == kwForces) kw = ReadForces(reader, command, subject);
        else if (kw == kwPointCurve) kw = ReadPointCurve(reader, command, subject);
        else if (kw == kwCtrlPanel) kw = ReadCtrlPanel(reader, command);
        else if (kw == kwIdent || kw == kwGraph || kw == kwHist || kw == kwAnim || kw == kwSprocket)
          kw = subject.ReadSection(kw, reader, command);
        else kw = SkipSection(reader, command);
      }
      // the settings read are the open run's too
      TakeProgramSettings(run.Settings);
    }
  }
  // Runs whether or not a file was found, so the windows show the settings now in force.
  subject.RepaintWindows();
}

TMainObjectControlSubject::TMainObjectControlSubject(TRunData& run) : fRun(run), fMain(run.Main) {}

TQWMBSObject* TMainObjectControlSubject::Model() { return fMain.SimModel; }

bool TMainObjectControlSubject::CanParallel() {
  TQWMBSObject* model = fMain.SimModel;
  // The qualification is needed: inside the class the member of the same name hides the free
  // function. Without a model the answer is no, and method 9 becomes 5 on reading.
  return model && qw::CanParallel(fRun, model, GetCurrentObjectFolder());
}

void TMainObjectControlSubject::SetGlobalCompliant(bool on) { fMain.SetGlobalCompliant(fRun, on); }

void TMainObjectControlSubject::ResetRunState() {
  // 0 and 1 are the modes of SetUnEnabledFrc, so both things the forces section can switch off are
  // reset.
  fMain.SetAllEnabled(fRun, 0, nullptr);
  fMain.SetAllEnabled(fRun, 1, nullptr);
  // Emptied so that the controls read from the file do not join those of the previous state.
  fMain.IdentControlList.clear();
}

void TMainObjectControlSubject::SaveBlocks(TBlocks kind, std::vector<std::string>& lines) {
  // This subject has text for the identifier controls only; the other kinds add no lines.
  if (kind != bIdentControls) return;
  for (auto& c : fMain.IdentControlList)
    if (c) c->Save(lines);
}

int32_t TMainObjectControlSubject::ReadSection(int32_t keyword, TReadUtil& reader, std::string& command) {
  // The service is optional. Without it, and for every other keyword, the base class handles the
  // section and returns the next position.
  if (keyword == KeywordPosition("identcontrol") && integration::Services().ReadIdentifierControl)
    return integration::Services().ReadIdentifierControl(fMain, reader, command);
  return TControlFileSubject::ReadSection(keyword, reader, command);
}

void TMainObjectControlSubject::SetUnEnabledFrc(const std::string& fullName, int32_t mode) {
  fMain.SetUnEnabledFrc(fRun, fullName, mode, nullptr);
}

std::unique_ptr<TControlFileSubject> MakeControlFileSubject(TRunData& run) {
  // The service may be unset or may return nothing; in both cases the plain subject below is used,
  // so the caller gets an object either way.
  if (integration::Services().ControlFileSubject)
    if (std::unique_ptr<TControlFileSubject> s = integration::Services().ControlFileSubject(run)) return s;
  return std::make_unique<TMainObjectControlSubject>(run);
}

// The name must match the one SaveObjectControlFile uses when it does not ask.
std::string LastControlFileName(const std::string& modelFolder) { return JoinFolderFile(modelFolder, "last.icf"); }

bool ReadLastControlFile(TRunData& run, const std::string& modelFolder) {
  std::error_code ec;
  // a model never saved has no folder
  if (modelFolder.empty() || !std::filesystem::is_directory(modelFolder, ec)) return false;
  const std::string file = LastControlFileName(modelFolder);
  // Determined separately because ReadControlFile returns nothing. It is called even without a
  // file and then only repaints.
  const bool found = !LocateTextFile(file).empty();
  std::unique_ptr<TControlFileSubject> subject = MakeControlFileSubject(run);
  ReadControlFile(run, file, false, false, *subject);
  // an opening never starts with the element-by-element method
  if (run.State.IntegrationMethod == 9) run.State.IntegrationMethod = 5;
  return found;
}

}  // namespace qw
