#include "simulation/main_object.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/algorithms/joint_kinematics.h"
#include "model/contacts/contact.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/services.h"
#include "simulation/articulated_tree.h"
#include "simulation/body_loads.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/ext_library.h"
#include "simulation/joint_records.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/forces/external_forces.h"
#include "simulation/forces/law_context.h"
#include "simulation/output_values.h"
#include "simulation/own_states.h"
#include "simulation/run_identifier_control.h"
#include "simulation/run_initial_constraint.h"
#include "simulation/run_settings.h"
#include "simulation/run/run_data.h"
#include "simulation/run/tree_tables.h"
#include "simulation/run_state.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/service_table.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_element.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/services.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"

namespace qw {

using namespace v3;

static_assert(sizeof(TVector3) == sizeof(Coordin), "a body load is handed over as three doubles");

namespace {

constexpr int32_t kParkMethod = 5;
constexpr int32_t kElementByElementMethod = 9;

// the subsystem whose body ibody takes loads as AddForceToBody and AddMomentToBody would, or none
// where those calls would report the body as out of range
[[gnu::always_inline]] inline TSimGeneralSubsystem* LoadsTakenDirectly(TSimGeneralSubsystem* s, int32_t ibody) {
  return s && ibody >= 1 && ibody <= s->fBodyCount && ibody <= static_cast<int32_t>(s->bForce.size()) ? s : nullptr;
}

// AddForceToBody(ibody, isubs, F, 1) on its subsystem s
[[gnu::always_inline]] inline void AddGlobalForce(TSimGeneralSubsystem& s, int32_t ibody, int32_t isubs, const TVector3& F) {
  Vec3AddTo(s.bForce[static_cast<size_t>(ibody - 1)], isubs > 1 && s.OrientationPresented ? MulT(s.ssOrientation, F) : F);
}

// UserCalc event codes of the run-time object
constexpr int32_t kEventOpening = -10, kEventOpen = 1, kEventClosing = 150, kEventJacobian = 210;
constexpr double kJacobianStep = 1e-5;
constexpr double kCoordinateThreshold = 100.0, kVelocityThreshold = 10.0;

// subsystem i of the run as a general or a run-time one, looked up in place
// (the output of every step asks for them)
inline TSimGeneralSubsystem* GeneralAt(const TRunState& state, int32_t i) {
  const TCustomSimSubsystem* s = state.Subsystem(i);
  return s ? s->AsGeneral() : nullptr;
}
inline TSimSubsystem* SimAt(const TRunState& state, int32_t i) {
  const TCustomSimSubsystem* s = state.Subsystem(i);
  return s ? s->AsSim() : nullptr;
}

template <class F>
void ForEachSim(const TRunState& state, F f) {
  for (int32_t i = 1; i <= state.SubsystemCount(); ++i)
    if (TSimSubsystem* s = SimAt(state, i)) f(*s, i);
}

template <class F>
void ForEachForce(TSimSubsystem& s, F f) {
  for (TSimForceOList* list : s.SimForceList)
    for (int32_t i = 0; i < list->Count(); ++i) f((*list)[i]);
}

int32_t CountAt(const std::vector<int32_t>& counts, int32_t i) {
  return i >= 0 && i < static_cast<int32_t>(counts.size()) ? counts[static_cast<size_t>(i)] : 0;
}

// the full name of an element relative to a model, trimmed
std::string FullName(TQWCustomObject* model, TBasicElement* e) {
  std::string name = e ? e->GetName() : std::string();
  if (model && e) model->GetElementFullName(e, false, name);
  return Trim(name);
}

// the container a model opened by the run-time object is read into
std::unique_ptr<TQWMBSObject> NewModelContainer() {
  const auto& make = simulation::Services().NewModelContainer;
  std::unique_ptr<TQWMBSObject> model = make ? make() : nullptr;
  return model ? std::move(model) : std::make_unique<TQWMBSObject>(nullptr);
}

}  // namespace

namespace {
// the run-time objects that hold the model's run services (one per open object)
int32_t gServiceHolders = 0;
}  // namespace

TMainObject::TMainObject(TRunSettings& settings) : Settings(settings) {
  MainProfiler.AddSegment(kMainStepSegment);
  MainProfiler.AddSegment(kSingleStepSegment);
}

TMainObject::~TMainObject() = default;

// ---------------------------------------------------------------- properties

// the run-time object does not offer compliant cut joints: the switch of the
// control file leaves every cut joint a constraint
bool TMainObject::CanCompliant() const { return false; }

void TMainObject::SetGlobalCompliant(TRunData& run, bool value) {
  if (!CanCompliant()) return;
  fGlobalCompliant = value;
  // every cut joint of every subsystem acts as a stiff spring and damper, or as a constraint again
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i))
      for (int32_t k = 0; k < s->CutJointList.Count(); ++k)
        if (auto* C = CutJointOf(s->CutJointList[k])) C->Compliant = value;
}

int32_t TMainObject::CJointCount(const TRunData& run) const {
  int32_t n = 0;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) n += s->CutJointList.Count();
  return n;
}

int32_t TMainObject::ForceCount(const TRunData& run) const {
  int32_t n = 0;
  ForEachSim(run.State, [&n](TSimSubsystem& s, int32_t) { n += s.ForceCount(); });
  return n;
}

int32_t TMainObject::JointCount(const TRunData& run) const {
  int32_t n = 0;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TCustomSimSubsystem* s = run.State.Subsystem(i)) n += s->fJointCount;
  return n;
}

int32_t TMainObject::BodyCount(const TRunData& run) const {
  int32_t n = 0;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TCustomSimSubsystem* s = run.State.Subsystem(i)) n += s->fBodyCount;
  return n;
}

int32_t TMainObject::VarCount(const TRunData& run) const {
  int32_t n = 0;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) n += CountAt(run.Trees.SubsVarCounts, i);
  return n;
}

int32_t TMainObject::TotalSizeCount(const TRunData& run) const {
  int32_t n = 0;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) n += CountAt(run.Trees.SubsSizeCounts, i);
  return n;
}

double TMainObject::TotalMass(const TRunData& run) const {
  double m = 0.0;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) m += s->TotalMass();
  return m;
}

bool TMainObject::IntegratedVariableValue(const TRunData& run, const TQWVariable& Variable, double& Value) const {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i);
    if (!s) continue;
    for (int32_t k = 0; k < s->DiffVarList.Count(); ++k) {
      const auto* d = static_cast<const TSimDiff*>(s->DiffVarList[k]);
      if (d->Owner != &Variable) continue;
      Value = d->VarValue(run);
      return true;
    }
  }
  return false;
}

bool TMainObject::ParallelForcesOnly(const TRunData& run) const {
  return ParallelForcesSetting && (run.State.IntegrationMethod == kParkMethod || run.State.IntegrationMethod == 8);
}

bool TMainObject::DoParallelForce(const TRunData& run) const {
  return run.State.IntegrationMethod == kElementByElementMethod || ParallelForcesOnly(run);
}

// ---------------------------------------------------------------- opening

bool TMainObject::OpenObject(TRunData& run, TQWMBSObject* QWObject, const std::string& QwPathToTask, bool NeedReadLastCfg) {
  TRunEntry entry(run);
  // the elements made while the object opens belong to this object's run
  TMakingRunScope making(run);
  // 1.
  PParkOnly = false;
  ParallelForcesSetting = false;
  // the run reads its own copy of the program's settings
  TakeProgramSettings(Settings);
  // 2.
  if (!BaseBody) return false;
  BaseBody->SetElOwner(nullptr);
  const bool fromFolder = !QWObject && !NumericEquationsOnly;
  if (NumericEquationsOnly && !QWObject) {
    std::unique_ptr<TQWMBSObject> model = NewModelContainer();
    // a text that does not read opens nothing
    if (!model->ReadFromString(QwPathToTask)) {
      AppMessageDlg(GetResText(845), mtError, mbOK);
      return false;
    }
    QWObject = model.release();
    SimModelOwned = true;
  }
  // 3.
  try {
    if (!ReadObject(run, QWObject)) return false;
  } catch (const std::exception&) {
    // what was built goes; an owned model with it
    FreeObject(run);
    AppMessageDlg(GetResText(845), mtError, mbOK);
    return false;
  }
  // the model reaches the run through these while an object is open in any
  // run data (through the run each thread computes: each has its own run-time
  // object); the first open object installs them, so that an opening never
  // reassigns what the run of another thread calls
  if (!fHoldsServices) {
    fHoldsServices = true;
    const bool first = gServiceHolders++ == 0;
    auto& textServices = modeltext::Services();
    auto& modelServices = model::Services();
    if (first || !textServices.RunTimeModel)
      textServices.RunTimeModel = []() -> TQWCustomObject* { return MainObjectOfThread().SimModel; };
    if (first || !modelServices.CurrentModelTime) modelServices.CurrentModelTime = [] { return CurrentTime; };
    if (first || !modelServices.AccelerationsRequested)
      modelServices.AccelerationsRequested = [] { return RunOfThread().State.CommonDataBlock.APredVector != nullptr; };
    if (first || !modelServices.IntegratedVariableValue)
      modelServices.IntegratedVariableValue = [](const TQWVariable& v, double& value) {
        return MainObjectOfThread().IntegratedVariableValue(RunOfThread(), v, value);
      };
  }
  run.State.IsVorlane = IsVorlane = SimModel->isTrainSimpleVehicle;
  // 4. identifier values
  const int32_t n = static_cast<int32_t>(SimSubsystemList.size());
  PArr.assign(static_cast<size_t>(n), {});
  for (int32_t i = 1; i <= n; ++i) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i);
    if (!s || !s->Owner) continue;
    PArr[static_cast<size_t>(i - 1)].assign(static_cast<size_t>(s->Owner->FullIdentifiersCount()), 0.0);
    int32_t index = 0;
    GetIdentValues(s->Owner, index, i);
  }
  // 5.
  for (int32_t i = 1; i <= n; ++i) run.State.Subsystem(i)->Init(run);
  // the run-time kinds an element needs must be there, else nothing would act for it
  std::vector<std::string> unbuilt;
  ForEachSim(run.State, [&unbuilt](TSimSubsystem& s, int32_t) {
    unbuilt.insert(unbuilt.end(), s.UnbuiltElements.begin(), s.UnbuiltElements.end());
  });
  if (!unbuilt.empty()) {
    std::string list;
    for (const std::string& u : unbuilt) list += (list.empty() ? "simulation of " : ", ") + u;
    AppMessageDlg(FormatOneString(GetResText(110317), list), mtError, mbOK);
    return false;
  }
  // 6. the Simulink variables are in the first subsystem's auxiliary count already;
  // the external libraries that the model's folder names join them, each taken from
  // the path written there: one that cannot be used stops the opening
  if (fromFolder &&
      !OpenExtLibraries(run, (std::filesystem::path(ObjectsFolder) / CurrentObjectName).string(), SimModel))
    return false;
  // 8.
  TreesCount(run);
  SetDllConnection(run);
  BaseBody->SetElOwner(run.State.GeneralSubsystem(1) ? run.State.GeneralSubsystem(1)->Owner : nullptr);
  // 9.
  run.State.ObjectOpening = true;
  AllSubsCallDoUser(run, false, kEventOpening);
  run.State.ObjectOpening = false;
  // 10.
  GetMemForSolver(run);
  // 11.
  AllSubsCallDoParam(run);
  // 12. 13. the articulated-body tree of a library of the method of separate bodies
  if (TSimSubsystem* first = run.State.SubsystemAsSim(1);
      first && first->lGenerationMethod == 1 && !first->fNumericEquations)
    ArticulatedTree = std::make_unique<TArticulatedTree>(*first);
  // 14.
  AllSubsCallDoUser(run, false, kEventOpen);
  // 15.
  run.State.IntegrationMethod = kParkMethod;
  IntegrationSettings.Error = 1e-6;
  // a model read from its folder brings the run settings saved with it (end
  // time, output step, tolerance); a container without them keeps the present
  if (fromFolder) {
    if (SimModel->cTSimulation > 0) IntegrationSettings.EndTime = SimModel->cTSimulation;
    if (SimModel->cTInterval > 0) IntegrationSettings.OutputStep = SimModel->cTInterval;
    if (SimModel->cIntError > 0) IntegrationSettings.Error = SimModel->cIntError;
  }
  TakeProgramSettings(Settings);
  // 16. the start state beside the model, for runs started from outside
  if (!BatchMode && !NumericEquationsOnly && !ObjectsFolder.empty() && !CurrentObjectName.empty())
    CallService(simulation::Services().SaveInitialState, ObjectsFolder + "/" + CurrentObjectName, std::string("input.xv"));
  // 17. the model's initial state, when it fits the first subsystem
  if (TSimGeneralSubsystem* first = run.State.GeneralSubsystem(1)) {
    const auto& X = SimModel->XInitial;
    const auto& V = SimModel->VInitial;
    if (!X.empty() && static_cast<int32_t>(X.size()) == first->fVarCount && V.size() == X.size())
      for (int32_t i = 1; i <= first->fVarCount; ++i) {
        first->X(i) = X[static_cast<size_t>(i - 1)];
        first->V(i) = V[static_cast<size_t>(i - 1)];
      }
  }
  // 18.
  RefreshExpressions(run, false);
  SetRapidRefresh(run);
  // 19. the kinematics of the initial state
  {
    TLibraryStageScope kinematics(run, TLibraryStage::Kinematics);
    AllSubsCallDoParam(run);
    for (auto& tree : run.Trees.SimTreeList) TreeCallDoSimb(run, false, tree->ISubsTree);
  }
  // 20. the last files belong to the simulation main window, which this program does not create
  (void)NeedReadLastCfg;
  // the stages a forward pass of each tree has work in
  for (auto& tree : run.Trees.SimTreeList) tree->MakeForwardStages(run);
  // 21.
  ReadyForComputations = true;
  return true;
}

bool TMainObject::ReadObject(TRunData& run, TQWMBSObject* QWObject) {
  TMakingRunScope making(run);
  AutoRefresh = true;
  NeedRefresh = false;
  const bool given = QWObject != nullptr;
  if (given) {
    // an object still open is closed with its own ownership; the new model keeps the caller's
    const bool owned = SimModelOwned;
    if (SimModel || !SimSubsystemList.empty()) FreeObject(run);
    SimModel = QWObject;
    SimModelOwned = fModelOwned = owned;
  } else {
    if (SimModel || !SimSubsystemList.empty()) FreeObject(run);
    std::unique_ptr<TQWMBSObject> model = NewModelContainer();
    const std::string folder = (std::filesystem::path(ObjectsFolder) / CurrentObjectName).string();
    const auto& readFolder = simulation::Services().ReadModelFolder;
    if (!(readFolder ? readFolder(*model, folder) : model->ReadFromFile(folder))) return false;
    model->OnBodyListChanged(false, true);
    model->Refresh(true);
    model->Verify(model->GetName());
    if (!model->DataOK) {
      AppMessageDlg(GetResText(1398), mtError, mbOK);
      return false;
    }
    model->RemoveExternal();
    SimModel = model.release();
    SimModelOwned = fModelOwned = true;
  }
  // 4.
  if (SimModel->FObjectType == otRailVehicle) {
    AppMessageDlg(GetResText(10140), mtInformation, mbOK);
    return false;
  }
  // 5.
  if (!given && !SimModel->NoLinearExternalSubsystem()) {
    ShowErrorByCode(165, SimModel->GetName(), 1);
    return false;
  }
  // 6.
  SimModel->CalcTree(true);
  SimModel->ClearFictitious();
  CurrentObjectName = SimModel->GetName();
  // 7. the model, then every external subsystem model, depth first
  SimModel->SetSimLocalIndex(1);
  SimSubsystemList.push_back(std::make_unique<TSimSubsystem>(SimModel));
  std::function<void(TQWCustomObject*)> walk = [&](TQWCustomObject* model) {
    for (int32_t i = 0; i < model->SubsList.Count(); ++i) {
      auto* e = dynamic_cast<TSubsystem*>(model->SubsList[i]);
      if (!e || !e->SubsystemModel()) continue;
      if (e->GetSubsType() == ssMBSExternal)
        if (auto* m = dynamic_cast<TQWMBSObject*>(e->SubsystemModel())) {
          m->SetSimLocalIndex(static_cast<int32_t>(SimSubsystemList.size()) + 1);
          SimSubsystemList.push_back(std::make_unique<TSimSubsystem>(m));
        }
      walk(e->SubsystemModel());
    }
  };
  walk(SimModel);
  // 8.
  const int32_t n = static_cast<int32_t>(SimSubsystemList.size());
  run.State.SimSubsystems.clear();
  SubsIdenticalNumbers.assign(static_cast<size_t>(n), 0);
  for (int32_t i = 1; i <= n; ++i) {
    TCustomSimSubsystem* s = SimSubsystemList[static_cast<size_t>(i - 1)].get();
    run.State.SimSubsystems.push_back(s);
    s->fssindex = i;
    s->isubsParent = i;
  }
  // 9.
  GetGlobalMatrices();
  // 10.
  SubsIdenticalNumbers[0] = 1;
  bool result = run.State.SubsystemAsSim(1)->InitDLL(1);
  // 11. subsystems of one parent model share one library
  auto parentOf = [](TCustomSimSubsystem* s) {
    TSimGeneralSubsystem* g = s ? s->AsGeneral() : nullptr;
    auto* m = g ? dynamic_cast<TMBSSubsystem*>(g->Owner) : nullptr;
    return m ? LowerCase(m->ParentName) : std::string();
  };
  for (int32_t i = 2; i <= n; ++i) {
    TSimSubsystem* s = run.State.SubsystemAsSim(i);
    const std::string parent = parentOf(s);
    if (!s || parent.empty()) continue;
    int32_t earlier = 0;
    for (int32_t j = 2; j < i && earlier == 0; ++j)
      if (parentOf(run.State.Subsystem(j)) == parent) earlier = j;
    if (earlier != 0) {
      s->SetNumericEquations(run.State.GeneralSubsystem(earlier)->fNumericEquations);
      continue;
    }
    SubsIdenticalNumbers[static_cast<size_t>(i - 1)] = 1;
    int32_t count = 1;
    for (int32_t j = i + 1; j <= n; ++j)
      if (parentOf(run.State.Subsystem(j)) == parent) SubsIdenticalNumbers[static_cast<size_t>(j - 1)] = ++count;
    if (given) {
      s->SetNumericEquations(true);
    } else if (!s->InitDLL(count)) {
      result = false;
    }
    for (int32_t j = i + 1; j <= n; ++j)
      if (parentOf(run.State.Subsystem(j)) == parent) run.State.Subsystem(j)->ssAllProc = s->ssAllProc;
  }
  for (int32_t i = 1; i <= n; ++i)
    if (SubsIdenticalNumbers[static_cast<size_t>(i - 1)] == 0) SubsIdenticalNumbers[static_cast<size_t>(i - 1)] = 1;
  // 12.
  SIndx = SubsIdenticalNumbers;
  for (int32_t i = 1; i <= n; ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i); s && s->Owner) s->Owner->SetSimGlobalIndex(i);
  run.Trees.SubsSizeCounts.assign(static_cast<size_t>(n + 1), 0);
  run.Trees.SubsVarCounts.assign(static_cast<size_t>(n + 1), 0);
  // 13.
  for (int32_t i = 1; i <= n; ++i) {
    TSimSubsystem* s = run.State.SubsystemAsSim(i);
    if (s) s->CreateBodies();
    if (TSimGeneralSubsystem* g = run.State.GeneralSubsystem(i)) g->Refresh(run);
    if (s) s->ComputeBodyCoordinates();
  }
  return result;
}

void TMainObject::GetIdentValues(TQWMBSObject* QWObject, int32_t& Index, int32_t isubs) {
  if (!QWObject || isubs < 1 || isubs > static_cast<int32_t>(PArr.size())) return;
  std::vector<double>& values = PArr[static_cast<size_t>(isubs - 1)];
  for (int32_t i = 0; i < QWObject->IdentifierCount(); ++i) {
    TIdentifier* ident = QWObject->GetIdentifier(i);
    ++Index;
    if (!ident || Index > static_cast<int32_t>(values.size())) continue;
    double& slot = values[static_cast<size_t>(Index - 1)];
    slot = ident->GetValue();
    // a change of the identifier goes straight into the library's parameters
    ident->SimulArrayValue = &slot;
    fBoundIdentifiers.push_back(ident);
  }
  for (int32_t i = 0; i < QWObject->SubsList.Count(); ++i) {
    auto* e = dynamic_cast<TSubsystem*>(QWObject->SubsList[i]);
    if (e && e->GetSubsType() != ssMBSExternal)
      GetIdentValues(dynamic_cast<TQWMBSObject*>(e->SubsystemModel()), Index, isubs);
  }
}

void TMainObject::GetIdentifierValues(TRunData& run) {
  // bound again below: the list would otherwise grow at every push
  for (TIdentifier* ident : fBoundIdentifiers) ident->SimulArrayValue = nullptr;
  fBoundIdentifiers.clear();
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    int32_t index = 0;
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) GetIdentValues(s->Owner, index, i);
  }
}

void TMainObject::GetGlobalMatrices() {
  const size_t n = SimSubsystemList.size();
  bQuaternion.assign(n, {});
  eQuaternion.assign(n, {});
  mass.assign(n, {});
  rcenter.assign(n, {});
  tinertia.assign(n, {});
  for (size_t i = 0; i < n; ++i) {
    auto* s = dynamic_cast<TSimGeneralSubsystem*>(SimSubsystemList[i].get());
    if (!s) continue;
    const size_t bodies = static_cast<size_t>(std::max(s->fBodyCount, 0));
    const size_t quaternions = s->Owner ? static_cast<size_t>(std::max(s->Owner->FictTreeJointCount(), 0)) : 0;
    bQuaternion[i].assign(9 * quaternions, 0.0);
    eQuaternion[i].assign(3 * quaternions, 0.0);
    mass[i].assign(bodies, 0.0);
    rcenter[i].assign(3 * bodies, 0.0);
    tinertia[i].assign(9 * bodies, 0.0);
  }
  // the points of the model's bodies
  PointList.clear();
  OPointList.clear();
  if (SimModel)
    for (int32_t b = 0; b < SimModel->BodyList.Count(); ++b) {
      TBody* body = SimModel->BodyList[b];
      for (int32_t i = 0; i < body->Points.Count(); ++i) PointList.push_back(body->Points[i]);
      for (int32_t i = 0; i < body->OrientedPoints.Count(); ++i) OPointList.push_back(body->OrientedPoints[i]);
    }
}

void TMainObject::FreeGlobalMatrices(TRunData& run) {
  for (auto* v : {&bQuaternion, &eQuaternion, &mass, &rcenter, &tinertia}) v->clear();
  fForcePtrs.clear();
  fMomentPtrs.clear();
  fBQuatPtrs.clear();
  fEQuatPtrs.clear();
  fMassPtrs.clear();
  fRcPtrs.clear();
  fTinPtrs.clear();
  DllConnRec& connection = run.State.DllConnection;
  connection.bForce = connection.bMoment = connection.eQuaternion = connection.rcenter = nullptr;
  connection.bQuaternion = connection.mass = nullptr;
  connection.tinertia = nullptr;
  GlobalVarSize = 0;
  JMq = TSquareMatrix{};
  JMv = TSquareMatrix{};
  PointList.clear();
  OPointList.clear();
}

void TMainObject::PointConnectionArrays(TRunData& run) {
  const size_t n = SimSubsystemList.size();
  fForcePtrs.assign(n, nullptr);
  fMomentPtrs.assign(n, nullptr);
  fBQuatPtrs.assign(n, nullptr);
  fEQuatPtrs.assign(n, nullptr);
  fMassPtrs.assign(n, nullptr);
  fRcPtrs.assign(n, nullptr);
  fTinPtrs.assign(n, nullptr);
  fPArrPtrs.assign(n, nullptr);
  auto data = [](std::vector<double>& v) { return v.empty() ? nullptr : v.data(); };
  for (size_t i = 0; i < n; ++i) {
    // the body loads live in the subsystem: the library writes into its arrays
    if (auto* s = dynamic_cast<TSimGeneralSubsystem*>(SimSubsystemList[i].get())) {
      if (!s->bForce.empty()) fForcePtrs[i] = &s->bForce[0].x;
      if (!s->bMoment.empty()) fMomentPtrs[i] = &s->bMoment[0].x;
    }
    if (i < bQuaternion.size()) {
      fBQuatPtrs[i] = data(bQuaternion[i]);
      fEQuatPtrs[i] = data(eQuaternion[i]);
      fMassPtrs[i] = data(mass[i]);
      fRcPtrs[i] = data(rcenter[i]);
      fTinPtrs[i] = data(tinertia[i]);
    }
    if (i < PArr.size()) fPArrPtrs[i] = data(PArr[i]);
  }
  DllConnRec& connection = run.State.DllConnection;
  connection.bForce = reinterpret_cast<Coordin**>(fForcePtrs.data());
  connection.bMoment = reinterpret_cast<Coordin**>(fMomentPtrs.data());
  connection.bQuaternion = fBQuatPtrs.data();
  connection.eQuaternion = reinterpret_cast<Coordin**>(fEQuatPtrs.data());
  connection.mass = fMassPtrs.data();
  connection.rcenter = reinterpret_cast<Coordin**>(fRcPtrs.data());
  connection.tinertia = reinterpret_cast<Trans_Matr**>(fTinPtrs.data());
  connection.PArr = fPArrPtrs.data();
  // the table of service functions the task libraries call
  connection.GetVarsProcPtr = ServiceTablePtr();
  connection.SIndx = SIndx.empty() ? nullptr : SIndx.data();
  connection.__NAV = NAV.empty() ? nullptr : NAV.data();
  connection.NSubsys = static_cast<QWInteger>(n);
}

void TMainObject::SetDllConnection(TRunData& run) {
  PointConnectionArrays(run);
  // the user variables of the run control and the service-function table come with their parts (not built)
  run.State.DllConnection.UVarsPtr = nullptr;
  run.State.DllConnection.RwDllPar = nullptr;
  run.State.CommonDataBlock = CommonData{};
  run.State.DllConnection.CommonDataSource = &run.State.CommonDataBlock;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (run.State.Subsystem(i)->ssAllProc.DoInitVars) CallDoInitVars(run, i);
}

void TMainObject::TreesCount(TRunData& run) {
  run.Trees.SimTreeList = FormSubsystemTrees(run);
  CurrentTime = 0.0;
  ConstraintsPresent = false;
  for (auto& tree : run.Trees.SimTreeList) {
    tree->SetTime(run, 0.0);
    tree->GSize = 0;
    int32_t shift = 0;
    for (int32_t s : tree->ISubsTree) {
      TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s);
      if (!S) continue;
      S->SizeShift = shift;
      shift += S->fSizeCount;
      tree->GSize += S->fSizeCount;
    }
    if (tree->ANExtern + tree->ANIntern > 0) ConstraintsPresent = true;
  }
  NAV.assign(SimSubsystemList.size(), 0);
}

void TMainObject::GetMemForSolver(TRunData& run) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) s->SubsInitialAllocMem();
  for (auto& tree : run.Trees.SimTreeList) tree->NewSizes(run);
  ForEachSim(run.State, [&run](TSimSubsystem& s, int32_t) {
    ForEachForce(s, [&run](TSimAppliedForce* f) { f->Init(run); });
    for (int32_t i = 0; i < s.BearingList.Count(); ++i) s.BearingList[i]->Init(run);
  });
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) NAV[static_cast<size_t>(i - 1)] = s->NAuxVar();
  // the subsystems allocated their body loads anew
  PointConnectionArrays(run);
}

void TMainObject::ReInitData(TRunData& run) {
  TMakingRunScope making(run);
  for (auto& tree : run.Trees.SimTreeList) tree->TreeFreeMem();
  FreeGlobalMatrices(run);
  // the elements are made again: the per-coordinate lists name the old ones
  ForceforIndex.clear();
  ElementRefreshList.clear();
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) run.State.Subsystem(i)->Init(run);
  for (auto& tree : run.Trees.SimTreeList) tree->NewSizes(run);
  GetGlobalMatrices();
  SetDllConnection(run);
  ForEachSim(run.State, [&run](TSimSubsystem& s, int32_t) {
    ForEachForce(s, [&run](TSimAppliedForce* f) { f->Init(run); });
    s.RefreshExpressions(run, false);
  });
}

void TMainObject::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  NeedRefresh = false;
  try {
    if (!ForcesOnly && SimModel) {
      SimModel->Refresh(true);
      SimModel->CalcSSPosition();
    }
    for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
      run.State.Subsystem(i)->RefreshExpressions(run, ForcesOnly);
    // the reference configuration of close contacts is computed with the contacts (not built)
  } catch (const std::exception&) {
    AppMessageDlg(GetResText(460), mtError, mbOK);
  }
}

void TMainObject::SetRapidRefresh(TRunData& run) {
  ForEachSim(run.State, [](TSimSubsystem& s, int32_t) {
    ForEachForce(s, [](TSimAppliedForce* f) {
      if (f->Parent && f->CanRapidRefresh) f->SetRapidRefresh(true);
    });
  });
}

std::vector<TSimBasicElement*> TMainObject::GetRefreshElements(TRunData& run,
                                                              const std::vector<TIdentifier*>& IdentList,
                                                              bool AddToGlobalList, bool IncludeExpressions) {
  std::vector<TSimBasicElement*> found;
  auto take = [&](TSimBasicElement* e) {
    if (!e || !e->Parent || std::find(found.begin(), found.end(), e) != found.end()) return;
    for (TIdentifier* ident : IdentList) {
      if (!ident || !e->ElementDependsOnIdentifier(ident, IncludeExpressions)) continue;
      found.push_back(e);
      e->SetRapidRefresh(true);
      if (AddToGlobalList && std::find(ElementRefreshList.begin(), ElementRefreshList.end(), e) == ElementRefreshList.end())
        ElementRefreshList.push_back(e);
      return;
    }
  };
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i);
    if (!s) continue;
    for (TSimForceOList* list : s->SimForceList)
      if (list)
        for (int32_t k = 0; k < list->Count(); ++k) take((*list)[k]);
    for (int32_t b = 1; b < s->ArrayOfBody.Count(); ++b) take(s->ArrayOfBody.GetItem(b));
  }
  return found;
}

void TMainObject::SetDafaultRWSolver(TRunData& run) {
  run.State.IntegrationMethod = kParkMethod;
  IntegrationSettings.FixedStep = 0.004;
  IntegrationSettings.Error = 4e-6;
  // the force elements add their Jacobian blocks to the bodies
  IntegrationSettings.Jacobian = true;
  TakeProgramSettings(Settings);
}

void TMainObject::SetZeroCoordinates(TRunData& run) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) run.State.Subsystem(i)->SetZeroCoordinates();
}

void TMainObject::SetZeroVelocities(TRunData& run) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TCustomSimSubsystem* s = run.State.Subsystem(i);
    std::fill(s->xss[1].begin(), s->xss[1].end(), 0.0);
  }
}

void TMainObject::SetZeroSpeed(TRunData& run) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TCustomSimSubsystem* s = run.State.Subsystem(i);
    const size_t n =
        std::min(s->xss[1].size(), static_cast<size_t>(std::max(CountAt(run.Trees.SubsVarCounts, i), 0)));
    std::fill_n(s->xss[1].begin(), n, 0.0);
  }
  for (auto& tree : run.Trees.SimTreeList) tree->IntegrBegin = true;
}

void TMainObject::SetAllEnabled(TRunData& run, int32_t Mode, TQWCustomObject* QWObject) {
  if (QWObject == SimModel) QWObject = nullptr;
  ForEachSim(run.State, [&](TSimSubsystem& s, int32_t) {
    ForEachForce(s, [&](TSimAppliedForce* f) {
      if (QWObject && (!f->Parent || f->Parent->GetElOwner() != QWObject)) return;
      if (Mode == 0) f->SetEnabled(true);
      if (Mode == 1) f->SetStiff(true);
    });
  });
}

void TMainObject::SetUnEnabledFrc(TRunData& run, const std::string& Name, int32_t Mode, TQWCustomObject* QWObject) {
  if (QWObject == SimModel) QWObject = nullptr;
  TQWCustomObject* relative = QWObject ? QWObject : SimModel;
  const std::string wanted = LowerCase(Trim(Name));
  ForEachSim(run.State, [&](TSimSubsystem& s, int32_t) {
    ForEachForce(s, [&](TSimAppliedForce* f) {
      if (!f->Parent) return;
      if (QWObject && f->Parent->GetElOwner() != QWObject) return;
      if (LowerCase(FullName(relative, f->Parent)) != wanted) return;
      if (Mode == 0) f->SetEnabled(false);
      if (Mode == 1) f->SetStiff(false);
    });
  });
}

bool TMainObject::CanSteady(const TRunData& run) const {
  for (auto& tree : run.Trees.SimTreeList)
    if (tree->QuaternPresented(run)) return false;
  return true;
}

TSimSubsystem* TMainObject::GetSubsByParent(const TRunData& run, TQWCustomObject* p) const {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimSubsystem* s = run.State.SubsystemAsSim(i); s && s->Owner == p) return s;
  return nullptr;
}

TSimCustomBody* TMainObject::GetBody(const TRunData& run, int32_t index) const {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i);
    if (!s) continue;
    if (index >= 1 && index <= s->fBodyCount) return s->ArrayOfBody.GetItem(index);
    index -= s->fBodyCount;
  }
  return nullptr;
}

TSimJoint* TMainObject::GetJoint(const TRunData& run, int32_t index) const {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TCustomSimSubsystem* s = run.State.Subsystem(i);
    if (index >= 1 && index <= s->SimJointList.Count()) return s->SimJointList.GetItem(index - 1);
    index -= s->SimJointList.Count();
  }
  return nullptr;
}

std::vector<TSimAppliedForce*> TMainObject::ForceListForBody(const TRunData& run, TBody* Body) const {
  std::vector<TSimAppliedForce*> list;
  ForEachSim(run.State, [&](TSimSubsystem& s, int32_t) { s.AddForceList(list, Body); });
  return list;
}

// ---------------------------------------------------------------- closing

void TMainObject::FreeObject(TRunData& run) {
  TRunEntry entry(run);
  const bool open = SimModel != nullptr;
  run.State.ReactionsComputed = false;
  // 2.
  PointList.clear();
  OPointList.clear();
  ElementRefreshList.clear();
  // the controls bind identifiers and elements of the object that goes
  IdentControlList.clear();
  fIdentControlsStarted = false;
  ForceforIndex.clear();
  UpperCoordArray.clear();
  LowerCoordArray.clear();
  // 3.
  ReadyForComputations = false;
  // 4.
  if (open && run.State.SubsystemCount() > 0) AllSubsCallDoUser(run, false, kEventClosing);
  CloseExtLibraries(run);
  // the user vectors are those the task libraries of this object declared: the
  // next object's libraries declare theirs from number 1 again
  UserVectors().clear();
  // 5. the animation, graph and histogram windows close with their parts (not built)
  // 6.
  run.Trees.SimTreeList.clear();
  // 7.
  if (!SimSubsystemList.empty()) {
    // the identifiers stop writing into the arrays that go now
    for (TIdentifier* ident : fBoundIdentifiers) ident->SimulArrayValue = nullptr;
    fBoundIdentifiers.clear();
    PArr.clear();
    fPArrPtrs.clear();
    FreeGlobalMatrices(run);
    SIndx.clear();
    run.Trees.SubsSizeCounts.clear();
    run.Trees.SubsVarCounts.clear();
    run.State.CommonDataBlock = CommonData{};
    run.State.DllConnection = DllConnRec{};
    ConstraintsPresent = false;
  }
  ArticulatedTree.reset();
  // 8. last first: the table never names a subsystem that has gone
  for (size_t k = SimSubsystemList.size(); k-- > 0;) {
    if (k < run.State.SimSubsystems.size()) run.State.SimSubsystems[k] = nullptr;
    SimSubsystemList[k].reset();
  }
  SimSubsystemList.clear();
  run.State.SimSubsystems.clear();
  SubsIdenticalNumbers.clear();
  // 9.
  if (open) {
    SimModel->SetNilRapidIdent();
    if (fModelOwned) delete SimModel;
  }
  // the last open object takes the model's run services with it
  if (fHoldsServices) {
    fHoldsServices = false;
    if (--gServiceHolders == 0) {
      modeltext::Services().RunTimeModel = nullptr;
      model::Services().CurrentModelTime = nullptr;
      model::Services().AccelerationsRequested = nullptr;
      model::Services().IntegratedVariableValue = nullptr;
    }
  }
  // the run settings ("jacobian" among them) are the user's and outlive the object
  SimModelOwned = fModelOwned = true;
  SimModel = nullptr;
  // 10.
  if (BaseBody) BaseBody->SetElOwner(nullptr);
  ScalarForceList.clear();
  NAV.clear();
  InitialConstraints.clear();
}

// ---------------------------------------------------------------- a run

void TMainObject::SimulationStarts(TRunData& run, bool Start) {
  // 1.
  if (Start) {
    SymbolicPresented = false;
    for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
      if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) {
        s->SetNumericEquations(s->fNumericEquations);
        if (!s->fNumericEquations) SymbolicPresented = true;
      }
    for (auto& c : IdentControlList)
      if (c) c->RunStarts(run);
    fIdentControlsStarted = true;
  } else if (fIdentControlsStarted) {
    // only values kept at a start go back: an end without a start leaves the identifiers as they are
    fIdentControlsStarted = false;
    for (auto& c : IdentControlList)
      if (c) c->RunEnds(*this);
  }
  // 2. 3. the element-by-element parallel model is not built
  // 4.
  KeepDecomposition = false;
  DecompositionCount = 0;
  // 5.
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) s->SimulationStarts(run, Start);
  // the external libraries start with the run and stop at its end
  if (Start)
    ExtLibraryList().StartIntegration(run);
  else
    ExtLibraryList().StopIntegration();
  // 6.
  for (auto& tree : run.Trees.SimTreeList) {
    tree->AlphaCount = 0;
    tree->ReInit(run);
  }
  if (Start && !run.Trees.SimTreeList.empty()) ComputeCloseContact(run, 1, true);
  // 7.
  if (!Start) {
    // the run's result histories start again
    for (auto& link : SimElementLinks)
      for (auto& history : link.second->Results) history.clear();
    ForEachSim(run.State, [](TSimSubsystem& s, int32_t) {
      for (int32_t k = 0; k < s.SimJointList.Count(); ++k)
        for (auto& history : s.SimJointList.GetItem(k)->Results) history.clear();
    });
    TimeArray.clear();
    return;
  }
  // 8.
  JMRadius = 0.0;
  if (GlobalVarSize == 0 && UseExactJM) {
    GlobalVarSize = TotalSizeCount(run);
    JMq.Resize(GlobalVarSize);
    JMv.Resize(GlobalVarSize);
  }
}

void TMainObject::ComputeCloseContact(TRunData& run, int32_t /*itree*/, bool Recalc) {
  // 1. the coordinates aside, zero coordinates in their place
  std::vector<std::vector<double>> saved(static_cast<size_t>(run.State.SubsystemCount()));
  ForEachSim(run.State, [&saved](TSimSubsystem& s, int32_t i) {
    const size_t n = std::min(static_cast<size_t>(std::max(s.VarCount(), 0)), s.xss[0].size());
    saved[static_cast<size_t>(i - 1)].assign(s.xss[0].begin(), s.xss[0].begin() + static_cast<std::ptrdiff_t>(n));
    const size_t m = static_cast<size_t>(std::max(s.SizeCount(), 0));
    std::fill_n(s.xss[0].begin(), std::min(m, s.xss[0].size()), 0.0);
    std::fill_n(s.IntegrSet.pred_[0].begin(), std::min(m, s.IntegrSet.pred_[0].size()), 0.0);
  });
  // 2. the kinematics at zero coordinates
  const bool predicted = run.State.UsePredictedState;
  run.State.UsePredictedState = false;
  for (auto& tree : run.Trees.SimTreeList) TreeKinematics(run, false, tree->ISubsTree);
  // 3. those places are the initial ones
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i);
    if (!s) continue;
    s->Refresh(run);
    for (int32_t j = 1; j < s->ArrayOfBody.Count(); ++j) {
      TSimCustomBody* b = s->ArrayOfBody.GetItem(j);
      if (!b) continue;
      b->Ri0Body0 = b->Ri0Body();
      b->Ai0Body0 = b->Ai0Body();
    }
    TSimSubsystem* sim = s->AsSim();
    if (sim && Recalc)
      for (TSimForceOList* list : {&sim->SpringList, &sim->LinearFrcList})
        for (int32_t k = 0; k < list->Count(); ++k) (*list)[k]->ComputeAutoDetection(run);
  }
  // 5. the coordinates back, and their kinematics
  ForEachSim(run.State, [&saved](TSimSubsystem& s, int32_t i) {
    const std::vector<double>& v = saved[static_cast<size_t>(i - 1)];
    std::copy(v.begin(), v.end(), s.xss[0].begin());
  });
  RefreshPosition(run, false);
  run.State.UsePredictedState = false;
  for (auto& tree : run.Trees.SimTreeList) TreeKinematics(run, false, tree->ISubsTree);
  run.State.UsePredictedState = predicted;
}

bool TMainObject::CloseContactPresented(const TRunData& run) const {
  bool found = false;
  ForEachSim(run.State, [&found](TSimSubsystem& s, int32_t) {
    for (int32_t i = 0; i < s.PointsPlaneList.Count() && !found; ++i)
      if (auto* c = dynamic_cast<TSimContPlanePoint*>(s.PointsPlaneList[i]))
        found = c->Owner && c->Owner->CloseContact();
    for (TSimForceOList* list : {&s.SpringList, &s.LinearFrcList})
      for (int32_t i = 0; i < list->Count() && !found; ++i)
        if (auto* p = dynamic_cast<TBiLinkElement*>((*list)[i]->Parent)) found = p->fAutoDetection;
  });
  return found;
}

void TMainObject::ComputeJointCoordinates(TRunData& run, bool CorrectAngles) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i))
      for (int32_t k = 0; k < s->SimJointList.Count(); ++k)
        if (TSimJoint* J = s->SimJointList.GetItem(k)) qw::ComputeJointCoordinates(run, *J, CorrectAngles, 6);
}

namespace {
template <class F>
void ForEachCutJoint(const TRunState& state, F f) {
  for (int32_t i = 1; i <= state.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = state.GeneralSubsystem(i))
      for (int32_t k = 0; k < s->CutJointList.Count(); ++k)
        if (auto* C = CutJointOf(s->CutJointList[k])) f(*C);
}
}  // namespace

void TMainObject::ConstraintCalculationStart(TRunData& run) {
  ForEachCutJoint(run.State, [&run](TSimCutJoint& C) {
    if (C.fOnCalculationStart) C.fOnCalculationStart(run);
  });
}

void TMainObject::ConstraintCalculationEnd(TRunData& run, bool Success) {
  ForEachCutJoint(run.State, [Success](TSimCutJoint& C) {
    if (C.fOnCalculationEnd) C.fOnCalculationEnd(Success);
  });
}

void TMainObject::SetInitialConstraints() {
  for (auto& c : InitialConstraints)
    if (c) c->SetValue();
}

void TMainObject::SetInitialCompliantForces(TRunData& run) {
  ForEachCutJoint(run.State, [](TSimCutJoint& C) {
    C.Force0 = C.Force;
    C.Moment0 = C.Moments[1];
    C.FirstComputation = true;
  });
}

void TMainObject::IdentControlsStepStart() {
  // the element-by-element method's system matrix is not built
  for (auto& c : IdentControlList)
    if (c) c->StepStarts(*this, CurrentTime);
}

void TMainObject::StepEnd(TRunData& run) {
  ComputeAccelerations(run);
  const TRunState& state = run.State;
  for (int32_t i = 1; i <= state.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = GeneralAt(state, i)) s->StepEnd(run);
}

void TMainObject::ComputeAccelerations(TRunData& run) {
  for (auto& tree : run.Trees.SimTreeList) tree->ComputeAccelerations(run);
}

void TMainObject::ArticulatedBodyAccelerations(TRunData& run) {
  TSimSubsystem* first = run.State.SubsystemAsSim(1);
  if (!ArticulatedTree || !first) return;
  // the bodies at the accepted state
  for (int32_t b = 1; b < first->ArrayOfBody.Count(); ++b)
    if (TSimCustomBody* body = first->ArrayOfBody.GetItem(b); body && body->AsRigidBody())
      body->AsRigidBody()->SetKinematicsPresented(false);
  ArticulatedTree->BodyAccelerations(run, first->IntegrSet.dx[2]);
}

void TMainObject::ReleaseAccelerations(TRunData& run) {
  const TSimSubsystem* first = SimAt(run.State, 1);
  if (first && first->lGenerationMethod == 1) return;
  ForEachSim(run.State, [](TSimSubsystem& s, int32_t) {
    if (s.fNumericEquations) return;
    for (int32_t b = 1; b < s.ArrayOfBody.Count(); ++b)
      if (TSimCustomBody* body = s.ArrayOfBody.GetItem(b); body && body->AsRigidBody())
        body->AsRigidBody()->ReleaseAccelerations();
  });
}

void TMainObject::ComputeResults(TRunData& run) {
  TimeArray.push_back(static_cast<float>(CurrentTime));
  const TRunState& state = run.State;
  for (int32_t i = 1; i <= state.SubsystemCount(); ++i) state.Subsystem(i)->ComputeResults();
}

void TMainObject::AnimStepEnd(TRunData& run) {
  const TRunState& state = run.State;
  for (int32_t i = 1; i <= state.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = GeneralAt(state, i)) s->AnimStepEnd();
}

void TMainObject::RefreshPosition(TRunData& run, bool RecalcKinematics) {
  RefreshPositions(run);
  if (!RecalcKinematics) return;
  AllSubsCallDoParam(run);
  for (auto& tree : run.Trees.SimTreeList) TreeKinematics(run, run.State.UsePredictedState, tree->ISubsTree);
}

void TMainObject::RefreshPositions(TRunData& run) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i)) s->Refresh(run);
}

void TMainObject::StoreCoordinates(TRunData& run) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) run.State.Subsystem(i)->StoreCoordinates();
}

void TMainObject::ReStoreCoordinates(TRunData& run) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) run.State.Subsystem(i)->ReStoreCoordinates();
}

void TMainObject::StoreForceResults(TRunData& run) {
  ForEachSim(run.State, [](TSimSubsystem& s, int32_t) { s.StoreForceResults(); });
}

void TMainObject::ReStoreForceResults(int32_t Index) {
  if (Index == -1 || Index < 1 || Index > static_cast<int32_t>(ForceforIndex.size())) return;
  for (TSimAppliedForce* f : ForceforIndex[static_cast<size_t>(Index - 1)]) f->ReStoreResults();
}

void TMainObject::StorePostionsInArray(const TRunData& run, double* A) const {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TCustomSimSubsystem* s = run.State.Subsystem(i);
    const size_t n =
        std::min(s->xss[0].size(), static_cast<size_t>(std::max(CountAt(run.Trees.SubsVarCounts, i), 0)));
    A = std::copy_n(s->xss[0].begin(), n, A);
  }
}

void TMainObject::GetPostionsFromArray(TRunData& run, const double* A) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TCustomSimSubsystem* s = run.State.Subsystem(i);
    const size_t n =
        std::min(s->xss[0].size(), static_cast<size_t>(std::max(CountAt(run.Trees.SubsVarCounts, i), 0)));
    std::copy_n(A, n, s->xss[0].begin());
    A += n;
  }
}

void TMainObject::GetForcesForIndex(TRunData& run) {
  if (!ForceforIndex.empty()) return;
  ForceforIndex.assign(static_cast<size_t>(std::max(VarCount(run), 0)), {});
  ForEachSim(run.State, [this, &run](TSimSubsystem& s, int32_t) { s.GetForcesForIndex(run, ForceforIndex); });
  GetUpAndDownCoordArrays(run);
}

void TMainObject::GetUpAndDownCoordArrays(TRunData& run) {
  const int32_t n = TotalSizeCount(run);
  UpperCoordArray.resize(static_cast<size_t>(std::max(n, 0)));
  LowerCoordArray.resize(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) UpperCoordArray[static_cast<size_t>(i)] = LowerCoordArray[static_cast<size_t>(i)] = i + 1;
  // the band of coordinates coupled to each coordinate through force elements
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(ForceforIndex.size()); ++i)
    for (TSimAppliedForce* f : ForceforIndex[static_cast<size_t>(i)]) {
      int32_t& up = UpperCoordArray[static_cast<size_t>(i)];
      int32_t& low = LowerCoordArray[static_cast<size_t>(i)];
      up = std::min(up, f->UpperCoordinate(run));
      low = std::max(low, f->LowerCoordinate(run));
    }
}

bool TMainObject::SSForceCoordinatePresented(int32_t isubs, int32_t coordindex) const {
  // no table of forces by coordinate (no object opened here): every subsystem starts again
  if (ForceforIndex.empty()) return true;
  if (coordindex < 1 || coordindex > static_cast<int32_t>(ForceforIndex.size())) return false;
  for (TSimAppliedForce* f : ForceforIndex[static_cast<size_t>(coordindex - 1)])
    if (f->isubs1 == isubs || f->isubs2 == isubs) return true;
  return false;
}

void TMainObject::AllForcesStiff(TRunData& run, bool Value) {
  // cut gearings have no run-time kind yet; external joint forces keep their own flag
  ForEachSim(run.State, [Value](TSimSubsystem& s, int32_t) {
    ForEachForce(s, [Value](TSimAppliedForce* f) {
      if (!dynamic_cast<TSimExternalJointFrc*>(f)) f->SetStiff(Value);
    });
  });
}

double TMainObject::StepSize(const TRunData& run) const {
  const int32_t method = run.State.IntegrationMethod;
  if (method == 5 || method == 6 || method == 8 || method == 9) return Settings.Integration.FixedStep;
  // Runge-Kutta takes the fixed step
  if (method == 2) return Settings.Integration.FixedStep;
  // a tree's step of order k is H[k], which h_ holds from H[-1] on: BDF and ABM step at their order
  double step = 1e6;
  for (const auto& tree : run.Trees.SimTreeList) {
    if (!tree) continue;
    const int32_t at = std::clamp(tree->fMethod + 1, 0, static_cast<int32_t>(tree->h_.size()) - 1);
    step = std::min(step, tree->h_[static_cast<size_t>(at)]);
  }
  return step;
}

double TMainObject::KineticEnergy(const TRunData& run) const {
  double e = 0.0;
  ForEachSim(run.State, [&e](TSimSubsystem& s, int32_t) { e += s.KineticEnergy(); });
  return e;
}

// ---------------------------------------------------------------- forces and reactions for output

namespace {

// from the world to the centre of mass of a body
TVector3 BodyCentre(TSimCustomBody* body) {
  return Add(body->Ri0Body(), body->rcPresented ? MulT(body->Ai0Body(), body->rc) : TVector3{});
}

// the reaction of joint J of subsystem S on its child from the child's loads F and M at its centre
// of mass; centre: that centre where the caller has it already (null: found here)
void JointReactionAt(TSimSubsystem* S, TSimJoint* J, TSimCustomBody* child, const TVector3* centre, const TVector3& F,
                     const TVector3& M) {
  // the joint point: fictitious, rod and mate joints act at the point of end 1
  TVector3 p = J->FJointPoint;
  if (J->sJointType == jkFict || J->sJointType == jkRod || J->sJointType == jkMate) {
    J->fJoint->GetLocalAttachmentPoint(1, p);
  }
  TVector3 point;
  TSimCustomBody* parent = S->ArrayOfBody.GetItem(J->jBody1);
  if (!parent || J->jBody1 == 0) {
    point = Add(S->ssPosition, Mul(S->ssOrientation, p));
  } else {
    int32_t index = 0;
    parent->GetBodyPoint(p, point, index, false);
  }
  // from the centre of mass of the child to the joint point
  const TVector3 moment = Sub(M, Cross(Sub(point, centre ? *centre : BodyCentre(child)), F));
  J->jForce = Scaled(F, -1.0);
  J->jMoment = Scaled(moment, -1.0);
}

}  // namespace

void TMainObject::ComputeJointReaction(TSimSubsystem* S, TSimJoint* J, TSimCustomBody* child, const TVector3& F,
                                       const TVector3& M) {
  if (!J || !J->fJoint || !child) return;
  JointReactionAt(S, J, child, nullptr, F, M);
}

void TMainObject::ComputeAllForces(TRunData& run) {
  if (!Settings.Integration.AccAndReaction || run.State.IntegrationMethod == kElementByElementMethod) return;
  // 1.
  RefreshPositions(run);
  // 2. the bodies' accelerations of the articulated-body tree
  if (ArticulatedTree) {
    const bool predicted = run.State.UsePredictedState;
    run.State.UsePredictedState = false;
    ArticulatedBodyAccelerations(run);
    run.State.UsePredictedState = predicted;
  }
  // 3. joint loads: the joints' own force laws (numeric subsystems compute them as generalized forces)
  // The loads go to the bodies as AddForceToBody (global axes) and AddMomentToBody (body axes) put
  // them; a body of a subsystem already looked up here takes them without the call's lookups,
  // anything else (a body out of range) goes through the calls, on this run.
  ForEachSim(run.State, [this, &run](TSimSubsystem& s, int32_t) {
    const TRunState& state = run.State;
    // the joints of a subsystem mostly share their subsystems: the last lookup of each end is kept
    int32_t last1 = -1, last2 = -1;
    TSimGeneralSubsystem *g1 = nullptr, *g2 = nullptr;
    for (int32_t k = 0; k < s.SimJointList.Count(); ++k) {
      TSimJoint* J = s.SimJointList.GetItem(k);
      TJoint* E = J->fJoint;
      if (!E || J->sJointCut) continue;
      const int32_t i1 = J->jSubs1 > 0 ? J->jSubs1 : s.fssindex, i2 = J->jSubs2 > 0 ? J->jSubs2 : s.fssindex;
      if (i1 != last1) last1 = i1, g1 = state.GeneralSubsystem(i1);
      if (i2 != last2) last2 = i2, g2 = state.GeneralSubsystem(i2);
      TSimGeneralSubsystem* s1 = g1;
      TSimGeneralSubsystem* s2 = g2;
      TSimCustomBody* b1 = s1 ? s1->ArrayOfBody.GetItem(J->jBody1) : nullptr;
      TSimCustomBody* b2 = s2 ? s2->ArrayOfBody.GetItem(J->jBody2) : nullptr;
      if (!b1) continue;
      const TMatrix3& A1 = b1->Ai0Body();
      // the laws' force and their moment about body 1's origin (the sliding
      // laws' lever arms are in it already), both in body 1's axes
      ComputeJointForces(*J);
      const TVector3& F = J->jointForce;
      const TVector3& M = J->jointMoment;
      const TVector3 Fg = MulT(A1, F);
      if (J->jBody1 > 0) {
        if (TSimGeneralSubsystem* t = J->jSubs1 > 0 ? LoadsTakenDirectly(s1, J->jBody1) : nullptr) {
          AddGlobalForce(*t, J->jBody1, J->jSubs1, Fg);
          Vec3AddTo(t->bMoment[static_cast<size_t>(J->jBody1 - 1)], M);
        } else {
          AddForceToBody(run, J->jBody1, J->jSubs1, Fg, 1);
          AddMomentToBody(run, J->jBody1, J->jSubs1, M, 0);
        }
      }
      if (J->jBody2 > 0 && b2) {
        const TVector3 Mg = Add(MulT(A1, M), Cross(Sub(b1->Ri0Body(), b2->Ri0Body()), Fg));
        if (TSimGeneralSubsystem* t = J->jSubs2 > 0 ? LoadsTakenDirectly(s2, J->jBody2) : nullptr) {
          AddGlobalForce(*t, J->jBody2, J->jSubs2, Scaled(Fg, -1.0));
          Vec3AddTo(t->bMoment[static_cast<size_t>(J->jBody2 - 1)], Scaled(Mul(b2->Ai0Body(), Mg), -1.0));
        } else {
          AddForceToBody(run, J->jBody2, J->jSubs2, Scaled(Fg, -1.0), 1);
          AddMomentToBody(run, J->jBody2, J->jSubs2, Scaled(Mul(b2->Ai0Body(), Mg), -1.0), 0);
        }
      }
    }
  });
  // 4. the cut joints' moments at the centres of mass
  ForEachSim(run.State, [](TSimSubsystem& s, int32_t) { ComputeCutJointCenterMoments(s); });
  // 5. applied loads of every body
  ForEachSim(run.State, [](TSimSubsystem& s, int32_t) {
    for (int32_t j = 1; j <= s.fBodyCount; ++j) {
      TSimCustomBody* b = s.ArrayOfBody.GetItem(j);
      if (!b || static_cast<size_t>(j) > s.bForce.size()) continue;
      b->AForce = s.bForce[static_cast<size_t>(j - 1)];
      b->AMoment = s.bMoment[static_cast<size_t>(j - 1)];
      if (s.NonInertFrame) {
        // the inertia loads of the moving frame come with that frame (not built)
      }
      if (!s.fNumericEquations) {
        CallDoFrc(b->AForce, b->AMoment, s.xss[0].data(), s.xss[1].data(), j, s.fssindex);
        if (s.OrientationPresented) b->AForce = Mul(s.ssOrientation, b->AForce);
      }
    }
  });
  // 6. inertia and reaction loads, tree by tree, children before parents
  for (auto& tree : run.Trees.SimTreeList)
    for (int32_t isubs : tree->ISubsTree) {
      TSimSubsystem* S = run.State.SubsystemAsSim(isubs);
      if (!S) continue;
      for (int32_t j = 1; j <= S->fBodyCount; ++j) {
        TSimCustomBody* item = S->ArrayOfBody.GetItem(j);
        TSimRigidBody* b = item ? item->AsRigidBody() : nullptr;
        if (!b) continue;
        const TMatrix3& A = b->Ai0Body();
        // 6.1 accelerations of the body origin, angular ones in body axes
        // (the bodies hold both in global axes whatever the method)
        TVector3 a = b->Wi0Body();
        const TVector3 eb = Mul(A, b->Ei0Body());
        const TVector3 wb = Mul(A, b->Omi0Body());
        // 6.2 the centre of mass
        if (b->rcPresented) {
          a = Add(a, MulT(A, Add(Cross(eb, b->rc), Cross(wb, Cross(wb, b->rc)))));
          b->AMoment = Sub(b->AMoment, Cross(b->rc, Mul(A, b->AForce)));
        }
        // 6.3
        b->IForce = Scaled(a, -b->FMass);
        b->IMoment = Add(Mul(b->FInertiaTensor, eb), Cross(wb, Mul(b->FInertiaTensor, wb)));
        // 6.4 added mass
        if (b->hAddedMassPresented) {
          const TVector3 ab = Mul(A, a);
          b->IForce = Sub(b->IForce, MulT(A, Add(Mul(b->AM11, ab), Mul(b->AM12, eb))));
          b->IMoment = Add(b->IMoment, Add(MulT(b->AM12, ab), Mul(b->AM22, eb)));
        }
        // 6.5
        b->IMoment = Scaled(b->IMoment, -1.0);
        b->RForce = Scaled(Add(b->AForce, b->IForce), -1.0);
        b->RMoment = Scaled(MulT(A, Add(b->AMoment, b->IMoment)), -1.0);
      }
      // 6.6 the cut joints' reactions
      AddCutJointReactions(run, isubs,
                           [this, S](TSimJoint* J, TSimCustomBody* c, const TVector3& F, const TVector3& M) {
                             ComputeJointReaction(S, J, c, F, M);
                           });
      // 6.7 tree joints, leaf first
      for (int32_t k = 1; k <= S->fBodyCount && k < static_cast<int32_t>(S->BodySequence.size()); ++k) {
        TSimJoint* J = S->SimJointList.GetItem(S->BodySequence[static_cast<size_t>(k)] - 1);
        if (!J) continue;
        TSimCustomBody* c = S->ArrayOfBody.GetItem(J->jBody2);
        TSimCustomBody* p = S->ArrayOfBody.GetItem(J->jBody1);
        if (!c) continue;
        // the child's centre of mass, kept for its joint's reaction
        std::optional<TVector3> centre;
        if (p && J->jBody1 != 0) {
          centre = BodyCentre(c);
          p->RForce = Add(p->RForce, c->RForce);
          p->RMoment = Add(p->RMoment, Add(Cross(Sub(*centre, BodyCentre(p)), c->RForce), c->RMoment));
        }
        if (tree->fMethod > 0 && J->fJoint)
          JointReactionAt(S, J, c, centre ? &*centre : nullptr, c->RForce, c->RMoment);
      }
    }
  // the joints' reactions are there for the outputs
  run.State.ReactionsComputed = true;
}

// ---------------------------------------------------------------- Jacobians

void TMainObject::JacobianRightHandSide(TRunData& run, std::vector<std::vector<double>>& out) {
  out.assign(static_cast<size_t>(run.State.SubsystemCount()), {});
  if (run.Trees.SimTreeList.empty()) return;
  TTreeInfo& tree = *run.Trees.SimTreeList.front();
  run.State.UsePredictedState = true;
  tree.ClearForceArray(run);
  const bool jacobianBlocks = run.Settings.Integration.Jacobian;
  run.Settings.Integration.Jacobian = false;
  for (int32_t pass = 1; pass <= 2; ++pass) {
    // the first pass asks the step procedures for the kinematics
    std::optional<TLibraryStageScope> kinematics;
    if (pass == 1) kinematics.emplace(run, TLibraryStage::Kinematics);
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs))
        std::fill(S->IntegrSet.accVec.begin(), S->IntegrSet.accVec.end(), 0.0);
    // the forces of the tree once (not once per subsystem, which would add them again),
    // then the rates of the own states of laws and variables; the Simulink parts are not built
    if (pass == 2) {
      tree.TreeComputeForces(run, 1, -1);
      for (int32_t isubs : tree.ISubsTree)
        if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs))
          WriteOwnStateRates(run, *S, S->ssBVect[1].data(), S->ssBVect[1].size());
    }
    for (int32_t isubs : tree.ISubsTree) {
      TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs);
      if (!S) continue;
      void* params = isubs <= static_cast<int32_t>(fPArrPtrs.size()) ? fPArrPtrs[static_cast<size_t>(isubs - 1)] : nullptr;
      CallDoParam(isubs, params, CurrentTime);
      if (pass == 1)
        if (TSimSubsystem* sim = S->AsSim()) sim->ComputeFirst(run);
      int32_t copy = isubs;
      double* x = S->IntegrSet.pred_[0].empty() ? S->xss[0].data() : S->IntegrSet.pred_[0].data();
      double* v = S->IntegrSet.pred_[1].empty() ? S->xss[1].data() : S->IntegrSet.pred_[1].data();
      if (pass == 2 && S->fNumericEquations) {
        // the numeric equation procedure forms its forces through the forces request
        TLibraryStageScope forces(run, TLibraryStage::Forces);
        CallDoSimb(run, x, v, copy, run.State.Alpha, run.State.Alpha2);
      } else {
        CallDoSimb(run, x, v, copy, run.State.Alpha, run.State.Alpha2);
      }
    }
    if (pass == 1)
      for (int32_t isubs : tree.ISubsTree)
        if (auto* S = run.State.SubsystemAsSim(isubs); S && S->fNumericEquations) S->CorrectSMatrix(run);
  }
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs);
    if (!S) continue;
    const size_t n = static_cast<size_t>(std::max(CountAt(run.Trees.SubsSizeCounts, isubs), 0));
    std::vector<double>& b = out[static_cast<size_t>(isubs - 1)];
    b.assign(n, 0.0);
    MatrRPtr a = nullptr;
    VectRPtr bp = b.data();
    double* x = S->IntegrSet.pred_[0].empty() ? S->xss[0].data() : S->IntegrSet.pred_[0].data();
    double* v = S->IntegrSet.pred_[1].empty() ? S->xss[1].data() : S->IntegrSet.pred_[1].data();
    CallDoEq(run, a, x, v, bp, nullptr, isubs);
    for (size_t i = 0; i < n && i < S->CoordForceArray.size(); ++i) b[i] -= S->CoordForceArray[i];
  }
  run.Settings.Integration.Jacobian = jacobianBlocks;
  run.State.UsePredictedState = false;
}

void TMainObject::ComputeGlobalJacobians(TRunData& run, bool) {
  ShouldRefreshJacobian = false;
  run.State.UsePredictedState = true;
  if (GlobalVarSize == 0) GlobalVarSize = TotalSizeCount(run);
  if (JMq.n != GlobalVarSize) JMq.Resize(GlobalVarSize);
  if (JMv.n != GlobalVarSize) JMv.Resize(GlobalVarSize);
  JMq.Zero();
  JMv.Zero();
  std::vector<std::vector<double>> F0, F1;
  JacobianRightHandSide(run, F0);
  // the progress form of a long computation belongs to the window code
  int32_t offset = 0;
  for (int32_t isubs = 1; isubs <= run.State.SubsystemCount(); ++isubs) {
    TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs);
    const int32_t size = CountAt(run.Trees.SubsSizeCounts, isubs);
    if (!S) continue;
    for (int32_t j = 1; j <= size; ++j) {
      const int32_t J = offset + j;
      for (int32_t which = 0; which < 2; ++which) {
        TSquareMatrix& M = which == 0 ? JMq : JMv;
        const double threshold = which == 0 ? kCoordinateThreshold : kVelocityThreshold;
        double& value = S->xss[static_cast<size_t>(which)].at(static_cast<size_t>(j - 1));
        TSimVector& predicted = S->IntegrSet.pred_[static_cast<size_t>(which)];
        value += kJacobianStep;
        if (static_cast<size_t>(j) <= predicted.size()) predicted[static_cast<size_t>(j - 1)] += kJacobianStep;
        JacobianRightHandSide(run, F1);
        int32_t column = 0;
        for (size_t s = 0; s < F1.size(); ++s)
          for (size_t k = 0; k < F1[s].size(); ++k) {
            ++column;
            if (J > M.n || column > M.n) continue;
            double d = (F1[s][k] - F0[s][k]) / kJacobianStep;
            if (std::fabs(d) < threshold && column != J) d = 0.0;
            M.At(J, column) = d;
          }
        value -= kJacobianStep;
        if (static_cast<size_t>(j) <= predicted.size()) predicted[static_cast<size_t>(j - 1)] -= kJacobianStep;
      }
    }
    offset += size;
  }
  // the state of the step again
  JacobianRightHandSide(run, F1);
}

void TMainObject::AddExactJM(TRunData& run, TSquareMatrix& Dest, double c1, double c2) {
  if (ShouldRefreshJacobian) ComputeGlobalJacobians(run, false);
  TCustomSimSubsystem* first = run.State.Subsystem(1);
  const bool symmetric = first && first->fsSimmetricMassMatrix;
  const int32_t n = std::min({GlobalVarSize, JMq.n, JMv.n, Dest.n});
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t k = 1; k <= n; ++k) {
      if (symmetric && k > j) continue;
      Dest.At(j, k) += JMq.At(j, k) * c1 + JMv.At(j, k) * c2;
    }
}

void TMainObject::AddToJacobian(TRunData& run, int32_t itree, TSquareMatrix& matrix) {
  if (itree < 1 || itree > static_cast<int32_t>(run.Trees.SimTreeList.size())) return;
  TTreeInfo& tree = *run.Trees.SimTreeList[static_cast<size_t>(itree - 1)];
  const bool symmetric = tree.SimmetricMassMatrix(run);
  for (int32_t isubs : tree.ISubsTree) {
    TSimSubsystem* S = run.State.SubsystemAsSim(isubs);
    if (!S) continue;
    // the diagonal terms of the laws with a state of their own
    AddOwnStateJacobian(run, *S, matrix);
    for (int32_t b = 1; b < S->ArrayOfBody.Count(); ++b) {
      TSimCustomBody* body = S->ArrayOfBody.GetItem(b);
      for (int32_t i = 0; i < body->JArrayCount; ++i) {
        const TJacobiBlock& B = body->JArray[static_cast<size_t>(i)];
        const int32_t oi = body->JIndexArray[static_cast<size_t>(i)];
        TSimSubsystem* O = run.State.SubsystemAsSim(body->JSubsArray[static_cast<size_t>(i)]);
        TSimCustomBody* other = O ? O->ArrayOfBody.GetItem(oi) : nullptr;
        if (!other) continue;
        for (int32_t q : body->CoordArray) {
          const int32_t r = q + S->SizeShift;
          if (q < 1 || q > static_cast<int32_t>(S->SJointMatrix.size())) continue;
          // the row of S_q^T B: a block (a, b) takes the load part a of this body and the motion part b
          // of the other, so S_q's parts meet the blocks' rows
          const TVector3 lin = S->SJointVector(q, 1), ang = S->SJointVector(q, 2);
          const TVector3 u = Add(MulT(B(2, 1), ang), MulT(B(1, 1), lin));
          const TVector3 w = Add(MulT(B(2, 2), ang), MulT(B(1, 2), lin));
          for (int32_t q2 : other->CoordArray) {
            const int32_t c = q2 + O->SizeShift;
            if (q2 < 1 || q2 > static_cast<int32_t>(O->SJointMatrix.size())) continue;
            if ((symmetric && c > r) || r > matrix.n || c > matrix.n) continue;
            matrix.At(r, c) += Vec3Dot(u, O->SJointVector(q2, 1)) + Vec3Dot(w, O->SJointVector(q2, 2));
          }
        }
      }
    }
    int32_t whatDo = 0;
    CallDoUser(S->xss[0].data(), S->xss[1].data(), nullptr, isubs, kEventJacobian, whatDo);
  }
}

}  // namespace qw
