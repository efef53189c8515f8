{ A small task library for the tests, as the Pascal writer's libraries are
  built: every procedure cdecl, the records from the support unit. UserCalc
  with event 7 unmasks every floating-point exception before it returns. }
library task_lib;

{$mode delphi}

uses math, qwtaskrec;

type
  TLogProc = procedure(line: PChar); cdecl;

var
  LogProc: TLogProc = nil;
  LogText: AnsiString = '';
  Conn: DllConnRec;

function IntToStr(i: LongInt): AnsiString;
begin
  Str(i, Result);
end;

procedure Log(const s: AnsiString);
begin
  LogText := LogText + s + #10;
  if Assigned(LogProc) then LogProc(PChar(s));
end;

function TestLogText: PChar; cdecl;
begin
  Result := PChar(LogText);
end;

procedure TestSetLog(p: TLogProc); cdecl;
begin
  LogProc := p;
end;

function QWVer: QWInteger; cdecl;
begin
  Result := 70;
end;

procedure InPzMem(nsubs: QWInteger); cdecl;
begin
  Log('InPzMem ' + IntToStr(nsubs));
end;

procedure FreePzMem(nsubs: QWInteger); cdecl;
begin
  Log('FreePzMem ' + IntToStr(nsubs));
end;

procedure ParCalc(t: Double; isubs: QWInteger; p: Pointer); cdecl;
begin
  Log('ParCalc ' + IntToStr(isubs));
end;

procedure DllInitData(var rec: DllConnRec); cdecl;
begin
  Conn := rec;
  Log('DllInitData ' + IntToStr(rec.NSubsys));
end;

procedure AllCalc(x, v: VectRPtr; var isubs: QWInteger; alpha, alpha2: Double); cdecl;
begin
  Log('AllCalc ' + IntToStr(isubs));
  if x^ = -1 then isubs := -1;
end;

procedure Ai0Calc(var a: Trans_Matr; x, v: VectRPtr; n_body, isubs: QWInteger); cdecl;
begin
  FillChar(a, SizeOf(a), 0);
  a[0, 0] := 1; a[1, 1] := 1; a[2, 2] := 1;
end;

procedure CoorCalc(var r: Coordin; x, v: VectRPtr; index, isubs: QWInteger); cdecl;
begin
  r[0] := index;
  r[1] := isubs;
  r[2] := 2.5;
end;

procedure NoVector(var r: Coordin; x, v: VectRPtr; index, isubs: QWInteger); cdecl;
begin
end;

procedure NoForce(var f, t: Coordin; x, v: VectRPtr; n_body, isubs: QWInteger); cdecl;
begin
end;

procedure UserCalc(x, v, a: VectRPtr; isubs, event: QWInteger; var whatDo: QWInteger); cdecl;
begin
  if event = 7 then SetExceptionMask([]);
  whatDo := 100 + event;
end;

function CalcBiFrc(nr, isubs: QWInteger; x, v, t: Double): Double; cdecl;
begin
  Result := 3 * x - v;
end;

procedure UserConCalc(x, v: VectRPtr; deriv: MatrRPtr; var c: Vec3RPtr; isubs, n: QWInteger; predict: QWBoolean;
  right: QWInteger); cdecl;
begin
end;

procedure ConstrCalc(joint: Pointer; x, v: VectRPtr; hinge, isubs: QWInteger); cdecl;
begin
end;

procedure SMatrCalc(var s: TMatrix6x6_; x, v: VectRPtr; n, isubs: QWInteger); cdecl;
begin
end;

procedure EqCalc(var a: MatrRPtr; x, v: VectRPtr; var b: VectRPtr; frcj: MatrRPtr; isubs: QWInteger); cdecl;
begin
end;

exports
  TestSetLog, TestLogText, QWVer, InPzMem, FreePzMem, ParCalc, DllInitData, AllCalc, Ai0Calc, CoorCalc,
  NoVector name 'VelCalc', NoVector name 'VelaCalc', NoVector name 'AccaCalc', NoVector name 'AccCalc',
  NoVector name 'JointPtCalc', NoForce name 'JForceCalc', NoForce name 'ExtFrcCalc', UserCalc, CalcBiFrc,
  UserConCalc, ConstrCalc, SMatrCalc, EqCalc;

end.
