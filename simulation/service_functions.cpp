// Service functions of task libraries beside the kinematic queries: loads,
// stored forces, identifiers, elements by name, names and folders, messages,
// user vectors and the declarations of the opening phase.
#include "simulation/service_functions.h"

#include <algorithm>
#include <cctype>

#include "foundation/messages.h"
#include "model/basic_element.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/services.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_table.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"

namespace qw {

using namespace v3;

// While this is false, SetAdditionalVariables only shows message 827 and leaves the counts alone,
// so it must be raised before such a declaration can take effect.
bool UserDeclarationPhase = false;

namespace {

constexpr TVector3 kZero{0.0, 0.0, 0.0};

// A number outside 1..count or a subsystem of another kind gives null. A non-null model therefore
// proves that GeneralSubsystem(isubs) is non-null too, which RefreshElement relies on.
TQWMBSObject* Model(int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  return s ? s->Owner : nullptr;
}

// the model object of the run: the run's own, else subsystem 1's
TQWMBSObject* RunModel() {
  if (auto* m = dynamic_cast<TQWMBSObject*>(CallService(modeltext::Services().RunTimeModel, nullptr))) return m;
  return Model(1);
}

// Returns normally after setting the status and showing the message, so the caller has to leave by
// itself before it touches a load cell.
void Fail(const std::string& routine) {
  ServiceRun().State.SimStatus = 1000;
  ShowErrorByCode(1002, routine, 1);
}

bool HasOwnFrame(TSimGeneralSubsystem* s) { return s && s->ApplyOrientation(); }

// a loaded body: its subsystem holds the body and its load cells
bool LoadableBody(int32_t isubs, int32_t ibody) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  // Both cell vectors are measured besides fBodyCount, because ForceCell and MomentCell index them
  // at ibody - 1 without a check.
  return s && ibody >= 1 && ibody <= s->fBodyCount && ibody <= static_cast<int32_t>(s->bForce.size()) &&
         ibody <= static_cast<int32_t>(s->bMoment.size()) && s->ArrayOfBody.GetItem(ibody);
}

// the checks of the two-body loads; body 2 may be the base only for a pair
bool CheckPair(int32_t ibody1, int32_t isubs1, int32_t ibody2, int32_t isubs2, bool base2) {
  // BodyOf, ForceCell and MomentCell dereference the subsystem unchecked, so this test has to pass
  // first. Subsystem 0 is accepted for body 1 only, and only together with body 0.
  const int32_t n = ServiceRun().State.SubsystemCount();
  if (isubs1 < 0 || isubs1 > n || isubs2 < 1 || isubs2 > n) return false;
  if (isubs1 == 0 && ibody1 != 0) return false;
  if (ibody1 < 0 || (ibody1 > 0 && !LoadableBody(isubs1, ibody1))) return false;
  if (ibody2 == 0) return base2;
  return LoadableBody(isubs2, ibody2);
}

TSimCustomBody* BodyOf(int32_t isubs, int32_t ibody) {
  return ServiceRun().State.GeneralSubsystem(isubs)->ArrayOfBody.GetItem(ibody);
}
TVector3& ForceCell(int32_t isubs, int32_t ibody) {
  return ServiceRun().State.GeneralSubsystem(isubs)->bForce[static_cast<size_t>(ibody - 1)];
}
TVector3& MomentCell(int32_t isubs, int32_t ibody) {
  return ServiceRun().State.GeneralSubsystem(isubs)->bMoment[static_cast<size_t>(ibody - 1)];
}

// the orientation of a body at its subsystem's predicted state
TMatrix3 PredictedAi0(int32_t isubs, int32_t ibody) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  // A starts as the body's present orientation, so it holds a usable matrix even where CallDoAi0
  // writes nothing. Empty prediction vectors are passed as null.
  TMatrix3 A = BodyOf(isubs, ibody)->Ai0Body();
  CallDoAi0(A, s->IntegrSet.pred_[0].empty() ? nullptr : s->IntegrSet.pred_[0].data(),
            s->IntegrSet.pred_[1].empty() ? nullptr : s->IntegrSet.pred_[1].data(), ibody, isubs);
  return A;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be in a plain char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimText(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  // Text of blanks only has to leave here: substr with npos as its start would throw.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// the value array of the subsystem's identifiers (entry k at k - 1)
double* IdentifierValues(int32_t isubs) {
  // The connection record carries its own subsystem count, so the index is tested against NSubsys
  // and not against the size of the run's table.
  if (!ServiceRun().State.DllConnection.PArr || isubs < 1 || isubs > ServiceRun().State.DllConnection.NSubsys)
    return nullptr;
  return static_cast<double*>(ServiceRun().State.DllConnection.PArr[isubs - 1]);
}

// A value lives in the model's identifier and in the connection record's array, and both are
// written here so that they agree. position counts from 1: position 4 writes values[3]. Without an
// array only the model changes.
void SetNumericalIdentifier(TIdentifier* id, int32_t position, int32_t isubs, double v) {
  if (!id || !id->Numerical()) return;
  id->SetValue(v);
  if (double* values = IdentifierValues(isubs)) values[position - 1] = v;
}

}  // namespace

// ---------------------------------------------------------------- loads

int32_t AddForceToBodyAtPoint(int32_t ibody1, int32_t isubs1, int32_t ibody2, int32_t isubs2, const TVector3& Point,
                              const TVector3& Force, const TVector3& Moment, int32_t CoordSystem) {
  // Checked before any cell is written, so a refused call changes no load. Body 2 must be a real
  // body here; body 1 may be the base, which takes no reaction.
  if (!CheckPair(ibody1, isubs1, ibody2, isubs2, false)) {
    Fail("AddForceToBodyAtPoint");
    return -1;
  }
  // MulT with Ai0 takes a vector from body axes to global ones, Mul takes it back. For systems 0
  // and 1, F leaves the branches in global axes. M leaves them in global axes when body 1 needs a
  // reaction, else in body 2's axes.
  const TMatrix3 A2 = BodyOf(isubs2, ibody2)->Ai0Body();
  TVector3 F = Force, M = Moment;
  // Point (1,0,0) with Force (0,1,0) adds (0,0,1) to Moment.
  if (CoordSystem == 0) {
    // body axes: the lever arm in body axes, the force into global axes
    M = Add(Moment, Cross(Point, Force));
    F = MulT(A2, Force);
    if (ibody1 > 0) M = MulT(A2, M);
  } else if (CoordSystem == 1) {
    const TVector3 P = MulT(A2, Point);
    M = Add(Moment, Cross(P, Force));
    if (ibody1 == 0) M = Mul(A2, M);
  }
  if (ibody1 > 0) {
    // the reaction on body 1 about its own origin
    TSimCustomBody* b1 = BodyOf(isubs1, ibody1);
    // d runs from body 2's origin to body 1's, so Cross(F, d) is the moment about body 1 of F
    // acting at body 2's origin. With body 1 at zero, body 2 at (2,0,0) and F (0,1,0), d is
    // (-2,0,0) and the term is (0,0,2).
    const TVector3 d = Sub(b1->Ri0Body(), BodyOf(isubs2, ibody2)->Ri0Body());
    const TVector3 M1 = Mul(b1->Ai0Body(), Add(M, Cross(F, d)));
    // M1 needed M in global axes, so M may go into body 2's axes only after it.
    M = Mul(A2, M);
    TSimGeneralSubsystem* s1 = ServiceRun().State.GeneralSubsystem(isubs1);
    // Force cells are kept in the subsystem's axes and moment cells in the body's. The rotated
    // force goes into F1 because F must stay global for body 2, whose subsystem may have another
    // orientation.
    const TVector3 F1 = HasOwnFrame(s1) ? MulT(s1->ssOrientation, F) : F;
    Vec3SubFrom(ForceCell(isubs1, ibody1), F1);
    Vec3SubFrom(MomentCell(isubs1, ibody1), M1);
  }
  TSimGeneralSubsystem* s2 = ServiceRun().State.GeneralSubsystem(isubs2);
  if (HasOwnFrame(s2)) F = MulT(s2->ssOrientation, F);
  Vec3AddTo(ForceCell(isubs2, ibody2), F);
  Vec3AddTo(MomentCell(isubs2, ibody2), M);
  return 0;
}

int32_t AddForceToPair(int32_t ibody1, int32_t isubs1, int32_t ibody2, int32_t isubs2, const TVector3& Force,
                       const TVector3& Moment) {
  // Either body may be the base here. With both at 0 nothing is loaded and the result is still 0.
  if (!CheckPair(ibody1, isubs1, ibody2, isubs2, true)) {
    Fail("AddForceToPair");
    return -1;
  }
  // Force comes in subsystem 2's axes and Moment in body 2's, as the cells hold them, so they are
  // added unchanged. The rest of the routine works out the opposite load on body 1.
  if (ibody2 > 0) {
    Vec3AddTo(ForceCell(isubs2, ibody2), Force);
    Vec3AddTo(MomentCell(isubs2, ibody2), Moment);
  }
  if (ibody1 > 0) {
    const TMatrix3 A1 = PredictedAi0(isubs1, ibody1);
    TSimGeneralSubsystem* s1 = ServiceRun().State.GeneralSubsystem(isubs1);
    TSimGeneralSubsystem* s2 = ServiceRun().State.GeneralSubsystem(isubs2);
    // Body 2's predicted orientation takes the moment from body axes to subsystem axes, to match
    // f; for the base it is used as given.
    TVector3 m = ibody2 > 0 ? MulT(PredictedAi0(isubs2, ibody2), Moment) : Moment;
    TVector3 f = Force;
    // The two bodies may belong to subsystems with different orientations, so f and m leave
    // subsystem 2's axes before the lever arm is applied and enter subsystem 1's afterwards.
    if (isubs2 > 1 && HasOwnFrame(s2)) {
      f = Mul(s2->ssOrientation, f);
      m = Mul(s2->ssOrientation, m);
    }
    // the reaction about body 1's origin
    TVector3 o1, o2;
    GetPoint(ibody1, isubs1, kZero, o1);
    GetPoint(ibody2, isubs2, kZero, o2);
    // Subtracting f x (o2 - o1) is the same as adding (o2 - o1) x f. For o2 - o1 = (2,0,0) and f =
    // (0,1,0) the product is (0,0,-2), so m grows by (0,0,2).
    m = Sub(m, Cross(f, Sub(o2, o1)));
    if (isubs1 > 1 && HasOwnFrame(s1)) {
      f = MulT(s1->ssOrientation, f);
      m = MulT(s1->ssOrientation, m);
    }
    // A1 starts from subsystem 1's axes, so this has to follow the rotation above.
    m = Mul(A1, m);
    Vec3SubFrom(ForceCell(isubs1, ibody1), f);
    Vec3SubFrom(MomentCell(isubs1, ibody1), m);
  }
  return 0;
}

// ---------------------------------------------------------------- stored forces

void GetForce(int32_t elType, int32_t index, int32_t isubs, TVector3& Force, TVector3& Moment) {
  // Zeroed first, so an unknown element, one without a run-time force and a disabled force all
  // read as no load instead of the caller's old values.
  Force = Moment = kZero;
  TQWMBSObject* m = Model(isubs);
  if (!m || index < 1) return;
  TBasicElement* e = m->GetElement(index - 1, static_cast<TElementType>(elType), false);
  TSimBasicElement* sim = SimElementOf(ServiceRun().Main, e);
  TSimForce* f = sim ? sim->AsForce() : nullptr;
  if (!f || !f->Enabled()) return;
  Force = f->Force;
  Moment = f->Moments[1];
}

double InitJFrc(int32_t isubs, int32_t ifrc) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  // A number out of range and a joint force that is not scalar both give 0.0, which the caller
  // cannot tell from a force whose value is zero.
  if (!s || ifrc < 1 || ifrc > s->JointFrcList.Count()) return 0.0;
  TSimAppliedForce* e = s->JointFrcList.Items(ifrc - 1);
  TSimCustomScalarFrc* f = e ? e->AsScalarFrc() : nullptr;
  return f ? f->Value : 0.0;
}

// ---------------------------------------------------------------- identifiers

void PutSymbol(const std::string& s, double v, int32_t isubs) {
  if (s.empty() || !CheckSubsystemIndex(isubs, "PutSymbol")) return;
  TQWMBSObject* m = Model(isubs);
  if (!m || !m->IdentifierList) return;
  // A name that is not found is ignored without a message. IndexOf counts from 0 and
  // SetNumericalIdentifier from 1, hence the + 1 below.
  TIdentifier* id = m->IdentifierList->FindByName(TrimText(s));
  if (id) SetNumericalIdentifier(id, m->IdentifierList->IndexOf(id) + 1, isubs, v);
}

void SetIdentifierValue(int32_t index, int32_t isubs, double value) {
  if (!CheckSubsystemIndex(isubs, "SetIdentifierValue")) return;
  TQWMBSObject* m = Model(isubs);
  if (!m || !m->IdentifierList || index < 1) return;
  SetNumericalIdentifier(m->IdentifierList->GetItem(index - 1), index, isubs, value);
}

int32_t RefreshElement(int32_t elType, int32_t index, int32_t isubs) {
  TQWMBSObject* m = Model(isubs);
  // This holds for code 100 too, although that branch uses neither value: the call still needs a
  // subsystem with a model and an index of at least 1.
  if (!m || index < 1) return -1;
  if (elType == etGO) {
    TBasicElement* go = m->GetElement(index - 1, etGO, false);
    if (!go) return -1;
    if (auto* visual = dynamic_cast<TVisualElement*>(go)) visual->Refresh();
    CallService(simulation::Services().RecalcAnimationWindows);
    return 0;
  }
  if (elType == 100) {
    CallService(simulation::Services().RefreshRunExpressions);
    return 0;
  }
  TBasicElement* e = m->GetElement(index - 1, static_cast<TElementType>(elType), false);
  // A missing element gives 0 here, while a missing etGO element gives -1 above.
  if (!e) return 0;
  // For a joint, what gets refreshed is its entries in JointFrcList, found by Parent. The loop
  // does not stop at the first match, since several forces may share one joint.
  if (dynamic_cast<TJoint*>(e)) {
    TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
    for (int32_t i = 0; i < s->JointFrcList.Count(); ++i)
      if (TSimAppliedForce* f = s->JointFrcList.Items(i); f && f->Parent == e) f->RefreshExpressions(ServiceRun(), false);
  } else if (TSimBasicElement* sim = SimElementOf(ServiceRun().Main, e)) {
    sim->RefreshExpressions(ServiceRun(), false);
  }
  return 0;
}

// ---------------------------------------------------------------- elements by name

int32_t FindElementByFullName(int32_t elType, const std::string& Name, int32_t& index, int32_t& isubs) {
  index = isubs = -1;
  // the interfaces of external libraries are not listed here
  if (elType == etInterface) return -1;
  TQWMBSObject* top = RunModel();
  if (!top) return -1;
  if (elType == etIdentifier) {
    // An identifier's subsystem is reached through the list that owns it; one without such an
    // owner counts as not found.
    TIdentifier* id = top->GetIdentifierByFullName(Name);
    TQWCustomObject* owner = id && id->Owner ? id->Owner->Owner : nullptr;
    if (!owner) return -1;
    isubs = owner->fSimGlobalIndex;
    index = id->Owner->IndexOf(id) + 1;
    return 0;
  }
  // The caller leaves out the top object's name, which is put in front here: "Body1" in an object
  // "Car" is searched as "Car.Body1".
  TBasicElement* e = top->GetElementByFullName(static_cast<TElementType>(elType), top->GetName() + "." + Name, true);
  if (!e) return -1;
  TQWCustomObject* owner = GetOwnerModel(e);
  // An element without an owner model still returns 0, with both numbers left at -1. For a
  // subsystem, index repeats isubs.
  isubs = owner ? owner->fSimGlobalIndex : -1;
  if (elType == etSubsystem)
    index = isubs;
  else if (owner)
    index = owner->GetElementLocalIndex(static_cast<TElementType>(elType), e);
  return 0;
}

int32_t GetElementIndexByRelativeName(int32_t elType, const std::string& Name, int32_t ParentISubs, int32_t& index,
                                      int32_t& isubs) {
  index = isubs = -1;
  TQWMBSObject* m = Model(ParentISubs);
  if (!m) return -1;
  // The prefix already ends with a dot when it is not empty, so Name follows directly: "Bogie."
  // and "Body1" give "Bogie.Body1".
  return FindElementByFullName(elType, m->GetObjectFullName(m, false) + Name, index, isubs);
}

void GetElementFullNameByIndex(std::string& Name, int32_t elType, int32_t index, int32_t isubs) {
  Name.clear();
  TQWMBSObject* m = Model(isubs);
  TQWMBSObject* top = RunModel();
  if (!m || !top || index < 1) return;
  if (TBasicElement* e = m->GetElement(index - 1, static_cast<TElementType>(elType), false))
    top->GetElementFullName(e, false, Name);
}

std::vector<int32_t> SubsystemsByParentName(const std::string& pName) {
  std::vector<int32_t> found;
  // Case is ignored in the comparison. A blank name leaves early, as it would otherwise match
  // external subsystems whose ParentName is empty.
  const std::string wanted = Lower(TrimText(pName));
  if (wanted.empty()) return found;
  for (int32_t i = 1; i <= ServiceRun().State.SubsystemCount(); ++i) {
    auto* m = dynamic_cast<TMBSSubsystem*>(Model(i));
    auto* owner = m ? dynamic_cast<TSubsystem*>(m->fOwnerSubsystem) : nullptr;
    if (owner && owner->IsExternalSubsystem() && Lower(m->ParentName) == wanted) found.push_back(i);
  }
  return found;
}

int32_t ElementCount(int32_t ElementType, int32_t isubs, bool FullObject) {
  // The whole object is counted and isubs is not looked at. A failure gives -1 and leaves
  // SimStatus alone, whereas GetNElements also sets it to 1000.
  if (FullObject) {
    TQWMBSObject* top = RunModel();
    return top ? top->ElementCount(static_cast<TElementType>(ElementType), true, true) : -1;
  }
  TQWMBSObject* m = Model(isubs);
  return m ? m->ElementCount(static_cast<TElementType>(ElementType), false, false) : -1;
}

int32_t GetNElements(int32_t elType, int32_t isubs) {
  TQWMBSObject* m = Model(isubs);
  if (!m) {
    ServiceRun().State.SimStatus = 1000;
    return -1;
  }
  return m->ElementCount(static_cast<TElementType>(elType), false, false);
}

int32_t GetNElementsLocal(int32_t elType, int32_t isubs, int32_t ichild) {
  TQWMBSObject* m = Model(isubs);
  // ichild is the 1-based place in this subsystem's SubsList, not a run-wide subsystem number. A
  // bad place and a child without a model both end in the one failure exit below.
  TBasicElement* child = m && ichild >= 1 && ichild <= m->SubsList.Count() ? m->SubsList.Items(ichild - 1) : nullptr;
  TQWCustomObject* cm = child ? child->SubsystemModel() : nullptr;
  if (!cm) {
    ServiceRun().State.SimStatus = 1000;
    return -1;
  }
  return cm->ElementCount(static_cast<TElementType>(elType), false, false);
}

void* GetSubsParameters(int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  // Null means either no such subsystem or one without a DoSubsParameters procedure.
  if (!s || !s->ssAllProc.DoSubsParameters) return nullptr;
  return s->ssAllProc.DoSubsParameters(isubs);
}

// ---------------------------------------------------------------- names and folders

std::string GetPathToObject() {
  TQWMBSObject* top = RunModel();
  if (!top) return {};
  // "/models" and an object "Car" give "/models/Car/"; an empty path gives the relative "Car/".
  std::string folder = top->fPath;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + top->GetName() + "/";
}

std::string GetPathToSubsystem(int32_t isubs) {
  TQWMBSObject* m = Model(isubs);
  if (!m) return {};
  std::string folder = m->GetModelFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string GetSubsNameInObject(int32_t isubs) {
  TQWMBSObject* m = Model(isubs);
  if (!m) return {};
  std::string name = m->GetObjectFullName(m, false);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

void CopyToBuffer(const std::string& Text, uint16_t* Buffer, int32_t Size) {
  // Size counts UTF-16 units with the closing zero included: Size 4 takes three units of text,
  // Size 1 only the zero.
  if (!Buffer || Size < 1) return;
  // UTF-8 into UTF-16, cut before a code point that does not fit
  int32_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* end = p + Text.size();
  while (p < end) {
    uint32_t c = *p++;
    // The lead byte tells how many bytes follow, and the mask keeps its own value bits. For C3 A9
    // extra is 1, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= 0x3Fu >> extra;
    // The test of p keeps a sequence cut off at the end of the text from reading past it.
    for (; extra > 0 && p < end; --extra) c = (c << 6) | (*p++ & 0x3Fu);
    const int32_t units = c >= 0x10000 ? 2 : 1;
    // Copying ends here for good, so the buffer holds an unbroken beginning of the text and no
    // half of a surrogate pair.
    if (n + units > Size - 1) break;
    if (units == 2) {
      // 0x1F600 becomes 0xF600, which splits into 0xD83D and 0xDE00.
      c -= 0x10000;
      Buffer[n++] = static_cast<uint16_t>(0xD800 + (c >> 10));
      Buffer[n++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
    } else {
      Buffer[n++] = static_cast<uint16_t>(c);
    }
  }
  Buffer[n] = 0;
}

// ---------------------------------------------------------------- messages

bool QWMessage(const std::string& MessageText, int32_t MessageType) {
  // Only type 0 asks a question, and false means it was not answered with yes. An unknown type
  // shows nothing and gives true.
  switch (MessageType) {
    case 0:
      return AppMessageDlg(MessageText, mtConfirmation, mbYes | mbNo) == mrYes;
    case 1:
      AppMessageDlg(MessageText, mtInformation, mbOK);
      return true;
    case 2:
      AppMessageDlg(MessageText, mtError, mbOK);
      return true;
    default:
      return true;
  }
}

// ---------------------------------------------------------------- user vectors

std::vector<TUserVector>& UserVectors() {
  // Built on the first call and shared by all callers. AddUserVector may move the entries, so a
  // reference to one must not be kept across it.
  static std::vector<TUserVector> list;
  return list;
}

int32_t AddUserVector(const std::string& Name, int32_t vtype) {
  TUserVector v;
  v.Name = Name;
  v.LocalVectorType = vtype;
  UserVectors().push_back(v);
  // The new size is the 1-based index that SetVectorValue expects: the first vector gets 1. Names
  // are not compared, so adding the same name twice makes two entries.
  return static_cast<int32_t>(UserVectors().size());
}

int32_t SetVectorValue(int32_t index, const TVector3& Value, const TVector3& Point) {
  if (index < 1 || index > static_cast<int32_t>(UserVectors().size())) return -1;
  TUserVector& v = UserVectors()[static_cast<size_t>(index - 1)];
  v.Vector = Value;
  v.Position = Point;
  return 0;
}

// ---------------------------------------------------------------- opening phase

void SetAdditionalVariables(int32_t isubs, int32_t nvariables, int32_t order) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail("SetAdditionalVariables");
    return;
  }
  // the state vectors are sized when the object is opened: later the counts stay
  if (!UserDeclarationPhase) {
    AppMessageDlg(FormatOneString(GetResText(827), "SetAdditionalVariables"), mtError, mbOK);
    return;
  }
  // The sign is dropped, so -3 declares three variables. An order other than 1 or 2 changes
  // nothing.
  const int32_t n = nvariables < 0 ? -nvariables : nvariables;
  if (order == 1)
    s->SetNAuxVariables1(n);
  else if (order == 2)
    s->SetNAuxVariables2(n);
}

int32_t AddUserConstraints(int32_t isubs, int32_t NUserConstraints) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  // A count below 1 is refused with -1 and no message, so this call cannot set the number back to
  // zero.
  if (!s || NUserConstraints < 1) return -1;
  s->SetNUserConstr(NUserConstraints);
  return 0;
}

}  // namespace qw
