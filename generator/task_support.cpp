// The support units every generated task source includes: "CtvSt" (types,
// records shared with the program, constants, the functions of the
// expression language), "CtvDll" (the library's globals and its memory) and
// "DGetVars" (the service table the program hands over and the calls made
// through it). The Pascal records mirror the C header with C packing; the C
// units include the header itself.
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/qw_exception.h"
#include "generator/task_source.h"

namespace qw {

// Holds the support sources as text and writes them into the task folder when a model is
// generated. WriteSupportUnits picks the set for the language, makes its folder and hands each
// text to SaveText, which leaves the file work to WriteFileInFolder. The Pascal set repeats the
// shared records by hand, while the C set ships the two interface headers and includes them. So a
// change to a shared record or to the service table reaches the C units by itself but has to be
// carried over to the Pascal texts. The constants and functions of the expression language stand
// in both sets and must stay alike.
extern const std::string kTaskInterfaceHeaderText;
// Both header texts are string objects defined outside this source, so they may be read only once
// static initialisation is over. Using them to initialise another global could find them not yet
// constructed.
extern const std::string kServiceTableHeaderText;

namespace {

// PACKRECORDS C gives the records the field offsets of a C compiler; without it both sides would
// read different fields. The arrays up to MaxArr are never allocated at that size: they only let a
// pointer be indexed from 1. In power the test for b = 0 comes first, so 0 to the 0 is 1, and a
// negative base needs a whole exponent: power(-2, 3) forms 8 and negates it because 3 / 2 has a
// fraction. step(5, 0, 2, 10, 6) has a = 0.5 and gives 2 + 4 * 0.25 * 2 = 4. _dstep and _ddstep
// differentiate by a, not by x.
const char* const kPascalCtvSt = R"pas(unit CtvSt;

{$mode delphi}
{$PACKRECORDS C}

interface

const
  NSubsMax = 1000;
  NOTHING = 0;
  FORCESCALC_MESSAGE = 191;
  EQN_CALC = 192;
  CALCMASSMATRIX_MESSAGE = 193;
  MaxArr = 10000000;

type
  real_ = Double;
  QWInteger = LongInt;
  QWBoolean = Byte;
  TRealArray = array[1..MaxArr] of Double;
  VectRPtr = ^TRealArray;
  TRowArray = array[1..MaxArr] of VectRPtr;
  MatrRPtr = ^TRowArray;
  TMatrArray = array[1..MaxArr] of MatrRPtr;
  VMatrRPtr = ^TMatrArray;
  TIntArray = array[1..MaxArr] of LongInt;
  VectIPtr = ^TIntArray;
  Coordin = array[1..3] of Double;
  TCoordinArray = array[1..MaxArr] of Coordin;
  PCoordinArray = ^TCoordinArray;
  Trans_Matr = array[1..3, 1..3] of Double;
  TTransArray = array[1..MaxArr] of Trans_Matr;
  PTransArray = ^TTransArray;
  TCoordinPtrArray = array[1..MaxArr] of PCoordinArray;
  PCoordinPtrArray = ^TCoordinPtrArray;
  TTransPtrArray = array[1..MaxArr] of PTransArray;
  PTransPtrArray = ^TTransPtrArray;
  TQuaternionRows = array[1..3] of Coordin;
  TQuaternionArray = array[1..MaxArr] of TQuaternionRows;
  PQuaternionArray = ^TQuaternionArray;
  TQuaternionPtrArray = array[1..MaxArr] of PQuaternionArray;
  PQuaternionPtrArray = ^TQuaternionPtrArray;
  Vec2RPtr = array[1..2] of VectRPtr;
  Vec3RPtr = array[1..3] of VectRPtr;
  TBDBodyI = array[1..6] of VectRPtr;
  TMatrix6x6_ = array[1..7, 1..6] of Double;
  TGetVarsProc = array[0..84] of Pointer;
  PGetVarsProc = ^TGetVarsProc;
  TPointerArray = array[1..MaxArr] of Pointer;
  PPointerArray = ^TPointerArray;

  AllProcRec = record
    DoSimb, DoAi0, DoDB, DoCoor, DoVel, DoVelA, DoAccA, DoAcc, DoJointPt, DoConstr: Pointer;
    DoLinCon, DoLinFrc, DoEq, DoSingleJFrc, DoFrc, DoExtFrc, DoParam, DoInitPz, DoFreePz, DoEqHlp: Pointer;
    DoBiFrc, DoUser, DoLinMatr, DoInitVars, DoUserCon, DoInertiaTensorForBody, DoRij, DoSij: Pointer;
    DoIdentifiers, DoSubsParameters, DoZFunc, DoZSurface, GetTrackStiffness, GetTrackProfile: Pointer;
    ControlPanelMessage, Get1stOrderODE, Get2ndOrderODE, ForceFuncCalc, TimeFuncCalc: Pointer;
  end;

  DllConnRec = record
    SIndx: VectIPtr;
    NSubsys: QWInteger;
    PArr: PPointerArray;
    UVarsPtr: VectRPtr;
    RwDllPar: Pointer;
    frictset: Pointer;
    nfrictset: QWInteger;
    CommonDataSource: Pointer;
    GetVarsProcPtr: PGetVarsProc;
    FrcJCalc_: QWBoolean;
    bForce: Pointer;
    bMoment: Pointer;
    bQuaternion: Pointer;
    eQuaternion: Pointer;
    mass: Pointer;
    rcenter: Pointer;
    tinertia: Pointer;
    __NAV: VectIPtr;
  end;

  TCommonData = record
    Reserved0: QWInteger;
    APredVector: VectRPtr;
    Reserved1: QWInteger;
    Reserved2: QWInteger;
    KinemCalculation: QWInteger;
    ForcesCalculation: QWInteger;
    MassMatrixCalculation: QWInteger;
    MMatrixPtr: MatrRPtr;
  end;
  PCommonData = ^TCommonData;

  NormRec = record
    aij: Trans_Matr;
    rij: Coordin;
    vij: Coordin;
    omij: Coordin;
    acc: Coordin;
    acca: Coordin;
    Reserved: array[1..36] of Double;
  end;
  NormPtr = ^NormRec;

  BeamRec = record
    ro: array[1..2] of Coordin;
    leng: Double;
    dleng: Double;
    ddleng: Double;
  end;
  BeamPtr = ^BeamRec;

function power(a, b: Double): Double;
function tan(x: Double): Double;
function ctan(x: Double): Double;
function sign(x: Double): Double;
function heavi(x: Double): Double;
function step(x, x0, h0, x1, h1: Double): Double;
function _dstep(x, x0, h0, x1, h1: Double): Double;
function _ddstep(x, x0, h0, x1, h1: Double): Double;

implementation

function power(a, b: Double): Double;
begin
  if b = 0 then
    Result := 1
  else if a = 0 then
    Result := 0
  else if (a < 0) and (Frac(b) = 0) then begin
    Result := Exp(b * Ln(-a));
    if Frac(b / 2) <> 0 then Result := -Result;
  end else
    Result := Exp(b * Ln(a));
end;

function tan(x: Double): Double;
begin
  Result := Sin(x) / Cos(x);
end;

function ctan(x: Double): Double;
begin
  Result := Cos(x) / Sin(x);
end;

function sign(x: Double): Double;
begin
  if x > 0 then Result := 1 else if x < 0 then Result := -1 else Result := 0;
end;

function heavi(x: Double): Double;
begin
  if x >= 0 then Result := 1 else Result := 0;
end;

{ the step's own parameter a in 0..1: h0 + (h1 - h0) a^2 (3 - 2a) }
function StepParameter(x, x0, x1: Double): Double;
begin
  if x1 = x0 then begin
    if x < x0 then Result := 0 else Result := 1;
  end else begin
    Result := (x - x0) / (x1 - x0);
    if Result < 0 then Result := 0;
    if Result > 1 then Result := 1;
  end;
end;

function step(x, x0, h0, x1, h1: Double): Double;
var a: Double;
begin
  a := StepParameter(x, x0, x1);
  Result := h0 + (h1 - h0) * a * a * (3 - 2 * a);
end;

function _dstep(x, x0, h0, x1, h1: Double): Double;
var a: Double;
begin
  a := StepParameter(x, x0, x1);
  Result := (h1 - h0) * 6 * a * (1 - a);
end;

function _ddstep(x, x0, h0, x1, h1: Double): Double;
var a: Double;
begin
  a := StepParameter(x, x0, x1);
  if (a <= 0) or (a >= 1) then Result := 0 else Result := (h1 - h0) * (6 - 12 * a);
end;

end.
)pas";

// The variables in the interface section are the library's one common state: every unit that uses
// CtvDll sees the same instances. QWGetMem relies on AllocMem, which clears the block, so new
// memory starts at zero just as with calloc in the C text. Memory obtained here has to go back
// through QWFreeMem, which accepts nil. InitProcedures has an empty body, so calling it changes
// nothing.
const char* const kPascalCtvDll = R"pas(unit CtvDll;

{$mode delphi}

interface

uses CtvSt;

type
  DllConnRec = CtvSt.DllConnRec;

var
  SubIndx: VectIPtr;
  NSubSystems: integer;
  ParmArr: PPointerArray;
  UserVars: VectRPtr;
  RwDllParameters: Pointer;
  _FrcJCalc: QWBoolean;
  CommonData: PCommonData;
  _bForce, _bMoment, _eQuaternion, _RCenter: PCoordinPtrArray;
  _bQuaternion: PQuaternionPtrArray;
  _Mass: MatrRPtr;
  _TInertia: PTransPtrArray;
  _NAV: VectIPtr;
  t: real_;
  LocalSubsystemCount: integer;
  _GAlpha, _GAlpha2: real_;
  PredictorClc: boolean;
  UserPtr1, UserPtr2: Pointer;
  UserWhatDo: integer;

function QWGetMem(Size: PtrInt): Pointer;
procedure QWFreeMem(P: Pointer);
procedure InitProcedures;

implementation

function QWGetMem(Size: PtrInt): Pointer;
begin
  Result := AllocMem(Size);
end;

procedure QWFreeMem(P: Pointer);
begin
  if P <> nil then FreeMem(P);
end;

procedure InitProcedures;
begin
end;

end.
)pas";

// The service table is a plain array of untyped pointers here, so a service is found by its
// position alone: 26, 28 and 80 have to match the order of the members in the C header. Inserting
// a member ahead of them there shifts these numbers. The casts to procedure types are not checked
// by the compiler, so the parameter lists and cdecl must agree with the functions behind the
// slots. When a slot is nil the call is skipped and the var parameters keep the values the caller
// gave them.
const char* const kPascalDGetVars = R"pas(unit DGetVars;

{$mode delphi}

interface

uses CtvSt;

type
  TGetJFrcProc = procedure(isubs: integer); cdecl;
  TBiPolFrcProc = procedure(isubs, ifrc: integer; f: PDouble); cdecl;
  TTFunctionFromFileProc = procedure(isubs, index: integer; Value, dValue, ddValue: PDouble); cdecl;

var
  GetVarsProc: TGetVarsProc;

procedure GetJFrc(isubs: integer);
procedure InitJFrc(isubs, ifrc: integer; var f: real_);
procedure GetTFunctionFromFile(isubs, index: integer; var Value, dValue, ddValue: real_);

implementation

procedure GetJFrc(isubs: integer);
begin
  if GetVarsProc[26] <> nil then TGetJFrcProc(GetVarsProc[26])(isubs);
end;

procedure InitJFrc(isubs, ifrc: integer; var f: real_);
begin
  if GetVarsProc[28] <> nil then TBiPolFrcProc(GetVarsProc[28])(isubs, ifrc, @f);
end;

procedure GetTFunctionFromFile(isubs, index: integer; var Value, dValue, ddValue: real_);
begin
  if GetVarsProc[80] <> nil then TTFunctionFromFileProc(GetVarsProc[80])(isubs, index, @Value, @dValue, @ddValue);
end;

end.
)pas";

// The interface headers are included inside namespace qwrec, and only the names the generated code
// needs are brought out. The standard headers stand before it, so that their include guards stop a
// repeated include from declaring library names inside qwrec. The empty cdecl macro makes that
// word vanish from generated declarations. sqr and ln are defined here but not in the Pascal text,
// because Pascal has them built in. With std::abs brought in, abs(-0.5) stays 0.5 instead of
// passing through an integer. StepParameter handles x1 equal to x0 first, which avoids the
// division by zero and makes a jump at x0.
const char* const kCCtvSt = R"c(/* Header file CtvSt */
#ifndef __CtvSt_HPP__
#define __CtvSt_HPP__

#include <stdint.h>
#include <stdlib.h>
#include <math.h>
#include <cmath>

/* the records shared with the program, as the program declares them */
namespace qwrec {
#include "task_interface.h"
#include "get_vars_proc.h"
}

#define EXTERN_C extern "C"
#define cdecl

typedef int32_t integer;
typedef double real_;
typedef void* pointer;
typedef unsigned char boolean;
using qwrec::VectRPtr;
using qwrec::MatrRPtr;
using qwrec::VMatrRPtr;
using qwrec::VectIPtr;
using qwrec::Coordin;
using qwrec::Trans_Matr;
using qwrec::Vec2RPtr;
using qwrec::Vec3RPtr;
using qwrec::TBDBodyI;
using qwrec::TMatrix6x6_;
using qwrec::DllConnRec;
using qwrec::NormRec;
using qwrec::NormPtr;
using qwrec::BeamRec;
using qwrec::BeamPtr;
using qwrec::TGetVarsProc;
typedef qwrec::Coordin coordin;
typedef qwrec::Trans_Matr trans_matr;
using std::abs;

const integer NSubsMax = 1000;
const integer NOTHING = 0;
const integer FORCESCALC_MESSAGE = 191;
const integer EQN_CALC = 192;
const integer CALCMASSMATRIX_MESSAGE = 193;

inline double power(double a, double b) { return std::pow(a, b); }
inline double sqr(double x) { return x * x; }
inline double ln(double x) { return std::log(x); }
inline double ctan(double x) { return std::cos(x) / std::sin(x); }
/* the sine and cosine of one angle (the compiler forms both in one call) */
inline void _sincos(double a, double& s, double& c) { s = std::sin(a); c = std::cos(a); }
inline double sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }
inline double heavi(double x) { return x >= 0 ? 1.0 : 0.0; }
/* the step's own parameter a in 0..1: h0 + (h1 - h0) a^2 (3 - 2a) */
inline double StepParameter(double x, double x0, double x1) {
  if (x1 == x0) return x < x0 ? 0.0 : 1.0;
  double a = (x - x0) / (x1 - x0);
  return a < 0 ? 0.0 : (a > 1 ? 1.0 : a);
}
inline double step(double x, double x0, double h0, double x1, double h1) {
  double a = StepParameter(x, x0, x1);
  return h0 + (h1 - h0) * a * a * (3 - 2 * a);
}
inline double _dstep(double x, double x0, double h0, double x1, double h1) {
  double a = StepParameter(x, x0, x1);
  return (h1 - h0) * 6 * a * (1 - a);
}
inline double _ddstep(double x, double x0, double h0, double x1, double h1) {
  double a = StepParameter(x, x0, x1);
  return (a <= 0 || a >= 1) ? 0.0 : (h1 - h0) * (6 - 12 * a);
}

#endif
)c";

// The variables are defined in the header itself, not just declared, so a library may include it
// in only one separately compiled source; a second one would bring duplicate symbols at link time.
// C++ does not convert void* to a typed pointer by itself, as Pascal does on assignment.
// TCommonDataRef and TArrayRef therefore take a void* in operator= and cast it, and then offer ->
// or [] so that generated code uses them like plain pointers. Neither owns what it points to.
// calloc clears the memory, matching AllocMem in the Pascal text.
const char* const kCCtvDll = R"c(/* Header file CtvDll */
#ifndef __CtvDll_HPP__
#define __CtvDll_HPP__

#include "CtvSt.hpp"

integer* SubIndx;
integer NSubSystems;
void** ParmArr;
double* UserVars;
void* RwDllParameters;
qwrec::QWBoolean _FrcJCalc;
/* the request block: takes the untyped address of the connection record */
struct TCommonDataRef {
  qwrec::CommonData* p;
  TCommonDataRef& operator=(void* v) { p = (qwrec::CommonData*)v; return *this; }
  qwrec::CommonData* operator->() const { return p; }
};
TCommonDataRef CommonData;
Coordin** _bForce;
Coordin** _bMoment;
/* per subsystem: three rows of three per quaternion body */
template <class T>
struct TArrayRef {
  T* p;
  TArrayRef& operator=(void* v) { p = (T*)v; return *this; }
  T& operator[](long i) const { return p[i]; }
};
typedef Coordin TQuaternionRows[3];
TArrayRef<TQuaternionRows*> _bQuaternion;
Coordin** _eQuaternion;
double** _Mass;
Coordin** _RCenter;
Trans_Matr** _TInertia;
integer* _NAV;
real_ t;
integer LocalSubsystemCount;
real_ _GAlpha, _GAlpha2;
boolean PredictorClc;
pointer UserPtr1, UserPtr2;
integer UserWhatDo;

inline pointer QWGetMem(size_t size) { return calloc(1, size); }
inline void QWFreeMem(pointer p) { free(p); }
inline void InitProcedures() {}

#endif
)c";

// Here the services are reached by member name, so the order of the table is left to the included
// header. A null member skips the call, and the reference arguments then keep their former values,
// as in the Pascal unit. GetVarsProc is defined in this header too, with the same limit to one
// compiled source.
const char* const kCDGetVars = R"c(/* Header file DGetVars */
#ifndef __DGetVars_HPP__
#define __DGetVars_HPP__

#include "CtvSt.hpp"

TGetVarsProc GetVarsProc;

inline void GetJFrc(integer isubs) {
  if (GetVarsProc.GetJFrc) GetVarsProc.GetJFrc(isubs);
}
inline void InitJFrc(integer isubs, integer ifrc, real_& f) {
  if (GetVarsProc.InitJFrc) GetVarsProc.InitJFrc(isubs, ifrc, &f);
}
inline void GetTFunctionFromFile(integer isubs, integer index, real_& Value, real_& dValue, real_& ddValue) {
  if (GetVarsProc.GetTFunctionFromFile) GetVarsProc.GetTFunctionFromFile(isubs, index, &Value, &dValue, &ddValue);
}

#endif
)c";

// a support unit is made afresh in its language folder, reached without a link
void SaveText(const std::filesystem::path& path, const std::string& text) {
  // Going up two levels from the file gives the task folder: "job/C/CtvSt.hpp" yields "job". The
  // language folder thus counts as part of the way that WriteFileInFolder checks for links. The
  // path must therefore lie exactly one folder below the task folder.
  WriteFileInFolder(path.parent_path().parent_path().string(), path.string(), text);
}

// the service-table header with its include of the record header beside it
std::string ServiceHeaderBesideRecords() {
  // Works on a copy, since the shared text is constant.
  std::string text = kServiceTableHeaderText;
  const std::string from = "#include \"simulation/task_interface.h\"";
  const size_t p = text.find(from);
  // In the task folder both headers lie side by side and there is no simulation folder, so the
  // include has to lose its directory. Only the first occurrence is replaced, and a text without
  // this exact line is returned unchanged.
  if (p != std::string::npos) text.replace(p, from.size(), "#include \"task_interface.h\"");
  return text;
}

}  // namespace

// Language 0 writes the Pascal set and 1 the C set; for another value nothing is written and no
// error is raised. An exception from a write passes to the caller, and the files written before it
// stay in place.
void WriteSupportUnits(const std::string& taskFolder, int32_t language) {
  namespace fs = std::filesystem;
  if (language == 0) {
    const fs::path dir = fs::path(taskFolder) / "Pascal";
    // An existing folder is no error here, while a failure to make it throws before a unit is
    // written.
    fs::create_directories(dir);
    SaveText(dir / "CtvSt.pas", kPascalCtvSt);
    SaveText(dir / "CtvDll.pas", kPascalCtvDll);
    SaveText(dir / "DGetVars.pas", kPascalDGetVars);
  } else if (language == 1) {
    const fs::path dir = fs::path(taskFolder) / "C";
    fs::create_directories(dir);
    // The file names in this branch must equal those in the include lines of the C texts, which
    // look for them in the same folder.
    SaveText(dir / "task_interface.h", kTaskInterfaceHeaderText);
    SaveText(dir / "get_vars_proc.h", ServiceHeaderBesideRecords());
    SaveText(dir / "CtvSt.hpp", kCCtvSt);
    SaveText(dir / "CtvDll.hpp", kCCtvDll);
    SaveText(dir / "DGetVars.hpp", kCDGetVars);
  }
}

}  // namespace qw
