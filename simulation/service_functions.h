#pragma once
// The service functions of task libraries beside the kinematic queries:
// loads on bodies, stored forces of elements, identifiers set during a run,
// elements by name and their counts, names and folders of the object and
// its subsystems, messages, user vectors for the animation windows, and the
// declarations a library makes while the object is opened.
//
// Subsystem indices are checked everywhere: an index outside 1..N gives the
// failure answer (-1, zeros, an empty text), never a step into a missing
// subsystem. Texts go into a buffer of the size the caller gives.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TBasicElement;
class TQWMBSObject;

// the run whose task libraries call the services: ServiceRun, service_table.h

// raised by the run-time object around the libraries' UserCalc calls of the
// opening phase; SetAdditionalVariables outside it is reported
extern bool UserDeclarationPhase;

// ---- loads ----

// Force at Point of body 2 with Moment, the opposite load on body 1 (when
// ibody1 > 0). CoordSystem 0: the vectors in body 2's axes, 1: global axes,
// else both taken as they are. -1 for a bad index (status 1000)
int32_t AddForceToBodyAtPoint(int32_t ibody1, int32_t isubs1, int32_t ibody2, int32_t isubs2, const TVector3& Point,
                              const TVector3& Force, const TVector3& Moment, int32_t CoordSystem);
// Force (body 2's subsystem axes) and Moment (body 2's axes) on body 2, the
// reaction on body 1; ibody2 0 loads only body 1
int32_t AddForceToPair(int32_t ibody1, int32_t isubs1, int32_t ibody2, int32_t isubs2, const TVector3& Force,
                       const TVector3& Moment);

// ---- stored forces ----

// the force and the moment on body 2 of the run-time force of element
// (elType, index) of the subsystem; zeros when there is none or it is off
void GetForce(int32_t elType, int32_t index, int32_t isubs, TVector3& Force, TVector3& Moment);
// the current value of run-time joint force ifrc (1-based) of the subsystem; 0 when none
double InitJFrc(int32_t isubs, int32_t ifrc);

// ---- identifiers ----

// a numerical identifier by name or by 1-based index: its value and the
// subsystem's value array; identifiers with expressions stay as they are
void PutSymbol(const std::string& s, double v, int32_t isubs);
void SetIdentifierValue(int32_t index, int32_t isubs, double value);
// -1 for a bad subsystem or index, else 0
int32_t RefreshElement(int32_t elType, int32_t index, int32_t isubs);

// ---- elements by name and counts ----

// 0 with index and isubs of the element of that full name (below the object's
// name), -1 with both -1 when there is none
int32_t FindElementByFullName(int32_t elType, const std::string& Name, int32_t& index, int32_t& isubs);
int32_t GetElementIndexByRelativeName(int32_t elType, const std::string& Name, int32_t ParentISubs, int32_t& index,
                                      int32_t& isubs);
void GetElementFullNameByIndex(std::string& Name, int32_t elType, int32_t index, int32_t isubs);
// the subsystems included under the parent name pName, ascending
std::vector<int32_t> SubsystemsByParentName(const std::string& pName);
int32_t ElementCount(int32_t ElementType, int32_t isubs, bool FullObject);
// -1 with status 1000 for a bad subsystem or child
int32_t GetNElements(int32_t elType, int32_t isubs);
int32_t GetNElementsLocal(int32_t elType, int32_t isubs, int32_t ichild);
void* GetSubsParameters(int32_t isubs);

// ---- names and folders ("/" ends a folder) ----

std::string GetPathToObject();
std::string GetPathToSubsystem(int32_t isubs);
std::string GetSubsNameInObject(int32_t isubs);
// Text into a buffer of Size code units, cut to fit, always ended by a zero
void CopyToBuffer(const std::string& Text, uint16_t* Buffer, int32_t Size);

// ---- messages ----

// 0 a question (true for Yes), 1 an information, 2 an error; others show nothing
bool QWMessage(const std::string& MessageText, int32_t MessageType);

// ---- user vectors ----

struct TUserVector {
  std::string Name;
  int32_t LocalVectorType = 0;
  TVector3 Vector{0.0, 0.0, 0.0};
  TVector3 Position{0.0, 0.0, 0.0};
};
// the vectors declared by task libraries, in the order declared
std::vector<TUserVector>& UserVectors();
// the new vector's 1-based index
int32_t AddUserVector(const std::string& Name, int32_t vtype);
// -1 for an index outside 1..count, else 0
int32_t SetVectorValue(int32_t index, const TVector3& Value, const TVector3& Point);

// ---- declarations of the opening phase ----

void SetAdditionalVariables(int32_t isubs, int32_t nvariables, int32_t order);
int32_t AddUserConstraints(int32_t isubs, int32_t NUserConstraints);

}  // namespace qw
