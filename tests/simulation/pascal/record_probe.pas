{ Prints the offset of every field and the size of every record of the task
  interface, one "name value" line each, into the file named by the first argument. }
program record_probe;

{$mode delphi}

uses qwtaskrec;

var
  f: Text;
  vAllProcRec: AllProcRec;
  vDllConnRec: DllConnRec;
  vCommonData: CommonData;
  vNormRec: NormRec;
  vBeamRec: BeamRec;

procedure Field(const Name: string; Value: PtrUInt);
begin
  WriteLn(f, Name, ' ', Value);
end;

begin
  Assign(f, ParamStr(1));
  Rewrite(f);
  Field('AllProcRec.DoSimb', PtrUInt(@vAllProcRec.DoSimb) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoAi0', PtrUInt(@vAllProcRec.DoAi0) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoDB', PtrUInt(@vAllProcRec.DoDB) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoCoor', PtrUInt(@vAllProcRec.DoCoor) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoVel', PtrUInt(@vAllProcRec.DoVel) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoVelA', PtrUInt(@vAllProcRec.DoVelA) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoAccA', PtrUInt(@vAllProcRec.DoAccA) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoAcc', PtrUInt(@vAllProcRec.DoAcc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoJointPt', PtrUInt(@vAllProcRec.DoJointPt) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoConstr', PtrUInt(@vAllProcRec.DoConstr) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoLinCon', PtrUInt(@vAllProcRec.DoLinCon) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoLinFrc', PtrUInt(@vAllProcRec.DoLinFrc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoEq', PtrUInt(@vAllProcRec.DoEq) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoSingleJFrc', PtrUInt(@vAllProcRec.DoSingleJFrc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoFrc', PtrUInt(@vAllProcRec.DoFrc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoExtFrc', PtrUInt(@vAllProcRec.DoExtFrc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoParam', PtrUInt(@vAllProcRec.DoParam) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoInitPz', PtrUInt(@vAllProcRec.DoInitPz) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoFreePz', PtrUInt(@vAllProcRec.DoFreePz) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoEqHlp', PtrUInt(@vAllProcRec.DoEqHlp) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoBiFrc', PtrUInt(@vAllProcRec.DoBiFrc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoUser', PtrUInt(@vAllProcRec.DoUser) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoLinMatr', PtrUInt(@vAllProcRec.DoLinMatr) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoInitVars', PtrUInt(@vAllProcRec.DoInitVars) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoUserCon', PtrUInt(@vAllProcRec.DoUserCon) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoInertiaTensorForBody', PtrUInt(@vAllProcRec.DoInertiaTensorForBody) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoRij', PtrUInt(@vAllProcRec.DoRij) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoSij', PtrUInt(@vAllProcRec.DoSij) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoIdentifiers', PtrUInt(@vAllProcRec.DoIdentifiers) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoSubsParameters', PtrUInt(@vAllProcRec.DoSubsParameters) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoZFunc', PtrUInt(@vAllProcRec.DoZFunc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.DoZSurface', PtrUInt(@vAllProcRec.DoZSurface) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.GetTrackStiffness', PtrUInt(@vAllProcRec.GetTrackStiffness) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.GetTrackProfile', PtrUInt(@vAllProcRec.GetTrackProfile) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.ControlPanelMessage', PtrUInt(@vAllProcRec.ControlPanelMessage) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.Get1stOrderODE', PtrUInt(@vAllProcRec.Get1stOrderODE) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.Get2ndOrderODE', PtrUInt(@vAllProcRec.Get2ndOrderODE) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.ForceFuncCalc', PtrUInt(@vAllProcRec.ForceFuncCalc) - PtrUInt(@vAllProcRec));
  Field('AllProcRec.TimeFuncCalc', PtrUInt(@vAllProcRec.TimeFuncCalc) - PtrUInt(@vAllProcRec));
  Field('DllConnRec.SIndx', PtrUInt(@vDllConnRec.SIndx) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.NSubsys', PtrUInt(@vDllConnRec.NSubsys) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.PArr', PtrUInt(@vDllConnRec.PArr) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.UVarsPtr', PtrUInt(@vDllConnRec.UVarsPtr) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.RwDllPar', PtrUInt(@vDllConnRec.RwDllPar) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.frictset', PtrUInt(@vDllConnRec.frictset) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.nfrictset', PtrUInt(@vDllConnRec.nfrictset) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.CommonDataSource', PtrUInt(@vDllConnRec.CommonDataSource) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.GetVarsProcPtr', PtrUInt(@vDllConnRec.GetVarsProcPtr) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.FrcJCalc_', PtrUInt(@vDllConnRec.FrcJCalc_) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.bForce', PtrUInt(@vDllConnRec.bForce) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.bMoment', PtrUInt(@vDllConnRec.bMoment) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.bQuaternion', PtrUInt(@vDllConnRec.bQuaternion) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.eQuaternion', PtrUInt(@vDllConnRec.eQuaternion) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.mass', PtrUInt(@vDllConnRec.mass) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.rcenter', PtrUInt(@vDllConnRec.rcenter) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.tinertia', PtrUInt(@vDllConnRec.tinertia) - PtrUInt(@vDllConnRec));
  Field('DllConnRec.__NAV', PtrUInt(@vDllConnRec.__NAV) - PtrUInt(@vDllConnRec));
  Field('CommonData.Reserved0', PtrUInt(@vCommonData.Reserved0) - PtrUInt(@vCommonData));
  Field('CommonData.APredVector', PtrUInt(@vCommonData.APredVector) - PtrUInt(@vCommonData));
  Field('CommonData.Reserved1', PtrUInt(@vCommonData.Reserved1) - PtrUInt(@vCommonData));
  Field('CommonData.Reserved2', PtrUInt(@vCommonData.Reserved2) - PtrUInt(@vCommonData));
  Field('CommonData.KinemCalculation', PtrUInt(@vCommonData.KinemCalculation) - PtrUInt(@vCommonData));
  Field('CommonData.ForcesCalculation', PtrUInt(@vCommonData.ForcesCalculation) - PtrUInt(@vCommonData));
  Field('CommonData.MassMatrixCalculation', PtrUInt(@vCommonData.MassMatrixCalculation) - PtrUInt(@vCommonData));
  Field('CommonData.MMatrixPtr', PtrUInt(@vCommonData.MMatrixPtr) - PtrUInt(@vCommonData));
  Field('NormRec.aij', PtrUInt(@vNormRec.aij) - PtrUInt(@vNormRec));
  Field('NormRec.rij', PtrUInt(@vNormRec.rij) - PtrUInt(@vNormRec));
  Field('NormRec.vij', PtrUInt(@vNormRec.vij) - PtrUInt(@vNormRec));
  Field('NormRec.omij', PtrUInt(@vNormRec.omij) - PtrUInt(@vNormRec));
  Field('NormRec.acc', PtrUInt(@vNormRec.acc) - PtrUInt(@vNormRec));
  Field('NormRec.acca', PtrUInt(@vNormRec.acca) - PtrUInt(@vNormRec));
  Field('NormRec.Reserved', PtrUInt(@vNormRec.Reserved) - PtrUInt(@vNormRec));
  Field('BeamRec.ro', PtrUInt(@vBeamRec.ro) - PtrUInt(@vBeamRec));
  Field('BeamRec.leng', PtrUInt(@vBeamRec.leng) - PtrUInt(@vBeamRec));
  Field('BeamRec.dleng', PtrUInt(@vBeamRec.dleng) - PtrUInt(@vBeamRec));
  Field('BeamRec.ddleng', PtrUInt(@vBeamRec.ddleng) - PtrUInt(@vBeamRec));
  Field('Coordin', SizeOf(Coordin));
  Field('Trans_Matr', SizeOf(Trans_Matr));
  Field('Vec2RPtr', SizeOf(Vec2RPtr));
  Field('Vec3RPtr', SizeOf(Vec3RPtr));
  Field('TBDBodyI', SizeOf(TBDBodyI));
  Field('TMatrix6x6_', SizeOf(TMatrix6x6_));
  Field('AllProcRec', SizeOf(AllProcRec));
  Field('DllConnRec', SizeOf(DllConnRec));
  Field('CommonData', SizeOf(CommonData));
  Field('NormRec', SizeOf(NormRec));
  Field('BeamRec', SizeOf(BeamRec));
  Close(f);
end.
