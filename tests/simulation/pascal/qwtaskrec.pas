{ The records of the task interface as a Pascal support unit declares them
  (written for the tests: the layout must equal the C header's). }
unit qwtaskrec;

{$mode delphi}
{$PACKRECORDS C}

interface

type
  QWInteger = LongInt;
  QWBoolean = Byte;
  PQWInteger = ^QWInteger;
  VectRPtr = PDouble;
  MatrRPtr = ^VectRPtr;
  VMatrRPtr = ^MatrRPtr;
  Coordin = array[0..2] of Double;
  PCoordin = ^Coordin;
  Trans_Matr = array[0..2, 0..2] of Double;
  PTrans_Matr = ^Trans_Matr;
  Vec2RPtr = array[0..1] of VectRPtr;
  Vec3RPtr = array[0..2] of VectRPtr;
  TBDBodyI = array[0..5] of VectRPtr;
  TMatrix6x6_ = array[0..6, 0..5] of Double;

  AllProcRec = record
    DoSimb: Pointer;
    DoAi0: Pointer;
    DoDB: Pointer;
    DoCoor: Pointer;
    DoVel: Pointer;
    DoVelA: Pointer;
    DoAccA: Pointer;
    DoAcc: Pointer;
    DoJointPt: Pointer;
    DoConstr: Pointer;
    DoLinCon: Pointer;
    DoLinFrc: Pointer;
    DoEq: Pointer;
    DoSingleJFrc: Pointer;
    DoFrc: Pointer;
    DoExtFrc: Pointer;
    DoParam: Pointer;
    DoInitPz: Pointer;
    DoFreePz: Pointer;
    DoEqHlp: Pointer;
    DoBiFrc: Pointer;
    DoUser: Pointer;
    DoLinMatr: Pointer;
    DoInitVars: Pointer;
    DoUserCon: Pointer;
    DoInertiaTensorForBody: Pointer;
    DoRij: Pointer;
    DoSij: Pointer;
    DoIdentifiers: Pointer;
    DoSubsParameters: Pointer;
    DoZFunc: Pointer;
    DoZSurface: Pointer;
    GetTrackStiffness: Pointer;
    GetTrackProfile: Pointer;
    ControlPanelMessage: Pointer;
    Get1stOrderODE: Pointer;
    Get2ndOrderODE: Pointer;
    ForceFuncCalc: Pointer;
    TimeFuncCalc: Pointer;
  end;

  DllConnRec = record
    SIndx: PQWInteger;
    NSubsys: QWInteger;
    PArr: Pointer;
    UVarsPtr: PDouble;
    RwDllPar: Pointer;
    frictset: Pointer;
    nfrictset: QWInteger;
    CommonDataSource: Pointer;
    GetVarsProcPtr: Pointer;
    FrcJCalc_: QWBoolean;
    bForce: Pointer;
    bMoment: Pointer;
    bQuaternion: Pointer;
    eQuaternion: Pointer;
    mass: Pointer;
    rcenter: Pointer;
    tinertia: Pointer;
    __NAV: PQWInteger;
  end;
  PDllConnRec = ^DllConnRec;

  CommonData = record
    Reserved0: QWInteger;
    APredVector: VectRPtr;
    Reserved1: QWInteger;
    Reserved2: QWInteger;
    KinemCalculation: QWInteger;
    ForcesCalculation: QWInteger;
    MassMatrixCalculation: QWInteger;
    MMatrixPtr: MatrRPtr;
  end;

  NormRec = record
    aij: Trans_Matr;
    rij: Coordin;
    vij: Coordin;
    omij: Coordin;
    acc: Coordin;
    acca: Coordin;
    Reserved: array[0..35] of Double;
  end;

  BeamRec = record
    ro: array[0..1] of Coordin;
    leng: Double;
    dleng: Double;
    ddleng: Double;
  end;

implementation

end.
