#include "simulation/sim_subsystem.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/vector_force.h"
#include "model/formula_lists.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/algorithms/joint_kinematics.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "model/variables.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"
#include "platform/shared_library.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/contacts/z_point_contact.h"
#include "simulation/forces/diff_laws.h"
#include "simulation/fpu_guard.h"
#include "simulation/own_states.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"

namespace qw {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// the run-time number of a body in its owning model (0 without an owner or for the base)
int32_t LocalBodyNumber(TBody* body) {
  if (!body || body == BaseBody.get()) return 0;
  auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(body));
  if (!owner) return 0;
  const int32_t n = owner->GetBodyLocalNumber(body);
  return n < 0 ? 0 : n;
}

// the subsystem number of the model that owns a body; own for the base body
int32_t BodySubsystem(TBody* body, int32_t own) {
  if (!body || body == BaseBody.get()) return own;
  TQWCustomObject* owner = GetOwnerModel(body);
  return owner ? owner->fSimLocalIndex : own;
}

// whole numbers of a text file, one a line; false when it cannot be read
bool ReadIntegers(const std::string& path, std::vector<int32_t>& values) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty()) continue;
    int32_t v = 0;
    if (!TryStrToInt(t, v)) return false;
    values.push_back(v);
  }
  return true;
}

// the file of a folder found without regard to letter case; empty when none
std::string FileInFolder(const std::string& folder, const std::string& name) {
  const std::string found = platform::FindFileNoCase(folder, name);
  return found.empty() ? std::string() : (std::filesystem::path(folder) / found).string();
}

}  // namespace

TSimSubsystem::TSimSubsystem(TQWMBSObject* model) : TSimGeneralSubsystem(model) {
  fAsSim = this;
  // 1. mode
  fsSimmetricMassMatrix = true;
  SetNumericEquations(false);
  if (NumericEquationsOnly) SetNumericEquations(true);
  // 2. frame
  OrientationPresented = PositionPresented = false;
  Parent = model;
  ssPosition = {0.0, 0.0, 0.0};
  Mat3Identity(ssOrientation);
  InertAcc = InertAcca = {0.0, 0.0, 0.0};
  // 3. the force lists in the order of force computation
  for (TSimForceOList* l : {&GearingList, &SpringList, &SpherePlaneList, &PointCurveList, &CommonFricList,
                            &PointsPlaneList, &ComboFrictList, &LinearFrcList, &CamList, &SimAFrcList, &BipolarFrcList,
                            &ScalarTqrList, &JointFrcList, &ExtFrcList, &BushingList, &ConverterList})
    SimForceList.push_back(l);
  // 4. task folder and equation settings
  lGenerationMethod = 0;
  if (model) {
    std::string leaf = model->GetName();
    if (auto* sub = dynamic_cast<TMBSSubsystem*>(model)) leaf = sub->ParentName;
    FullPath = (std::filesystem::path(model->fPath) / leaf).string();
    LinearEquations = model->EquationType == etLinear;
    lGenerationMethod = model->fEquationGenerationMethod;
  }
  // 5. the generator's counts
  ReadIntegerFile();
  // 6. counts of the model
  CalcCounts();
  // 7. state vectors, cleared (a fresh run starts from zero, not from stale memory)
  fInternalCutCount = 0;
  SJointMatrix.clear();
  JointJacobiVector.clear();
  Way_i.clear();
  Body_hinge.clear();
  xss[0].assign(static_cast<size_t>(fVarCount), 0.0);
  xss[1].assign(static_cast<size_t>(fVarCount), 0.0);
  // 8. joints, initial coordinates, body sequence
  TSimSubsystem::InputModel();
  LibHandle = nullptr;
  SetBodySequence();
  SimVarList.clear();
}

TSimSubsystem::~TSimSubsystem() {
  // the bodies go: no joint of another subsystem may still point to them
  JointsOrBodiesChanged();
  // the lists go with the subsystem: no change of theirs is noted any more
  UnwatchForceLists();
  // the cut parts in CutJointList belong to their gearings
  RemoveCutGearing();
  // the model no longer finds procedures through this subsystem
  RemoveExternalFunctionHandler();
  SetJointLocalCoords(nullptr, nullptr, nullptr, nullptr, nullptr);
  // the task library gives back its memory before it goes
  if (LibHandle) {
    TFpuGuard guard;
    if (ssAllProc.DoFreePz) ssAllProc.DoFreePz(NSubsIdentical);
    platform::CloseSharedLibrary(LibHandle);
    LibHandle = nullptr;
  }
  MassIndxVert.clear();
  MassIndxHor.clear();
  SubsInitialFreeMem();
  for (TSimForceOList* l : {&GearingList, &SpringList, &SpherePlaneList, &PointCurveList, &CommonFricList,
                            &PointsPlaneList, &ComboFrictList, &LinearFrcList, &CamList, &BipolarFrcList,
                            &ScalarTqrList, &JointFrcList, &ExtFrcList})
    l->Clear();
  ForgetTreeJoints();
  SimJointList.Clear();
  for (TSimForceOList* l : {&SimAFrcList, &BushingList, &BearingList, &ConverterList}) l->Clear();
  QuaternionList.Clear();
  BodySequence.clear();
  InternalCutIndex.clear();
  ExternalCutIndex.clear();
  SJointMatrix.clear();
  SimVarList.clear();
  Body_hinge.clear();
}

int32_t TSimSubsystem::ForceCount() const {
  int32_t n = 0;
  for (TSimForceOList* l : SimForceList) n += l->Count();
  return n;
}

void TSimSubsystem::ReadIntegerFile() {
  std::vector<int32_t> values;
  const std::string path = FileInFolder(FullPath, "integer.txt");
  if (path.empty() || !ReadIntegers(path, values)) return;
  if (values.size() >= 2) IHolonom = values[1];
}

void TSimSubsystem::ReadMassIndexFile() {
  MassEndsOrder = 0;
  MassIndxVert.assign(static_cast<size_t>(std::max(fSizeCount, 0)), fSizeCount);
  MassIndxHor.assign(static_cast<size_t>(std::max(fSizeCount, 0)), 1);
  if (fNumericEquations) return;
  std::vector<int32_t> values;
  const std::string path = FileInFolder(FullPath, "MassIndx.txt");
  if (path.empty() || !ReadIntegers(path, values)) return;
  const size_t n = static_cast<size_t>(std::max(fSizeCount, 0));
  // a profile must have both halves, each row within the matrix
  if (values.size() < 2 * n) return;
  for (size_t i = 0; i < 2 * n; ++i)
    if (values[i] < 1 || values[i] > fSizeCount) return;
  for (size_t i = 0; i < n; ++i) {
    MassIndxVert[i] = values[i];
    MassIndxHor[i] = values[n + i];
  }
  // the file gives the last entry of each column; the factor fills the
  // profile's envelope, so a column reaches every row that starts at or
  // before it
  for (size_t i = 0; i < n; ++i)
    for (size_t k = static_cast<size_t>(MassIndxHor[i] - 1); k < i; ++k)
      MassIndxVert[k] = std::max(MassIndxVert[k], static_cast<int32_t>(i + 1));
}

void TSimSubsystem::CalcCounts() {
  auto* model = Owner;
  fConstraintCount = fFictCount = 0;
  if (!model) return;
  model->CalcTree(true);
  fBodyCount = model->ElementCount(etBody, false, true);
  fJointCount = model->ElementCount(etJoint, false, true);
  // coordinates of the tree joints, then those of the cut joints behind them
  int32_t tree = 0, cut = 0;
  for (int32_t i = 0; i < fJointCount; ++i) {
    auto* j = dynamic_cast<TJoint*>(model->GetElement(i, etJoint, false));
    if (!j) continue;
    const int32_t n = j->GetCoordNumber(true);
    if (j->GetCutJoint()) {
      cut += n;
      fConstraintCount += j->NContraints();
    } else {
      tree += n;
      if (j->Kind() == jkFict) ++fFictCount;
    }
  }
  fSizeCount = tree;
  fVarCount = tree + cut;
}

void TSimSubsystem::InputModel() {
  TSimGeneralSubsystem::InputModel();
  // the joints are made again
  JointsOrBodiesChanged();
  if (fBodyCount > 0) Body_hinge.assign(static_cast<size_t>(fBodyCount + 1), 0);
  TQWMBSObject* model = Owner;
  if (!model) return;
  // the joint order: the model's joint sequence when it names joints once each
  std::vector<bool> used(static_cast<size_t>(fJointCount), false);
  std::vector<int32_t> order;
  for (int32_t k = 1; k <= fJointCount; ++k) {
    int32_t index = k - 1;
    if (static_cast<int32_t>(model->JointSequence.size()) >= k) {
      const int32_t s = model->JointSequence[static_cast<size_t>(k - 1)];
      if (s >= 0 && s < fJointCount && !used[static_cast<size_t>(s)]) index = s;
    }
    if (used[static_cast<size_t>(index)]) {
      order.clear();
      break;
    }
    used[static_cast<size_t>(index)] = true;
    order.push_back(index);
  }
  if (static_cast<int32_t>(order.size()) != fJointCount)
    for (int32_t k = 0; k < fJointCount; ++k) order.push_back(k);
  order.resize(static_cast<size_t>(fJointCount));

  int32_t treeNext = 0, cutNext = fSizeCount;
  for (int32_t k = 1; k <= fJointCount; ++k) {
    TSimJoint& J = *SimJointList.GetItem(k - 1);
    auto* joint = dynamic_cast<TJoint*>(model->GetElement(order[static_cast<size_t>(k - 1)], etJoint, false));
    if (!joint) continue;
    J.fJoint = joint;
    AttachJointMotion(*joint, J);
    if (!joint->JointData) continue;
    if (auto* rod = dynamic_cast<TRodJoint*>(joint->JointData.get()))
      J.OwnJointPoint = &rod->nAttachmentPoints[0];
    else if (auto* fict = dynamic_cast<TFictJoint*>(joint->JointData.get()))
      J.OwnJointPoint = &fict->nAttachmentPoints[0];
    J.OfsetIndex = joint->OfsetIndex;
    J.jdata = joint;
    J.sJointType = joint->Kind();
    J.sCoorIndex = -1;
    J.sExtJoint = joint->GetExternalEl() && !joint->IncludedElement();
    J.jBody1 = LocalBodyNumber(joint->GetBody1());
    J.jBody2 = LocalBodyNumber(joint->ActualBody2());
    J.fsNDOF = joint->GetCoordNumber(true);
    J.jDirection = joint->direction;
    if (J.jDirection < 0) std::swap(J.jBody1, J.jBody2);
    J.sJointCut = joint->GetCutJoint();
    const int32_t treeStart = treeNext;
    if (J.sJointCut) {
      if (!J.sExtJoint) ++fInternalCutCount;
      J.sCoorIndex = cutNext;
      cutNext += J.fsNDOF;
    } else {
      J.sCoorIndex = treeNext;
      treeNext += J.fsNDOF;
      if (J.jBody2 >= 1 && J.jBody2 <= fBodyCount) BodyHinge(J.jBody2) = k;
    }
    if (joint->GeneralData()) {
      int32_t next = J.sCoorIndex;
      InitialGeneralCoordinates(J, next, next);
    } else if (J.sJointType == jkFict && !J.sJointCut) {
      InitialQuaternionCoordinates(J, treeStart);
    }
  }
  ReadMassIndexFile();
  // coordinates on the path from the base to each body
  for (int32_t b = 1; b <= fBodyCount; ++b) {
    int32_t k = b;
    for (int32_t guard = 0; k != 0 && guard <= fJointCount; ++guard) {
      const int32_t h = BodyHinge(k);
      TSimJoint* J = SimJointList.GetItem(h - 1);
      if (h < 1 || !J) break;
      Way(b, h) = J->fsNDOF;
      k = J->jBody1;
      if (k < 0 || k > fBodyCount) break;
    }
  }
}

void TSimSubsystem::InitialGeneralCoordinates(TSimJoint& J, int32_t& treeNext, int32_t& cutNext) {
  TGeneralizedJoint* g = J.fJoint->GeneralData();
  const int32_t n = g->ETList.Count();
  int32_t& next = J.sJointCut ? cutNext : treeNext;
  for (int32_t s = 0; s < n; ++s) {
    TET* et = g->ETList.GetItem(J.jDirection < 1 ? n - 1 - s : s);
    if (!et || !et->GetEnabled() || !et->ETData || !et->IsVariable()) continue;
    // the run keeps its own radians: the model's degrees stay as they are
    double value = et->Coord0();
    if (et->GetETType() == etRV) value *= kDegToRad;
    ++next;
    if (next >= 1 && next <= fVarCount) {
      X(next) = value;
      V(next) = 0.0;
    }
  }
}

void TSimSubsystem::InitialQuaternionCoordinates(TSimJoint& J, int32_t treeOffset) {
  auto* f = dynamic_cast<TFictJoint*>(J.fJoint->JointData.get());
  if (!f || f->CoordNumber() < 4) return;
  J.iTranslation = treeOffset;
  J.iEuler = treeOffset + (J.fsNDOF - 4);
  // Euler parameters of the initial rotation, taken from its angle and axis
  // directly (the square roots of the matrix diagonal lose half the digits
  // near zero); e0 is kept non-negative
  double e[4] = {1.0, 0.0, 0.0, 0.0};
  const double len = Vec3Length(f->SimEVector);
  if (len > 1e-12) {
    const double half = f->angle * kDegToRad / 2.0;
    const double sh = std::sin(half) / len;
    e[0] = std::cos(half);
    e[1] = sh * f->SimEVector.x;
    e[2] = sh * f->SimEVector.y;
    e[3] = sh * f->SimEVector.z;
    if (e[0] < 0)
      for (double& c : e) c = -c;
  }
  for (int32_t i = 0; i < 4; ++i)
    if (J.iEuler + 1 + i <= fVarCount) X(J.iEuler + 1 + i) = e[i];
  // the free translations take the next translation indices
  int32_t t = J.iTranslation;
  for (int32_t i = 1; i <= 3; ++i) {
    if (!f->TranslationsEnabled[static_cast<size_t>(i - 1)]) continue;
    ++t;
    if (t <= fVarCount) X(t) = f->Coordinates(i);
  }
}

void TSimSubsystem::SetBodySequence() {
  BodySequence.assign(static_cast<size_t>(std::max(fBodyCount, 0) + 1), 0);
  if (fBodyCount <= 0 || Body_hinge.empty()) return;
  // body x joint incidence of the tree joints, the base left out: each body's
  // joints and each joint's bodies
  const size_t nb = static_cast<size_t>(fBodyCount + 1), nj = static_cast<size_t>(std::max(fJointCount, 0) + 1);
  std::vector<std::vector<int32_t>> joints(nb), bodies(nj);
  for (int32_t b = 1; b <= fBodyCount; ++b) {
    const int32_t h = BodyHinge(b);
    TSimJoint* J = SimJointList.GetItem(h - 1);
    if (h < 1 || h > fJointCount || !J) continue;
    for (int32_t body : {J->jBody1, J->jBody2}) {
      if (body < 1 || body > fBodyCount) continue;
      std::vector<int32_t>& row = joints[static_cast<size_t>(body)];
      if (std::find(row.begin(), row.end(), h) != row.end()) continue;
      row.push_back(h);
      bodies[static_cast<size_t>(h)].push_back(body);
    }
  }
  // the joints left in each row, and the rows that hold exactly one
  std::vector<int32_t> left(nb, 0);
  std::vector<char> taken(nj, 0);
  std::set<int32_t> single;
  for (int32_t b = 1; b <= fBodyCount; ++b) {
    left[static_cast<size_t>(b)] = static_cast<int32_t>(joints[static_cast<size_t>(b)].size());
    if (left[static_cast<size_t>(b)] == 1) single.insert(b);
  }
  // leaf first: the lowest body whose row holds exactly one joint
  for (int32_t k = 1; k <= fBodyCount; ++k) {
    // a body without a tree joint ends the sequence
    if (single.empty()) break;
    int32_t joint = 0;
    for (int32_t j : joints[static_cast<size_t>(*single.begin())])
      if (!taken[static_cast<size_t>(j)]) joint = j;
    BodySequence[static_cast<size_t>(k)] = joint;
    taken[static_cast<size_t>(joint)] = 1;
    for (int32_t b : bodies[static_cast<size_t>(joint)]) {
      int32_t& n = left[static_cast<size_t>(b)];
      if (n == 1) single.erase(b);
      if (--n == 1) single.insert(b);
    }
  }
}

void TSimSubsystem::Init(TRunData& run) {
  // the joints' subsystems are found again
  JointsOrBodiesChanged();
  TSimGeneralSubsystem::Init(run);
  // made again when the sizes change: what an earlier call made goes first
  UnbuiltElements.clear();
  // the cut parts of the gearings leave the cut-joint list before their owners go
  RemoveCutGearing();
  GearingList.Clear();
  for (TSimForceOList* l : {&BipolarFrcList, &SpringList, &BushingList, &SpherePlaneList, &PointsPlaneList,
                            &PointCurveList, &LinearFrcList, &SimAFrcList, &ScalarTqrList, &JointFrcList,
                            &ComboFrictList, &ExtFrcList})
    l->Clear();
  DiffFrcList.clear();
  SimVarList.clear();
  for (int32_t k = 0; k < SimJointList.Count(); ++k) SimJointList.GetItem(k)->Quaternion = nullptr;
  QuaternionList.Clear();
  CreateForceElements();
  RemoveCutJoints();
  // cut joints and quaternions of the run-time joints
  for (int32_t k = 0; k < SimJointList.Count(); ++k) {
    TSimJoint& J = *SimJointList.GetItem(k);
    TJoint* joint = J.fJoint;
    if (!joint || !BodiesAssigned(joint)) continue;
    J.jSubs1 = BodySubsystem(joint->GetBody1(), fssindex);
    J.jSubs2 = BodySubsystem(joint->ActualBody2(), fssindex);
    if (J.jDirection < 0) std::swap(J.jSubs1, J.jSubs2);
    if (J.sJointCut) {
      AddCutJoint(J);
    } else if (J.sJointType == jkFict && J.fsNDOF >= 4) {
      auto q = std::make_unique<TSimQuaternion>();
      q->iquater = J.iEuler;
      J.Quaternion = q.get();
      QuaternionList.Add(std::move(q));
    }
  }
  AddCutGearing();
  // user variables
  if (Owner)
    for (int32_t i = 0; i < Owner->VarList.Count(); ++i) {
      TQWVariable* v = Owner->VarList[i];
      SimVarList.push_back(v);
      v->GetExpressionType();
    }
  // the laws with a state of their own, then the integrated variables, take the states behind the coordinates
  LayOwnStates(*this, fSizeCount - NAuxVar());
}

// CreateBodies, CreateForceElements, RemoveCutJoints and AddCutJoint: subsystem_creation.cpp

void TSimSubsystem::Unbuilt(const char* kind, TBasicElement* element) {
  std::string name = element ? element->GetName() : std::string();
  if (element && Owner) Owner->GetElementFullName(element, true, name);
  UnbuiltElements.push_back(std::string(kind) + " " + name);
}

void TSimSubsystem::RefreshExpressions(TRunData& run, bool Rapid) {
  TQWMBSObject* model = Owner;
  if (!model) return;
  if (!Rapid) {
    for (int32_t i = 0; i < ArrayOfBody.Count(); ++i) ArrayOfBody.GetItem(i)->RefreshExpressions(run, false);
    ssPosition = model->basePosition;
    PositionPresented = Vec3Length(ssPosition) > 0;
    ssOrientation = model->baseOrientation;
    OrientationPresented =
        std::fabs(ssOrientation(1, 2)) + std::fabs(ssOrientation(1, 3)) + std::fabs(ssOrientation(2, 3)) > 0;
    for (int32_t i = 0; i < CutJointList.Count(); ++i) CutJointList[i]->RefreshExpressions(run, false);
  }
  for (int32_t i = 1; i <= 3; ++i)
    IGravitation(i) = EvalExpression(model->IdentifierList.get(), model->Gravitation[static_cast<size_t>(i - 1)]);
  for (TSimForceOList* l : SimForceList)
    for (int32_t i = 0; i < l->Count(); ++i) (*l)[i]->RefreshExpressions(run, Rapid);
  for (int32_t i = 0; i < BearingList.Count(); ++i) BearingList[i]->RefreshExpressions(run, Rapid);
  // the sensor points and the run-time numbers of their bodies (the model's own values stay)
  const size_t sensors = static_cast<size_t>(model->Sensors.Count());
  SimSensors.resize(sensors, TVector3{0.0, 0.0, 0.0});
  SimSensorBodies.resize(sensors, 0);
  for (size_t i = 0; i < sensors; ++i) {
    auto* point = dynamic_cast<TQW3DPoint*>(model->Sensors[static_cast<int32_t>(i)]);
    if (!point) continue;
    SimSensors[i] = point->Value();
    TBody* body = point->ParentBody();
    SimSensorBodies[i] = !body || body == BaseBody.get() ? 0 : SimBodyIndex(body);
  }
}

void TSimSubsystem::Refresh(TRunData& run) {
  if (run.State.IntegrationMethod != 9)
    for (int32_t i = 1; i <= fBodyCount && i < ArrayOfBody.Count(); ++i) ArrayOfBody.GetItem(i)->Refresh();
  if (!SimVarList.empty()) ForgetVariableValues();
}

void TSimSubsystem::SingleStepEnd(TRunData& run) {
  for (TSimForceOList* l : FilledForceLists())
    for (int32_t i = 0; i < l->Count(); ++i)
      if ((*l)[i]->fOnSingleStepEnd) (*l)[i]->fOnSingleStepEnd(run);
}

void TSimSubsystem::SimulationStarts(TRunData& run, bool First) {
  // a run starts from the contacts' present parameters
  if (First)
    for (TSimForceOList* l : {&SpherePlaneList, &PointsPlaneList, &PointCurveList})
      for (int32_t i = 0; i < l->Count(); ++i) (*l)[i]->RefreshExpressions(run, false);
  TSimGeneralSubsystem::SimulationStarts(run, First);
  // point sets in close contact fit their plane to the points' start positions
  if (First)
    for (int32_t i = 0; i < PointsPlaneList.Count(); ++i)
      if (auto* c = dynamic_cast<TSimContPlanePoint*>(PointsPlaneList[i])) c->RecalcCloseContact();
  if (!First) Refresh(run);
}

void TSimSubsystem::SubsInitialAllocMem() {
  TSimGeneralSubsystem::SubsInitialAllocMem();
  SJointMatrix.assign(static_cast<size_t>(std::max(fVarCount, 0)), std::array<double, 18>{});
  JointJacobiVector.assign(static_cast<size_t>(std::max(fVarCount, 0)), 0.0);
  if (fNumericEquations) {
    SetJointLocalCoords(xss[0].data(), IntegrSet.pred_[0].data(), xss[1].data(), IntegrSet.pred_[1].data(),
                        IntegrSet.accVec.data());
    for (int32_t i = 0; i < SimJointList.Count(); ++i)
      if (TSimJoint* J = SimJointList.GetItem(i); J->fJoint) SizeJointMotion(*J->fJoint, *J);
  }
}

void TSimSubsystem::SubsInitialFreeMem() {
  SetJointLocalCoords(nullptr, nullptr, nullptr, nullptr, nullptr);
  TSimGeneralSubsystem::SubsInitialFreeMem();
  SJointMatrix.clear();
  JointJacobiVector.clear();
}

void TSimSubsystem::NewSizes(TRunData& run) {
  TSimGeneralSubsystem::NewSizes(run);
  for (int32_t i = 0; i < CutJointList.Count(); ++i) CutJointList[i]->Init(run);
  for (int32_t i = 0; i < BushingList.Count(); ++i) BushingList[i]->Init(run);
  NumberCutCoordinates();
  if (run.State.DllConnection.__NAV)
    for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
      if (auto* s = run.State.GeneralSubsystem(i)) run.State.DllConnection.__NAV[i - 1] = s->NAuxVar();
}

void TSimSubsystem::StoreForceResults() {
  for (TSimForceOList* l : SimForceList)
    for (int32_t i = 0; i < l->Count(); ++i) (*l)[i]->StoreResults();
}

void TSimSubsystem::NumberCutCoordinates() {
  // the cut joints' coordinates follow the tree's and the auxiliary variables
  // (fSizeCount counts both), in joint order: numbered afresh on every call
  int32_t next = fSizeCount;
  bool moved = false;
  for (int32_t i = 0; i < SimJointList.Count(); ++i) {
    TSimJoint* J = SimJointList.GetItem(i);
    if (!J->sJointCut || J->sCoorIndex < 0) continue;
    moved = moved || J->sCoorIndex != next;
    J->sCoorIndex = next;
    next += J->fsNDOF;
  }
  // the model joints read their coordinates at the new places
  if (moved && fNumericEquations && !xss[0].empty() && !IntegrSet.pred_[0].empty())
    SetJointLocalCoords(xss[0].data(), IntegrSet.pred_[0].data(), xss[1].data(), IntegrSet.pred_[1].data(),
                        IntegrSet.accVec.empty() ? nullptr : IntegrSet.accVec.data());
}

}  // namespace qw
