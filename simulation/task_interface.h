/* Records and procedure types shared with task libraries.

   One declaration for both sides: the program includes it from C++, the
   generated C source and the test libraries from C or C++, and the Pascal
   support units mirror it with {$PACKRECORDS C}. Native sizes: pointers take
   8 bytes on x86-64, Integer is 32 bits, Boolean one byte, and every record
   has the C compiler's natural alignment. Every procedure uses the C calling
   convention. VectRPtr points at element 1 of a vector (the generated C code
   subtracts 1 from each index); MatrRPtr at row 1 of an array of row
   pointers. */
#ifndef QW_SIMULATION_TASK_INTERFACE_H
#define QW_SIMULATION_TASK_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t QWInteger;
typedef uint8_t QWBoolean; /* 0 or 1 */

typedef double* VectRPtr;
typedef VectRPtr* MatrRPtr;
typedef MatrRPtr* VMatrRPtr;
typedef int32_t* VectIPtr;

typedef double Coordin[3];
typedef double Trans_Matr[3][3]; /* row after row */
typedef VectRPtr Vec2RPtr[2];
typedef VectRPtr Vec3RPtr[3];
typedef VectRPtr TBDBodyI[6];
typedef double TMatrix6x6_[7][6]; /* 42 doubles */

/* the service-function table handed to a library (filled by the run-time object) */
struct TGetVarsProc;
typedef struct TGetVarsProc* TGetVarsProcPtr;

/* procedure types of the task interface */
typedef void (*ProcDoSimb)(VectRPtr x, VectRPtr v, QWInteger* isubs, double alpha, double alpha2);
typedef void (*ProcAi0)(Trans_Matr* ai0, VectRPtr x, VectRPtr v, QWInteger n_body, QWInteger isubs);
typedef void (*ProcDB)(TBDBodyI* b, VectRPtr x, VectRPtr v, QWInteger n_body, QWInteger isubs);
typedef void (*ProcGetCoordin)(Coordin* Vector, VectRPtr x, VectRPtr v, QWInteger index, QWInteger isubs);
typedef void (*ProcConstr)(void* Joint, VectRPtr x, VectRPtr v, QWInteger hinge, QWInteger isubs);
typedef void (*ProcLinCon)(VectRPtr x, MatrRPtr G, MatrRPtr Gq, VMatrRPtr Gqq, QWInteger isubs);
typedef void (*LinFrcProc)(QWInteger nr, QWInteger isubs, VectRPtr x, VectRPtr v, Coordin* frc, Coordin* trq,
                           Coordin* f0);
typedef void (*ProcEq)(MatrRPtr* a, VectRPtr x, VectRPtr v, VectRPtr* b, MatrRPtr frcj, QWInteger isubs);
typedef void (*ProcForce)(Coordin* f, Coordin* t, VectRPtr x, VectRPtr v, QWInteger n_body, QWInteger isubs);
typedef void (*ProcParm)(double t, QWInteger isubs, void* p);
typedef void (*ProcInitPar)(QWInteger nsubs);
typedef void (*ProcDoEqHlp)(VectRPtr x, VectRPtr v, VectRPtr a, VectRPtr fx, VectRPtr fy, QWInteger isubs);
typedef double (*BiFrcProc)(QWInteger nr, QWInteger isubs, double x, double v, double t);
typedef void (*ProcUser)(VectRPtr x, VectRPtr v, VectRPtr a, QWInteger isubs, QWInteger CurrEvent,
                         QWInteger* WhatDo);
typedef void (*ProcLinMatr)(MatrRPtr a, MatrRPtr b, VectRPtr x, VectRPtr v, QWInteger isubs);
struct DllConnRec;
typedef void (*DllVarsProc)(struct DllConnRec* DllRec);
typedef void (*ProcUserCon)(VectRPtr x, VectRPtr v, MatrRPtr deriv, Vec3RPtr* constrain, QWInteger isubs,
                            QWInteger n_c_, QWBoolean predict, QWInteger n_right);
typedef void (*ProcGetInertiaTensorForBody)(QWInteger n, QWInteger isubs, VectRPtr x, Trans_Matr* M);
typedef void (*ProcGetRij)(QWInteger n, QWInteger isubs, VectRPtr x, Coordin* r);
typedef void (*ProcGetSij)(TMatrix6x6_* S, VectRPtr x, VectRPtr v, QWInteger n, QWInteger isubs);
typedef void (*ProcGetIdent)(QWInteger isubs, void* p);
typedef void* (*TGetSubsPointer)(QWInteger isubs);
typedef void (*TZFuncCalc)(QWInteger _index, QWInteger _isubs, double _p1, double _p2, double* _z, double* _dzx,
                           double* _dzy);
typedef double (*TZSurfaceCalc)(QWInteger _index, QWInteger _isubs, double _p1, double _p2);
typedef QWInteger (*TGetTrackStiffness)(double Position, double* cLeftZ, double* cRightZ, double* cLeftY,
                                        double* cRightY, double* dLeftZ, double* dRightZ, double* dLeftY,
                                        double* dRightY);
typedef QWInteger (*TGetTrackProfile)(double Position, double* LeftZ, double* RightZ, double* LeftY, double* RightY,
                                      double* derLeftZ, double* derRightZ, double* derLeftY, double* derRightY);
typedef void (*TControlPanelMessage)(VectRPtr _x, VectRPtr _v, VectRPtr _a, QWInteger _isubs, QWInteger _index,
                                     double _Value);
typedef void (*T1stOrderODE)(double _t, VectRPtr _x, VectRPtr F, QWInteger _isubs);
typedef void (*T2ndOrderODE)(double _t, VectRPtr _x, VectRPtr _v, VectRPtr F, QWInteger _isubs);
typedef void (*TFuncCalc)(double _t, VectRPtr _x, VectRPtr _v, QWInteger _isubs);
typedef QWInteger (*TQWVer)(void);

/* the procedure table of a subsystem: 39 slots, nil where unbound */
typedef struct AllProcRec {
  ProcDoSimb DoSimb;
  ProcAi0 DoAi0;
  ProcDB DoDB;
  ProcGetCoordin DoCoor;
  ProcGetCoordin DoVel;
  ProcGetCoordin DoVelA;
  ProcGetCoordin DoAccA;
  ProcGetCoordin DoAcc;
  ProcGetCoordin DoJointPt;
  ProcConstr DoConstr;
  ProcLinCon DoLinCon;
  LinFrcProc DoLinFrc;
  ProcEq DoEq;
  ProcForce DoSingleJFrc;
  ProcForce DoFrc;
  ProcForce DoExtFrc;
  ProcParm DoParam;
  ProcInitPar DoInitPz;
  ProcInitPar DoFreePz;
  ProcDoEqHlp DoEqHlp;
  BiFrcProc DoBiFrc;
  ProcUser DoUser;
  ProcLinMatr DoLinMatr;
  DllVarsProc DoInitVars;
  ProcUserCon DoUserCon;
  ProcGetInertiaTensorForBody DoInertiaTensorForBody;
  ProcGetRij DoRij;
  ProcGetSij DoSij;
  ProcGetIdent DoIdentifiers;
  TGetSubsPointer DoSubsParameters;
  TZFuncCalc DoZFunc;
  TZSurfaceCalc DoZSurface;
  TGetTrackStiffness GetTrackStiffness;
  TGetTrackProfile GetTrackProfile;
  TControlPanelMessage ControlPanelMessage;
  T1stOrderODE Get1stOrderODE;
  T2ndOrderODE Get2ndOrderODE;
  TFuncCalc ForceFuncCalc;
  TFuncCalc TimeFuncCalc;
} AllProcRec;

/* the connection record: one for the whole run, handed to DllInitData */
typedef struct DllConnRec {
  QWInteger* SIndx;       /* per subsystem (0-based): its number among those of the same parent model */
  QWInteger NSubsys;      /* number of run-time subsystems */
  void** PArr;            /* per subsystem: its identifier value array */
  double* UVarsPtr;       /* the 2002 user values of the run control */
  void* RwDllPar;         /* always nil */
  void* frictset;         /* always nil */
  QWInteger nfrictset;    /* always 0 */
  void* CommonDataSource; /* the CommonData block */
  TGetVarsProcPtr GetVarsProcPtr;
  QWBoolean FrcJCalc_;    /* always false */
  Coordin** bForce;       /* per subsystem: one force per body */
  Coordin** bMoment;      /* per subsystem: one moment per body */
  double** bQuaternion;   /* per subsystem: three Coordin per quaternion body */
  Coordin** eQuaternion;  /* per subsystem: one Coordin per quaternion body */
  double** mass;          /* per subsystem: one mass per body */
  Coordin** rcenter;      /* per subsystem: one centre of mass per body */
  Trans_Matr** tinertia;  /* per subsystem: one inertia tensor per body */
  QWInteger* __NAV;       /* per subsystem: its number of auxiliary variables */
} DllConnRec;

/* the request block of AllCalc; MMatrixPtr is read by generated code, the
   program never writes it; the reserved fields stay zero */
typedef struct CommonData {
  QWInteger Reserved0;
  VectRPtr APredVector; /* during an acceleration pass: accVec of the subsystem */
  QWInteger Reserved1;
  QWInteger Reserved2;
  QWInteger KinemCalculation;
  QWInteger ForcesCalculation;
  QWInteger MassMatrixCalculation;
  MatrRPtr MMatrixPtr;
} CommonData;

/* relative kinematics of a general cut joint, written by ConstrCalc; the
   run-time side hands in a zeroed block of QW_NORM_RECORD_BYTES */
#define QW_NORM_RECORD_BYTES 480
typedef struct NormRec {
  Trans_Matr aij; /* body-1 joint frame to body-2 joint frame */
  Coordin rij;
  Coordin vij;
  Coordin omij;
  Coordin acc;
  Coordin acca;
  double Reserved[36]; /* the library's own part */
} NormRec;
typedef NormRec* NormPtr;

/* geometry of a cut rod, written by ConstrCalc */
typedef struct BeamRec {
  Coordin ro[2]; /* the two attachment points */
  double leng;
  double dleng;
  double ddleng;
} BeamRec;
typedef BeamRec* BeamPtr;

/* the interface version a generated library reports (times ten) */
#define QW_TASK_INTERFACE_VERSION 70
/* a library that reports less is refused */
#define QW_TASK_OLDEST_VERSION 40

#ifdef __cplusplus
}
#endif

#endif
