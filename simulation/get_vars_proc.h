/* The service-function table that the program hands to every task library:
   85 procedure pointers in a fixed order, each with the C calling convention.
   The generated C source and the test libraries include this header after
   task_interface.h; the connection record carries the table's address
   (GetVarsProcPtr) and DllInitData copies the whole record.

   Coordin and Trans_Matr arguments are passed by address (const where only
   read). Indices are 1-based; body 0 is the base body of a subsystem. Texts
   written by the program go into a buffer of the size the caller gives,
   always ended by a zero. Slots that no routine fills hold a null pointer. */
#ifndef QW_SIMULATION_GET_VARS_PROC_H
#define QW_SIMULATION_GET_VARS_PROC_H

#include <stdint.h>

#include "simulation/task_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lets a task library, compiled apart from the program, call back into it with checked argument
   types. The function typedefs fix the signatures, the table at the end lines them up by slot, and
   a call goes through a slot's pointer into the program's routine. Results come back by value or
   through the pointers that are not const. Many slots share one signature, so position alone tells
   them apart: two exchanged slots of one type compile without a word. In the vectors of singles
   that some calls exchange, element i is p[i - 1], so element 3 is p[2]. */
typedef float* VectSPtr;   /* 1-based vector of singles (points at element 1) */
/* Fixed at 16 bits because wchar_t is 16 bits wide on Windows but 32 on Linux. A character outside
   the basic plane takes two units, so a count of units is not a count of characters. */
typedef uint16_t QWWideChar; /* UTF-16 code unit */

typedef double (*TGetCoordinate)(QWInteger nr, QWInteger isubs, QWInteger deriv);
/* Serves slots 1 and 2 alike: ro is only read, the result goes into r, and which quantity comes
   back depends on the slot alone. */
typedef void (*TGetBodyPoint)(QWInteger body, QWInteger isubs, const Coordin* ro, Coordin* r);
typedef void (*TGetAi0)(QWInteger body, QWInteger isubs, Trans_Matr* a10);
typedef void (*TGetBodyVector)(QWInteger body, QWInteger isubs, Coordin* angle);
typedef void (*TPutSymbol)(const char* s, double v, QWInteger isubs);
/* A body number counts within its subsystem, so each of the three bodies needs its pair of body
   and subsystem: (2, 1) and (2, 3) are different bodies. The six integers stand in a row, and a
   swapped pair still compiles. */
typedef void (*TGetRelCoord)(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                             QWInteger isubsref, const Coordin* ro1, const Coordin* ro2, Coordin* r12);
/* Has two results, the vector v12 and the scalar behind v, so both need storage. Slot 9 uses the
   same type, so its results also arrive in arguments named for velocities. */
typedef void (*TGetRelVelPoints)(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                                 QWInteger isubsref, const Coordin* ro1, const Coordin* ro2, Coordin* v12, double* v);
/* Takes one point, ro2, where the type above takes two; there is no place for a point of the first
   body. */
typedef void (*TGetRelVelAcc)(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                              QWInteger isubsref, const Coordin* ro2, Coordin* v12);
typedef void (*TGetRelAng)(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                           QWInteger isubsref, Coordin* ang12, double* angle, QWBoolean FromZeroPosition);
/* No point is passed: a rigid body has one angular velocity, the same at all its points. */
typedef void (*TGetRelVelAng)(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                              QWInteger isubsref, Coordin* om12);
typedef QWInteger (*TGetSubsInfo)(QWInteger isubs);
typedef QWInteger (*TGetIndexByName)(const char* Name, QWInteger isubs);
/* the text stays valid until the next call of the same slot */
typedef const char* (*TGetNameByIndex)(QWInteger index, QWInteger isubs);
/* Returns nothing, so both results come through pointers. They describe a run of coordinates:
   first = 4 with ncoor = 3 stands for coordinates 4, 5 and 6. */
typedef void (*TGetJointCoordIndex)(QWInteger ijoint, QWInteger isubs, QWInteger* first, QWInteger* ncoor);
typedef QWInteger (*TAddForceToBody)(QWInteger ibody, QWInteger isubs, const Coordin* Force, QWInteger CoordSystem);
typedef QWInteger (*TAddMomentToBody)(QWInteger ibody, QWInteger isubs, const Coordin* Moment, QWInteger CoordSystem);
/* Both bodies carry their own subsystem, so the pair may span two subsystems. Point, Force and
   Moment are const: the caller's vectors stay as they were. */
typedef QWInteger (*TAddForceToBodyAtPoint)(QWInteger ibody1, QWInteger isubs1, QWInteger ibody2, QWInteger isubs2,
                                            const Coordin* Point, const Coordin* Force, const Coordin* Moment,
                                            QWInteger CoordSystem);
typedef void (*TGetJFrc)(QWInteger isubs);
typedef void (*TGetBiPolFrc)(QWInteger isubs, QWInteger ifrc, double* f);
typedef void (*TMultVecScalar)(const Coordin* a, double r, Coordin* b);
typedef double (*TScalarMult)(const Coordin* a, const Coordin* b);
typedef double (*TVect_Len)(const Coordin* a);
/* The order is turned round here: the two results come first and the matrix that is read comes
   last. const on a1 is the mark to go by. */
typedef void (*TMkVectAng)(double* angle, Coordin* rvect, const Trans_Matr* a1);
typedef void (*TGetRotAngles)(const Trans_Matr* A, QWInteger i, QWInteger j, QWInteger k, double* ai, double* aj,
                              double* ak);
/* Works in place, as the one pointer is both input and result; copy the matrix first if the
   original is still needed. For a rotation matrix the transpose is also the inverse, and a second
   call restores it. */
typedef void (*TTranspose)(Trans_Matr* matrix);
typedef void (*TTurning)(double angle, const Coordin* e, Trans_Matr* a10);
typedef void (*Tmult_m_v_3x1)(QWInteger mtype, const Trans_Matr* a, const Coordin* b, Coordin* c);
typedef void (*Tmult_vect)(const Coordin* a, const Coordin* b, Coordin* c);
/* Nothing here promises that c may share storage with a or b, so give the result its own matrix. A
   product written straight into a would overwrite its first element while the rest of the first
   row still needs it. */
typedef void (*Tmult_m_m)(const Trans_Matr* a, const Trans_Matr* b, Trans_Matr* c);
typedef QWInteger (*TAddFrictionForce)(double fFriction, double fFriction0, double cStiff, double cDiss,
                                       QWInteger FrcType);
typedef double (*TGetFrictionForce)(QWInteger index, double NForce, double x, double v);
/* Neither matrix is const, so a caller that needs the system again after the call keeps its own
   copy. With no return value, code is the only integer that comes back. */
typedef void (*TGaussCalc)(MatrRPtr a, MatrRPtr b, QWInteger na, QWInteger nb, QWInteger* code, double eps);
/* The void pointers switch off type checking: a matrix with elements of the wrong width compiles
   and is then misread. Unlike the call above there is no nb. */
typedef void (*TGaussSingleCalc)(void* a, void* b, QWInteger na, QWInteger* code, double eps);
typedef QWInteger (*TGetElementIndexByName)(QWInteger elType, const char* Name, QWInteger* index, QWInteger* isubs);
typedef QWInteger (*TGetElementIndexByRelativeName)(QWInteger elType, const char* Name, QWInteger ParentISubs,
                                                    QWInteger* index, QWInteger* isubs);
/* the vector comes from the program and goes back through QWExtFreeMem */
typedef QWInteger (*TGetSubsystemByParentName)(const char* pName, VectIPtr* p);
/* In C++ a u"..." literal is made of char16_t, a type distinct from uint16_t, so it needs a cast
   to be passed here. */
typedef QWBoolean (*TQWMessage)(const QWWideChar* MessageText, QWInteger MessageType);
typedef QWInteger (*TElementCount)(QWInteger ElementType, QWInteger isubs, QWBoolean FullObject);
/* X, Y and BufferSize are passed by address, so the call can set the caller's own pointers and
   count. The next type takes the same three by value, so what was filled here can be handed on
   there as it is. */
typedef QWInteger (*TGetVariableDataByName)(const char* VariableName, VectSPtr* X, VectSPtr* Y, QWInteger* BufferSize);
typedef void (*TGetFunctional)(const char* FunctionalName, VectSPtr X, VectSPtr Y, QWInteger BufferSize,
                               double* Functional, QWInteger* Success);
/* The void matters in C: before C23 an empty parameter list would leave the arguments unchecked. */
typedef void (*TStopOptimization)(void);
typedef void (*TPointerProcedure)(void* p);
typedef QWBoolean (*TVerifyStability)(double* MaxRealRoot);
typedef double (*TStableVelocity)(void);
typedef void (*TGetPairContactForces)(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, Coordin* frc1,
                                      Coordin* trq1, Coordin* frc2, Coordin* trq2);
typedef void (*TRefreshGo)(QWInteger igo, QWInteger isubs);
typedef void (*TSetIdentifierValue)(QWInteger index, QWInteger isubs, double value);
typedef void (*TGetContactForcesElement)(QWInteger index, QWInteger isubs, QWInteger ForceType, QWInteger ForceIndex,
                                         Coordin* Frc);
typedef QWInteger (*TGetNElements)(QWInteger elType, QWInteger isubs);
/* slot 63: (elType, index, isubs); slot 71: (elType, isubs, ichild) */
typedef QWInteger (*TRefreshElement)(QWInteger elType, QWInteger index, QWInteger isubs);
typedef void (*TGet3DFrictionForce)(QWInteger index, double fFriction, double fFriction0, double NForce,
                                    const Coordin* x, const Coordin* v, Coordin* Force, QWBoolean* GripPhase);
/* Size: the number of code units the buffer holds, its ending zero included */
typedef void (*TGetString)(QWWideChar* Path, QWInteger Size);
typedef QWInteger (*TAddUserVector)(const char* Name, QWInteger vtype);
typedef QWInteger (*TSetVectorValue)(QWInteger index, const Coordin* Value, const Coordin* Point);
typedef void (*TQWPMessageCreate)(const QWWideChar* MessageText);
typedef void (*TQWProcedure)(void);
/* Force and Moment are results here; in the next type the same two names are const inputs. */
typedef void (*TGetForce)(QWInteger elType, QWInteger index, QWInteger isubs, Coordin* Force, Coordin* Moment);
typedef void (*TAddJacobianSingleForce)(QWInteger ibody, QWInteger isubs, const Coordin* Force, const Coordin* Moment);
typedef QWInteger (*TSetBFrcValue)(QWInteger index, QWInteger isubs, double Value);
/* Size counts code units, not bytes. For a buffer of 260 units pass 260, which leaves 259 for text
   before the ending zero; sizeof would give 520 and allow writing past its end. */
typedef void (*TGetSubsNameInObject)(QWInteger isubs, QWWideChar* Name, QWInteger Size);
typedef QWInteger (*TLinFrcCalc)(QWInteger index, QWInteger isubs, void* x, void* v, Coordin* Force, Coordin* Moment,
                                 Coordin* Force0);
typedef void (*TSetAdditionalVariables)(QWInteger isubs, QWInteger nvariables, QWInteger order);
typedef QWInteger (*TAddUserConstraints)(QWInteger _isubs, QWInteger NUserConstraints);
typedef void (*TGetTFunctionFromFile)(QWInteger isubs, QWInteger index, double* Value, double* dValue,
                                      double* ddValue);
typedef double (*TFunc2Int)(QWInteger index1, QWInteger index2);
typedef double (*TFunc3Int)(QWInteger index1, QWInteger index2, QWInteger index3);

/* Slots count from 0 and the last is 84, hence 85. The number is written by hand, so it must
   change together with the table. */
#define QW_SERVICE_SLOT_COUNT 85

/* A compiled library has the slot offsets built in, so an entry may not be moved, removed or
   inserted between others. With 8-byte pointers slot n lies at byte 8 * n: the last at 672, the
   whole table 680 bytes. Copying the connection record copies only the table's address, so the
   table itself must outlive its use by the library. Calling a null slot is undefined; test a slot
   that may be unfilled first. */
typedef struct TGetVarsProc {
  TGetCoordinate GetCoord;                                      /* 0 */
  TGetBodyPoint GetPoint;                                       /* 1 */
  TGetBodyPoint GetVel;                                         /* 2 */
  TGetAi0 GetAi0;                                               /* 3 */
  TGetBodyVector GetLinAngle;                                   /* 4 */
  TGetBodyVector GetVelAng;                                     /* 5 */
  TPutSymbol PutSymbol;                                         /* 6 */
  TGetRelCoord GetRelCoord;                                     /* 7 */
  TGetRelVelPoints GetRelVelPoints;                             /* 8 */
  TGetRelVelPoints GetRelAccPoints;                             /* 9 */
  TGetRelVelAcc GetRelVeloc;                                    /* 10 */
  TGetRelVelAcc GetRelAcc;                                      /* 11 */
  TGetRelAng GetRelAng;                                         /* 12 */
  TGetRelVelAng GetRelVelAng;                                   /* 13 */
  TGetRelVelAng GetRelAccAng;                                   /* 14 */
  TGetSubsInfo GetNBodies;                                      /* 15 */
  TGetSubsInfo GetNCoord;                                       /* 16 */
  TGetSubsInfo GetNJoints;                                      /* 17 */
  TGetIndexByName GetJointIndexByName;                          /* 18 */
  TGetIndexByName GetBodyIndexByName;                           /* 19 */
  TGetNameByIndex GetJointNameByIndex;                          /* 20 */
  TGetNameByIndex GetBodyNameByIndex;                           /* 21 */
  TGetJointCoordIndex GetJointCoordIndex;                       /* 22 */
  TAddForceToBody AddForceToBody;                               /* 23 */
  TAddMomentToBody AddMomentToBody;                             /* 24 */
  TAddForceToBodyAtPoint AddForceToBodyAtPoint;                 /* 25 */
  TGetJFrc GetJFrc;                                             /* 26 */
  TGetBiPolFrc GetBiPolFrc;                                     /* 27 */
  /* Takes the signature of slot 27, not that of slot 26 whose name it resembles: it needs a force
     number and a double to point at besides the subsystem. */
  TGetBiPolFrc InitJFrc;                                        /* 28 */
  TMultVecScalar MultVecScalar;                                 /* 29 */
  TScalarMult ScalarMult;                                       /* 30 */
  TVect_Len Vect_Len;                                           /* 31 */
  TMkVectAng MkVectAng;                                         /* 32 */
  TGetRotAngles GetRotAngles;                                   /* 33 */
  TTranspose Transpose;                                         /* 34 */
  TTurning Turning;                                             /* 35 */
  Tmult_m_v_3x1 Mult_m_v_3x1;                                   /* 36 */
  Tmult_vect Mult_vect;                                         /* 37 */
  Tmult_m_m Mult_m_m;                                           /* 38 */
  Tmult_m_m Mult_m_mT;                                          /* 39 */
  Tmult_m_m Mult_mT_m;                                          /* 40 */
  Tmult_m_m Mult_mT_mT;                                         /* 41 */
  TAddFrictionForce AddFrictionForce;                           /* 42 */
  TGetFrictionForce GetFrictionForce;                           /* 43 */
  TGaussCalc GaussCalc;                                         /* 44 */
  TGaussSingleCalc GaussSingleCalc;                             /* 45 */
  /* Its type is not declared above but comes from task_interface.h, so a change there changes this
     slot too. */
  TGetSubsPointer GetSubsParameters;                            /* 46 */
  TGetElementIndexByName GetElementIndexByName;                 /* 47 */
  TGetElementIndexByRelativeName GetElementIndexByRelativeName; /* 48 */
  TGetSubsystemByParentName GetSubsystemByParentName;           /* 49 */
  TQWMessage QWMessage;                                         /* 50 */
  TElementCount ElementCount;                                   /* 51 */
  TGetVariableDataByName GetVariableDataByName;                 /* 52 */
  TGetFunctional GetFunctional;                                 /* 53 */
  TStopOptimization StopOptimization;                           /* 54 */
  /* Memory that the program allocated, such as the vector of slot 49, has to return to the
     program's allocator. A library may be linked with another C runtime and heap, where calling
     free() on it would be undefined. */
  TPointerProcedure QWExtFreeMem;                               /* 55 */
  TVerifyStability VerifyStability;                             /* 56 */
  TStableVelocity StableVelocity;                               /* 57 */
  TGetPairContactForces GetPairContactForces;                   /* 58 */
  TRefreshGo RefreshGo;                                         /* 59 */
  TSetIdentifierValue SetIdentifierValue;                       /* 60 */
  TGetContactForcesElement GetContactForcesElement;             /* 61 */
  TGetNElements GetNElements;                                   /* 62 */
  TRefreshElement RefreshElement;                               /* 63 */
  TGet3DFrictionForce Get3DFrictionForce;                       /* 64 */
  TGetString GetPathToObject;                                   /* 65 */
  TAddUserVector AddUserVector;                                 /* 66 */
  TSetVectorValue SetVectorValue;                               /* 67 */
  TQWPMessageCreate QWPMessageCreate;                           /* 68 */
  TQWProcedure QWPMessageClose;                                 /* 69 */
  TGetForce GetForce;                                           /* 70 */
  /* Shares a type with slot 63 but orders its arguments otherwise: (2, 5, 1) means index 5 in
     subsystem 1 there, and subsystem 5 with child 1 here. */
  TRefreshElement GetNElementsLocal;                            /* 71 */
  TAddJacobianSingleForce AddJacobianSingleForce;               /* 72 */
  /* Holds the place: without it slot 74 would move from byte 592 to 584 and every later slot with
     it. */
  void* NotUsed73;                                              /* 73 */
  TSetBFrcValue SetBFrcValue;                                   /* 74 */
  TGetSubsNameInObject GetSubsNameInObject;                     /* 75 */
  TGetSubsNameInObject GetPathToSubsystem;                      /* 76 */
  TLinFrcCalc LinFrcCalc;                                       /* 77 */
  TSetAdditionalVariables SetAdditionalVariables;               /* 78 */
  TAddUserConstraints AddUserConstraints;                       /* 79 */
  TGetTFunctionFromFile GetTFunctionFromFile;                   /* 80 */
  TFunc2Int h_dm;                                               /* 81 */
  TFunc3Int h_dx;                                               /* 82 */
  TFunc3Int h_dy;                                               /* 83 */
  TFunc3Int h_dz;                                               /* 84 */
} TGetVarsProc;

#ifdef __cplusplus
}
#endif

#endif
