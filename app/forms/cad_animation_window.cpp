#include "app/forms/cad_animation_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/forms/cad_vector_form.h"
#include "app/forms/sim_view_params_form.h"
#include "input/forms/window_list.h"
#include "cad/cad_object.h"
#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/forces/sfrc_data.h"
#include "model/model_core.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "foundation/app_globals.h"
#include "foundation/avi_writer.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/progress_forms.h"
#include "foundation/forms/window_capture.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "graphics/gif_writer.h"
#include "integration/run_object.h"
#include "integration/run_values.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/statement_values.h"
#include "results/graphs/graph_var.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_options.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_force.h"
#include "simulation/contacts/point_curve_contact.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {
namespace fs = std::filesystem;

std::string FolderWithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// Text with its first placeholder replaced by A and the next by B (a "%s" in A stays)
std::string FormatFrameMessage(const std::string& Text, const std::string& A, const std::string& B) {
  const size_t at = Text.find("%s");
  if (at == std::string::npos) return FormatOneString(Text, B);
  return Text.substr(0, at) + A + FormatOneString(Text.substr(at + 2), B);
}

// one "with grwindowvar;" block of the stored text: the vector's look and its variable
class TStoredVectorBlock : public TReadWriteElement {
 public:
  explicit TStoredVectorBlock(TReadWriteElement* owner) : TReadWriteElement(owner) {
    IgnoreUnknownParameters = true;
    ClassList.AddClass("grvar", [this](TReadWriteElement* o) -> std::unique_ptr<TReadWriteElement> {
      auto var = std::make_unique<TVariableInfo>(o);
      Var = var.get();
      return std::make_unique<TNestedBlockReader>(o, std::move(var));
    });
  }
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    Reader = std::move(child);
    return Reader.get();
  }
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override {
    if (name == "color") Colour = static_cast<TColor>(HexStrToIntValue(value, errorCode));
    else if (name == "visible") Visible = LowerCase(Trim(value)) != "false";
    else if (name == "maxtrgpointcount") MaxPoints = StrToIntValue(value, errorCode);
    else return false;
    return true;
  }
  std::unique_ptr<TReadWriteElement> Reader;  // holds Var
  TVariableInfo* Var = nullptr;
  TColor Colour = 0xC0C0C0;
  bool Visible = true;
  int32_t MaxPoints = 0;
};

// the window's block: the view statements go to the window, the vector blocks are kept
class TCadWindowBlockReader : public TReadWriteElement {
 public:
  explicit TCadWindowBlockReader(TCadAnimationWindow& w) : fWindow(w) {
    IgnoreUnknownParameters = true;
    ClassList.AddClass("grwindowvar", ClassOf<TStoredVectorBlock>());
  }
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    auto* v = dynamic_cast<TStoredVectorBlock*>(child.get());
    if (!v) return child.get();
    child.release();
    Vectors.emplace_back(v);
    return v;
  }
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override {
    // the window sits in the wizard: the wizard's own keys place it
    if (name == "left" || name == "top" || name == "width" || name == "height") return true;
    return fWindow.ReadParameter(name, value, errorCode);
  }
  std::vector<std::unique_ptr<TStoredVectorBlock>> Vectors;

 private:
  TCadAnimationWindow& fWindow;
};

// windows get numbers that stay unique while the program runs
int32_t NextCadWindowNumber() {
  static int32_t n = 0;
  return ++n;
}
}  // namespace

TCadAnimationWindow::TCadAnimationWindow(QWidget* parent)
    : TInpAnimationWindow(parent), fWindowNumber(NextCadWindowNumber()) {
  setObjectName("CadAnimationWindow");
  // the body commands of simulation mode, hidden in input mode
  if (PopupMenu) {
    QAction* first = PopupMenu->actions().isEmpty() ? nullptr : PopupMenu->actions().first();
    miMakeInvisible = new QAction(PopupMenu);
    miMakeInvisible->setObjectName("miMakeInvisible");
    connect(miMakeInvisible, &QAction::triggered, this, [this] { miBodyvisibleClick(); });
    miVisibleBodies = new QMenu(tr("Bodies"), PopupMenu);
    miVisibleBodies->setObjectName("miVisibleBodies");
    miVisible = miVisibleBodies->addAction(tr("Visible..."), this, [this] { itBodySetClick(1); });
    miVisible->setObjectName("miVisible");
    miWire = miVisibleBodies->addAction(tr("Solid or wire..."), this, [this] { itBodySetClick(0); });
    miWire->setObjectName("miWire");
    PopupMenu->insertAction(first, miMakeInvisible);
    PopupMenu->insertMenu(first, miVisibleBodies);
    miMakeInvisible->setVisible(false);
    miVisibleBodies->menuAction()->setVisible(false);
  }
  // the view parameters with the followed body
  if (ToolBarButtons) {
    QAction* params = ToolBarButtons->addAction(tr("View parameters"), this, [this] { SetAWndParams(); });
    params->setObjectName("ToolButton5");
  }
  VectorForm = new TCadVectorForm(this);
  // the vector form leaves the window list when it goes with its window
  QObject::connect(VectorForm, &QObject::destroyed, [form = VectorForm] {
    TWindowRegistry::Instance().OnDestroyWindow(form);
  });
  if (PopupMenu) {
    miVectorList = PopupMenu->addAction(tr("Vector list..."), this, [this] { miVectorListClick(); });
    miVectorList->setObjectName("miVectorList");
    miVectorList->setVisible(false);
    // the vectors of the body under the mouse, by tag
    miAddVector = PopupMenu->addMenu(tr("Add vectors"));
    miAddVector->setObjectName("miAddVector");
    miAddVector->menuAction()->setObjectName("miAddVectorItem");
    miForces = miAddVector->addMenu(tr("Forces"));
    miForces->setObjectName("miForces");
    miForces->addAction(tr("All forces"), this, [this] { miAddClick(0); })->setObjectName("miAllForces");
    const std::pair<const char*, QString> kinds[] = {
        {"N19", tr("Trajectory")},       {"N18", tr("Velocity vector")},          {"N17", tr("Acceleration vector")},
        {"N15", tr("Angular velocity")}, {"N14", tr("Angular acceleration")},     {"N13", tr("All linear vectors")},
        {"N2", tr("All angular vectors")}};
    for (int32_t tag = 1; tag <= 7; ++tag)
      miAddVector->addAction(kinds[tag - 1].second, this, [this, tag] { miAddClick(tag); })
          ->setObjectName(kinds[tag - 1].first);
    miAddVector->menuAction()->setVisible(false);
    miDrawContactLimits = PopupMenu->addAction(tr("Contact limits"), this, [this] { miDrawContactLimitsClick(); });
    miDrawContactLimits->setObjectName("miDrawContactLimits");
    miDrawContactLimits->setCheckable(true);
    miDrawContactLimits->setChecked(DrawContactLimits);
    miDrawContactLimits->setVisible(false);
  }
  if (ToolBarButtons) {
    tbtnVectorList = ToolBarButtons->addAction(tr("Vector list"), this, [this] { miVectorListClick(); });
    tbtnVectorList->setObjectName("tbtnVectorList");
    tbtnVectorList->setToolTip(tr("The vectors drawn in this window"));
    tbtnVectorList->setVisible(false);
  }
  if (PopupCopy) {
    miAnimation = PopupCopy->addAction(tr("Animation..."), this, [this] { itAnimationClick(); });
    miAnimation->setObjectName("miAnimation");
  }
  PathToTemp = SimulatorOptions && !SimulatorOptions->DefaultTemporaryFilesPathes.empty()
                   ? SimulatorOptions->DefaultTemporaryFilesPathes
                   : TSimulatorOptions::DefaultTemporaryFolder();
}

// the frames of an AVI or a GIF are temporary: they go with the window
TCadAnimationWindow::~TCadAnimationWindow() {
  if (AnimType != atBMP) DeleteFrameFiles(BMPNameList);
}

void TCadAnimationWindow::SetSimulationMode(bool On) {
  fSimulationMode = On;
  if (miVisibleBodies) miVisibleBodies->menuAction()->setVisible(On);
  if (miMakeInvisible) miMakeInvisible->setVisible(false);
  // the vectors belong to runs
  for (QAction* a : {miVectorList, tbtnVectorList, miAddVector ? miAddVector->menuAction() : nullptr})
    if (a) a->setVisible(On);
  // the contact limits are offered where the model has a limited plane contact
  if (miDrawContactLimits) {
    TQWMBSObject* m = ShownModel();
    miDrawContactLimits->setVisible(On && m && m->HasLimitedPlaneContact());
    miDrawContactLimits->setChecked(DrawContactLimits);
  }
  if (!On && VectorForm) VectorForm->hide();
  // the input window's editing aids end with the input mode
  if (On) CancelOperations();
  FormPaint();
}

void TCadAnimationWindow::SaveParameters(std::vector<std::string>& list) {
  TInpAnimationWindow::SaveParameters(list);
  if (VectorForm) VectorForm->Save(list);
}

void TCadAnimationWindow::ReadStoredBlock(const std::vector<std::string>& Lines) {
  if (VectorForm) VectorForm->Clear();
  // one block after the other (the model's view may come before the window's); each
  // opener is the window's own, its statements and vectors follow
  std::vector<std::string> texts;
  for (const std::string& line : Lines) {
    if (LowerCase(Trim(line)).rfind("with animwindow", 0) == 0) {
      texts.emplace_back();
      continue;
    }
    if (texts.empty()) texts.emplace_back();
    texts.back() += line + "\r\n";
  }
  for (const std::string& text : texts) {
    TCadWindowBlockReader block(*this);
    block.ReadFromString(text);
    for (auto& v : block.Vectors)
      if (v->Var && VectorForm) {
        auto var = std::make_unique<TVariableInfo>();
        var->Assign(v->Var, -1);
        VectorForm->AddStoredVector(std::move(var), v->Colour, v->Visible, v->MaxPoints);
      }
  }
  if (VectorForm) VectorForm->Refresh();
}

void TCadAnimationWindow::SetQWSObject(TQWMBSObject* Model) {
  BeginUpDate();
  FQWSObject = Model;
  // one key per body of the model and its subsystems
  BodyVisibleKey.assign(Model ? static_cast<size_t>(Model->ElementCount(etBody, true, true)) : 0u, 1);
  BodyWiredKey.assign(BodyVisibleKey.size(), 1);
  SetQWSimpleObject(Model);
  EndUpDate();
}


void TCadAnimationWindow::SetAWndParams() {
  if (!fSimulationMode) {
    TInpAnimationWindow::SetAWndParams();
    return;
  }
  TIntAminWindParForm dlg(FQWSObject, this);
  dlg.Creation = true;
  if (GLView) dlg.SliderPerspect->setValue(static_cast<int>(std::lround(GLView->ViewField())));
  dlg.perspChange = [this](int32_t v) { PerspectiveChanged(v); };
  dlg.SetAWindow(this);
  if (CameraBodyIndex < 0)
    CameraBodyIndex = 0;
  else
    dlg.SetBody(CameraBodyIndex, CameraSubsIndex);
  dlg.Creation = false;
  dlg.exec();
  if (dlg.ElemIndex > -1) {
    CameraBodyIndex = dlg.ElemIndex;
    CameraSubsIndex = dlg.SubsIndex;
  }
  for (TAnimationWindow* w : AnimationWindowList)
    if (w && w->GLView) w->GLView->RefreshView(false);
  FormPaint();
}

void TCadAnimationWindow::itAnimationClick() {
  TAnimCopyFrm dlg(this);
  dlg.SetAnimType(AnimType);
  if (FileMask.empty()) FileMask = CurrentObjectName;
  dlg.SetFileMask(FileMask);
  dlg.SetAnimEnabled(AnimEnabled);
  dlg.SetAnimationCopyStep(AnimationCopyStep);
  dlg.SetTimeAVIFactor(TimeAVIFactor);
  dlg.chkHighQualityAVI->setChecked(!HighQualityAVI);
  if (dlg.exec() != QDialog::Accepted) return;
  StartAnimation = SimulationTime;
  AnimationCopyStep = dlg.AnimationCopyStep();
  FileMask = dlg.FileMask();
  AnimType = dlg.AnimType();
  AnimEnabled = dlg.AnimEnabled();
  TimeAVIFactor = dlg.TimeAVIFactor();
  HighQualityAVI = !dlg.chkHighQualityAVI->isChecked();
}

// A bitmap series goes to the objects folder as FileMask + n + ".bmp". The
// frames of an AVI or GIF go to the temporary folder under the process, the
// window and the frame number kept apart by "_", so that window 1 frame 12
// and window 11 frame 2, or two programs, never share a file.
std::string TCadAnimationWindow::FrameName(int32_t Index) const {
  return FramePrefix() + std::to_string(Index) + ".bmp";
}

std::string TCadAnimationWindow::FramePrefix() const {
  if (AnimType == atBMP) return JoinFolderFile(ObjectsFolder, FileMask);
  return FolderWithSlash(PathToTemp) + std::to_string(QCoreApplication::applicationPid()) + "_" +
         std::to_string(fWindowNumber) + "_";
}

void TCadAnimationWindow::CopyAFile() {
  if (!AnimEnabled) return;
  if (!CopyEveryStep && StartAnimation + AnimationCopyStep > SimulationTime) return;
  StartAnimation += AnimationCopyStep;
  const std::string name = FrameName(static_cast<int32_t>(BMPNameList.size()));
  // the frame is the image the window shows
  QImage frame = PaintBox ? PaintBox->grabFramebuffer() : QImage();
  if (!frame.isNull() && WriteBitmapFile(frame, name)) {
    BMPNameList.push_back(name);
    return;
  }
  // a frame of a series that cannot be written is left out
  if (AnimType == atBMP) return;
  AnimEnabled = false;
  const std::string kind = AnimType == atAVI ? "avi" : "gif";
  if (AppMessageDlg(FormatFrameMessage(GetResText(861), name, kind), mtError, mbYes | mbNo) == mrNo)
    OwnRunData().Values.PauseRequested = true;
  // the frames so far are no use without the rest
  DeleteFrameFiles(BMPNameList);
  BMPNameList.clear();
}

void TCadAnimationWindow::SaveAnimation() {
  if (VectorForm) VectorForm->ClearVars();
  if (!AnimEnabled) return;
  // the dialog offers the kind that is written, and its extension is not doubled
  const std::string kind = AnimType == atAVI ? ".avi" : AnimType == atGIF ? ".gif" : ".bmp";
  std::string folder = GetCurrentObjectFolder(), name = FileMask;
  if (ChooseSaveFile(folder, name, "*" + kind)) {
    std::string base = JoinFolderFile(folder, name);
    const std::string ext = fs::path(base).extension().string();
    if (QString::fromStdString(ext).compare(QString::fromStdString(kind), Qt::CaseInsensitive) == 0)
      base.resize(base.size() - ext.size());
    WriteAnimationFile(base, BMPNameList, AnimType, AnimationCopyStep * TimeAVIFactor);
    StartAnimation = 0;
    AnimEnabled = false;
    CopyEveryStep = false;
  } else {
    DeleteFrameFiles(BMPNameList);
    BMPNameList.clear();
  }
}

void TCadAnimationWindow::WriteAnimationFile(const std::string& BaseName, std::vector<std::string>& List,
                                             TAnimationType Kind, double FrameSeconds) {
  const int32_t n = static_cast<int32_t>(List.size());
  const std::string kind = Kind == atAVI ? "AVI" : Kind == atGIF ? "GIF" : "";
  auto form = ShowProgressWaitForm(FormatOneString(GetResText(25), kind), "", n > 0 ? n : 1, true);
  QCoreApplication::processEvents();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  if (n > 0) {
    try {
      if (Kind == atAVI) {
        TAviWriter w;
        w.FileNameList = List;
        w.HighQuality = HighQualityAVI;
        w.FileName = BaseName + ".avi";
        w.FrameTime = static_cast<int32_t>(std::lround(FrameSeconds * 1000));
        // the old file of that name goes only once the new one is complete
        w.Write([&](int32_t done, int32_t) {
          ShowProgressPosition(done, form.get());
          QCoreApplication::processEvents();
        });
      } else if (Kind == atGIF) {
        if (!GifLibraryAvailable()) {
          QApplication::restoreOverrideCursor();
          AppMessageDlg(GetResText(26), mtError, mbOK);
          QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
          SaveToFile(BaseName + ".gif", FramePrefix(), n, 0);
        }
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  QCoreApplication::processEvents();
  if (Kind != atBMP) DeleteFrameFiles(List);
  List.clear();
  QApplication::restoreOverrideCursor();
  form.reset();
  // a result that could not be written is said, not taken for saved
  if (!error.empty()) AppMessageDlg(error, mtError, mbOK);
}

void TCadAnimationWindow::DeleteFrameFiles(const std::vector<std::string>& List) {
  for (const std::string& f : List) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(f, ec)) || fs::exists(f, ec)) fs::remove(f, ec);
  }
}

void TCadAnimationWindow::SingleAWindDraw() {
  if (!fSimulationMode) {
    CameraTranslation = {0, 0, 0};
    TInpAnimationWindow::SingleAWindDraw();
    return;
  }
  // nothing without a run-time model and a view to draw in
  TMainObject& main = MainObject();
  if (!main.SimModel || !main.ReadyForComputations || !GLView) return;
  FAutoMouseDetection = false;
  // a frame that fails is left unfinished: the run goes on, the next frame draws again
  try {
    GLViewClear();
    DrawRunTimeModel();
    if (fOnDrawWindow) fOnDrawWindow(this);
    if (VectorForm && fDrawMode == dmSimpleDraw) VectorForm->DrawVectors();
    if (fDrawMode == dmSimpleDraw) DrawAxes();
    for (TAVector* v : Vectors) DrawVector(v, nullptr, true);
    GLFinishDraw();
  } catch (const std::exception&) {
  }
  FAutoMouseDetection = true;
  // the corner triad with the gravity's direction, after every frame
  if (TQWMBSObject* shown = ShownModel()) DrawStdAxes(shown->nGravity);
}

TQWMBSObject* TCadAnimationWindow::ShownModel() const {
  return FQWSObject ? FQWSObject : dynamic_cast<TQWMBSObject*>(MainObject().SimModel);
}

namespace {
// the place of a body in the full body list of a model (subsystems included), -1 when not there
int32_t FullBodyIndex(TQWMBSObject* Model, TBody* Body) {
  if (!Model || !Body) return -1;
  Model->EnsureBodyLists();
  const auto& list = Model->fFullBodyList;
  auto it = std::find(list.begin(), list.end(), Body);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}
}  // namespace

bool TCadAnimationWindow::IsBodyWired(TBody* Body) const {
  if (!Body) return false;
  const int32_t k = FullBodyIndex(ShownModel(), Body);
  const bool keyed = k >= 0 && k < static_cast<int32_t>(BodyWiredKey.size());
  return Body->Wired || (keyed && BodyWiredKey[static_cast<size_t>(k)] == 0);
}

void TCadAnimationWindow::DrawRunTimeModel() {
  auto* model = dynamic_cast<TQWMBSObject*>(MainObject().SimModel);
  if (!model) return;
  TQWMBSObject* shown = ShownModel();
  // The elements read their bodies' poses from the model bodies: for this
  // frame these are the run-time poses of every subsystem's bodies; the
  // models keep their own afterwards.
  struct TPose {
    TBody* Body;
    TVector3 Position;
    TMatrix3 Orientation;
  };
  std::vector<TPose> kept;
  std::vector<TBody*> bodies;
  for (int32_t s = 1; s <= OwnRunData().State.SubsystemCount(); ++s) {
    TSimGeneralSubsystem* sub = OwnRunData().State.GeneralSubsystem(s);
    TQWMBSObject* owner = sub ? sub->Owner : nullptr;
    if (!owner) continue;
    owner->EnsureBodyLists();
    // the run-time subsystem numbers the model's own bodies and those of its included subsystems
    const std::vector<TBody*>& own = owner->fIncludedBodyList;
    for (int32_t j = 1; j <= sub->BodyCount() && j <= static_cast<int32_t>(own.size()); ++j) {
      TBody* body = own[static_cast<size_t>(j - 1)];
      TSimCustomBody* run = j < sub->ArrayOfBody.Count() ? sub->ArrayOfBody.GetItem(j) : nullptr;
      if (!body || !run || !body->InTree()) continue;
      kept.push_back({body, body->Position, body->Orientation});
      body->Position = run->Ri0Body();
      Mat3Transpose(run->Ai0Body(), body->Orientation);
      bodies.push_back(body);
    }
  }
  struct TRestore {
    std::vector<TPose>& poses;
    ~TRestore() {
      for (auto p = poses.rbegin(); p != poses.rend(); ++p) {
        p->Body->Position = p->Position;
        p->Body->Orientation = p->Orientation;
      }
    }
  } restore{kept};
  // the camera follows a body: its run-time origin stays where the view's
  // origin is drawn (an index out of range follows none)
  CameraTranslation = {0, 0, 0};
  if (CameraBodyIndex != 0 || CameraSubsIndex != 0) {
    TSimGeneralSubsystem* s = CameraSubsIndex > 0 && CameraSubsIndex <= OwnRunData().State.SubsystemCount()
                                  ? OwnRunData().State.GeneralSubsystem(CameraSubsIndex)
                                  : nullptr;
    TSimCustomBody* b = s && CameraBodyIndex > 0 && CameraBodyIndex <= s->BodyCount()
                            ? s->ArrayOfBody.GetItem(CameraBodyIndex)
                            : nullptr;
    if (b) {
      CameraTranslation = b->Ri0Body();
    } else {
      CameraBodyIndex = 0;
      CameraSubsIndex = 0;
    }
  }
  for (TBody* body : bodies) {
    if (!body->BodyVisible) continue;
    // a body outside the keys is drawn
    const int32_t k = FullBodyIndex(shown, body);
    if (k >= 0 && k < static_cast<int32_t>(BodyVisibleKey.size()) && BodyVisibleKey[static_cast<size_t>(k)] != 1)
      continue;
    auto* go = dynamic_cast<TGraphicObject*>(body->BodyImage());
    if (!go) continue;
    const TMatrix3& orientation = body->Orientation;
    const TVector3& position = body->Position;
    // the image is drawn solid or as wire as its body says; the image keeps its own setting
    const bool wired = go->GetWired(), wire = IsBodyWired(body);
    if (wired != wire) go->SetWired(wire);
    DrawGO(go, orientation, position, false, false, body, 1.0);
    if (wired != wire) go->SetWired(wired);
    // while a frame or a point is picked, the body's points are offered
    if (fMouseOperation == moGetSC || fMouseOperation == moSinglePoint) {
      constexpr TColor kYellow = 0x00FFFF;
      auto offer = [&](TQW3DPoint* p) {
        TVector3 r = v3::Sub(v3::Add(position, v3::Mul(orientation, p->NumericValue)), CameraTranslation);
        DrawSinglePoint(r, p, -1, true, kYellow);
      };
      for (TQW3dOrientedPoint* p : body->OrientedPoints) offer(p);
      if (fMouseOperation == moSinglePoint) {
        for (TQW3DPoint* p : body->Points) offer(p);
        for (TQW3DVector* p : body->Vectors) offer(p);
      }
    }
  }
  DrawSubsystemElements(model, model);
}

void TCadAnimationWindow::DrawSubsystemElements(TQWMBSObject* Model, TQWMBSObject* Top) {
  static const TMatrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // the scene of the run's model (a subsystem's scene is placed with the subsystem)
  if (Model == Top && Model->SceneIndex >= 0 && Model->SceneIndex < Model->GOList.Count())
    if (auto* scene = dynamic_cast<TGraphicObject*>(Model->GOList[Model->SceneIndex]))
      DrawGO(scene, identity, {0, 0, 0}, false, false, nullptr, 1.0);
  // rods with an image
  for (int32_t i = 0; i < Model->JointList.Count(); ++i)
    if (auto* joint = dynamic_cast<TJoint*>(Model->JointList[i]); joint && joint->Kind() == jkRod && joint->fGoIndex > -1)
      DrawBiLinkElement(*joint, false);
  // bipolar and linear forces
  for (auto* list : {&Model->BFrcList, &Model->LFrcList})
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* link = dynamic_cast<TBiLinkElement*>((*list)[i])) DrawBiLinkElement(*link, false);
  // contacts: the curves of point-on-curve and circle-in-cylinder contacts on
  // their body, the limits of a limited plane
  for (int32_t i = 0; i < Model->CFrcList.Count(); ++i) {
    auto* c = dynamic_cast<TContFrc*>(Model->CFrcList[i]);
    TBody* body2 = c ? c->GetBody2() : nullptr;
    if (!c || !c->CFrcData) continue;
    if (auto* d = dynamic_cast<TContPointCurve*>(c->CFrcData.get()); d && d->Visible && body2 && d->Curve) {
      TQWCurve& curve = *d->Curve;
      if (!curve.CurveGO) curve.CreateGO(true);
      if (auto* go = dynamic_cast<TGraphicObject*>(curve.CurveGO.get()))
        DrawGO(go, body2->Orientation, body2->Position, false, false, BaseBody.get(), 1.0);
      if (!curve.IsClosed()) {
        constexpr TColor kRedPoint = 0x0000FF;
        auto end = [&](TVector3 p) {
          TVector3 r = v3::Sub(v3::Add(v3::Mul(body2->Orientation, p), body2->Position), CameraTranslation);
          DrawSinglePoint(r, nullptr, -1, true, kRedPoint);
        };
        if (curve.LockedLeft) end(curve.GetStartPoint());
        if (curve.LockedRight) end(curve.GetEndPoint());
      }
    } else if (auto* y = dynamic_cast<TContCylinderCircle*>(c->CFrcData.get()); y && y->Visible && body2 && y->AxisCurve) {
      TQWCurve& curve = *y->AxisCurve;
      if (!curve.CylinderGO) curve.CreateCylinderGO(true, y->nCylinderRadius);
      if (auto* go = dynamic_cast<TGraphicObject*>(curve.CylinderGO.get()))
        DrawGO(go, body2->Orientation, body2->Position, false, false, BaseBody.get(), 1.0);
    } else if (auto* pp = dynamic_cast<TContPlanePoint*>(c->CFrcData.get());
               pp && DrawContactLimits && !pp->FUnlimitedPlane && body2) {
      TVector3 p0, normal;
      if (!pp->AnimatedNormal(p0, normal)) continue;
      TMatrix3 a;
      pp->AMatrix(a);
      const TMatrix3 a01 = v3::Mul(body2->Orientation, a);
      const TVector3 at = v3::Sub(p0, CameraTranslation);
      if (pp->CurveType == 0 && pp->Rectangle)
        DrawContinuum(pp->Rectangle.get(), at, a01, 200, 0x0000FF, false);
      else if (pp->CurveType == 1 && pp->PlaneFigure)
        DrawContinuum(pp->PlaneFigure.get(), at, a01, 200, 0x0000FF, false);
      else if (pp->CurveType == 2)
        DrawCircle(pp->CenterPoint, normal, pp->Radius, GetOwnerModel(pp), true, nullptr, 0xFFFFFF, 2);
    }
  }
  // special forces: frictions and springs as elements, chains with their sprockets
  for (int32_t i = 0; i < Model->SFrcList.Count(); ++i) {
    auto* f = dynamic_cast<TSpecialFrc*>(Model->SFrcList[i]);
    if (!f) continue;
    if (f->SFrcType == sfrcComboFriction || f->SFrcType == sfrcSpring) {
      DrawBiLinkElement(*f, false);
    } else if (f->SFrcType == sfrcChainGear) {
      auto* chain = dynamic_cast<TChainGearFrc*>(f->SFrcData.get());
      if (!chain || !chain->Visible) continue;
      if (SimulationTime == 0.0) chain->RefreshNumeric();
      DrawChain(chain);
      for (int side = 1; side <= 2; ++side) {
        const double radius = chain->Radii[static_cast<size_t>(side - 1)];
        TBody* on = side == 1 ? f->GetBody1() : f->GetBody2();
        if (radius == 0.0 || !on) continue;
        TVector3 local;
        f->GetLocalAttachmentPoint(side, local);
        const TVector3 centre = v3::Add(v3::Mul(on->Orientation, local), on->Position);
        const TVector3 normal = v3::Mul(on->Orientation, chain->Vectors[static_cast<size_t>(side - 1)]);
        DrawCircle(centre, normal, radius, GetOwnerModel(chain), false, f, 0x0000FF, 2);
      }
    }
  }
  if (Model == Top && AnimationMode == amShowCut) DrawCutPoints();
  // the subsystems: their scenes where they stand in the model, then their elements
  for (int32_t i = 0; i < Model->SubsList.Count(); ++i) {
    auto* e = dynamic_cast<TSubsystem*>(Model->SubsList[i]);
    TMBSSubsystem* sub = e ? e->GetMBSModel() : nullptr;
    if (!sub) continue;
    if (sub->SceneVisible && sub->SceneIndex > -1 && sub->SceneIndex < sub->GOList.Count())
      if (auto* scene = dynamic_cast<TGraphicObject*>(sub->GOList[sub->SceneIndex]))
        DrawGO(scene, sub->baseOrientation, sub->basePosition, false, false, nullptr, 1.0);
    DrawSubsystemElements(sub, Top);
  }
}

// the point of every point-on-curve contact on its body 1 and, with a
// constraint joint, that joint's point on body 2, both where the model
// bodies stand in this frame
void TCadAnimationWindow::DrawCutPoints() {
  constexpr TColor kCutPoint = 0x00FFFF;
  auto mark = [this](TBody* body, const TVector3& local) {
    if (!body) return;
    TVector3 r = v3::Sub(body->PointToSC0(local), CameraTranslation);
    DrawSinglePoint(r, nullptr, -1, true, kCutPoint);
  };
  for (int32_t s = 1; s <= OwnRunData().State.SubsystemCount(); ++s) {
    auto* sub = dynamic_cast<TSimSubsystem*>(OwnRunData().State.Subsystem(s));
    if (!sub) continue;
    for (int32_t i = 0; i < sub->PointCurveList.Count(); ++i) {
      auto* c = dynamic_cast<TSimPointCurveContact*>(sub->PointCurveList[i]);
      auto* element = c ? dynamic_cast<TBiLinkElement*>(c->Parent) : nullptr;
      if (!element) continue;
      // the contact's own point (body 1's frame), the one the run holds on the curve
      mark(element->GetBody1(), c->Point1);
      if (TSimCutConstraint* joint = c->CutPart()) mark(element->GetBody2(), joint->LocalPoints[1]);
    }
  }
}

void TCadAnimationWindow::PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  // the menu of simulation mode offers to hide the body under the mouse
  if (fSimulationMode && button == 1 && !fZoomMode && miMakeInvisible) {
    auto* body = dynamic_cast<TBody*>(LastObject);
    SelectedElement = LastObject;
    miMakeInvisible->setVisible(body != nullptr);
    if (body) miMakeInvisible->setText(QString::fromStdString(GetResText(116) + " \"" + body->GetName() + "\""));
    UpdateObjectMenu();
    if (PopupMenu) PopupMenu->popup(QCursor::pos());
    return;
  }
  TInpAnimationWindow::PaintBoxMouseDown(button, shift, x, y);
}

void TCadAnimationWindow::UpdateObjectMenu() {
  TInpAnimationWindow::UpdateObjectMenu();
  if (!miAddVector) return;
  auto* body = dynamic_cast<TBody*>(LastObject);
  miAddVector->setEnabled(fSimulationMode && body);
  ForceList.clear();
  // the force items after the first go; one item per force acting on the body
  const QList<QAction*> items = miForces->actions();
  for (int i = 1; i < items.size(); ++i) delete items[i];
  if (!fSimulationMode || !body) return;
  miAddVector->setTitle(QString::fromStdString(FormatOneString(GetResText(1428), body->GetName())));
  SelectedElement = body;
  for (TSimAppliedForce* f : MainObject().ForceListForBody(OwnRunData(), body)) {
    if (!f || !f->Parent) continue;
    const int32_t tag = static_cast<int32_t>(ForceList.size());
    ForceList.push_back(f->Parent);
    QAction* item = miForces->addAction(QString::fromStdString(f->Parent->GetName()), this,
                                        [this, tag] { miAddClick(100, ForceList[static_cast<size_t>(tag)]); });
    item->setObjectName(QStringLiteral("miForce%1").arg(tag));
  }
}

void TCadAnimationWindow::miAddClick(int32_t Tag, TBasicElement* Force) {
  if (!fSimulationMode || !SelectedElement || !VectorForm) return;
  for (const auto& v : CreateElementVectorVariables(SelectedElement, SelectedPoint, Tag, Force))
    if (v) VectorForm->AddVectorFromDrop(v.get(), true);
  FormPaint();
}

void TCadAnimationWindow::miVectorListClick() {
  if (!VectorForm) return;
  TWindowRegistry::Instance().OnAddWindow(VectorForm);
  VectorForm->show();
  VectorForm->raise();
}

void TCadAnimationWindow::miDrawContactLimitsClick() {
  DrawContactLimits = miDrawContactLimits ? miDrawContactLimits->isChecked() : !DrawContactLimits;
  FormPaint();
}

void TCadAnimationWindow::miBodyvisibleClick() {
  auto* body = dynamic_cast<TBody*>(SelectedElement);
  if (!fSimulationMode || !body || !FQWSObject) return;
  if (static_cast<int32_t>(BodyVisibleKey.size()) != FQWSObject->ElementCount(etBody, true, true)) return;
  const int32_t k = FullBodyIndex(FQWSObject, body);
  if (k >= 0) BodyVisibleKey[static_cast<size_t>(k)] = 0;
  FormPaint();
}

void TCadAnimationWindow::itBodySetClick(int32_t Tag) {
  if (!FQWSObject) return;
  TQWMBSObject& m = *FQWSObject;
  // the keys follow the bodies' own visibility, one per body of the model and its subsystems
  m.EnsureBodyLists();
  const std::vector<TBody*> all = m.fFullBodyList;
  BodyVisibleKey.assign(all.size(), 0);
  for (size_t i = 0; i < all.size(); ++i) BodyVisibleKey[i] = all[i]->BodyVisible ? 1 : 0;
  // the bodies that have an image, in body order
  std::vector<std::pair<TBody*, int32_t>> bodies;
  for (size_t i = 0; i < all.size(); ++i)
    if (TBody* b = all[i]; b->fGoIndex > -1 || b->BodyGO) bodies.emplace_back(b, static_cast<int32_t>(i));
  if (bodies.empty()) return;
  const bool visibility = Tag == 1;
  QDialog dialog(this);
  dialog.setObjectName("ListForm");
  dialog.setWindowTitle(QString::fromStdString(GetResText(404)));
  auto* lay = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("lbList");
  list->setToolTip(QString::fromStdString(GetResText(405)));
  for (const auto& [b, i] : bodies) {
    auto* item = new QListWidgetItem(QString::fromStdString(m.GetBodyFullName(b)), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool on = visibility ? BodyVisibleKey[static_cast<size_t>(i)] == 1 : !IsBodyWired(b);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  lay->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  lay->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  for (size_t k = 0; k < bodies.size(); ++k) {
    const bool checked = list->item(static_cast<int>(k))->checkState() == Qt::Checked;
    TBody* b = bodies[k].first;
    if (visibility) {
      BodyVisibleKey[static_cast<size_t>(bodies[k].second)] = checked ? 1 : 0;
      b->BodyVisible = checked;
    } else {
      b->Wired = !checked;
      const auto at = static_cast<size_t>(bodies[k].second);
      if (at < BodyWiredKey.size()) BodyWiredKey[at] = b->Wired ? 0 : 1;
    }
  }
  FormPaint();
}

TSimCustomBody* TCadAnimationWindow::RunTimeBody(TBody* Body) {
  auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(Body));
  if (!owner) return nullptr;
  const int32_t isubs = owner->fSimGlobalIndex > 0 ? owner->fSimGlobalIndex : 1;
  const int32_t ib = owner->GetBodyLocalNumber(Body);
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(isubs);
  return s && ib > 0 ? s->ArrayOfBody.GetItem(ib) : nullptr;
}

TBasicElement* TCadAnimationWindow::GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal,
                                                     TGrid* grid, bool needNormal) {
  TBasicElement* obj = TInpAnimationWindow::GetNearestObject(x, y, nearestP, aNormal, grid, needNormal);
  auto* body = dynamic_cast<TBody*>(obj);
  if (!fSimulationMode || !body || !MainObject().SimModel) return obj;
  TSimCustomBody* run = RunTimeBody(body);
  if (!run) return obj;
  // the picks went into the model body's frame by its input placement: back to
  // the global hit, then into the run-time body's frame
  const TVector3 hit = v3::Add(body->Position, v3::Mul(body->Orientation, nearestP));
  nearestP = v3::Mul(run->Ai0Body(), v3::Sub(hit, run->Ri0Body()));
  if (needNormal) aNormal = v3::Mul(run->Ai0Body(), v3::Mul(body->Orientation, aNormal));
  return obj;
}

void TCadAnimationWindow::PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) {
  // during a run nothing is picked: only while the run stands
  if (fSimulationMode && !fRotationMode && !fZoomMode && !fZoomByRectangle && RunStands && !RunStands()) return;
  TInpAnimationWindow::PaintBoxMouseMove(shift, x, y);
  auto* body = dynamic_cast<TBody*>(LastObject);
  if (!fSimulationMode || !body || !MainObject().SimModel || fRotationMode || fZoomByRectangle) return;
  TSimCustomBody* run = RunTimeBody(body);
  if (!run) return;
  // the picked point's kinematics from the run-time body: global axes, or the body's with Shift
  const TMatrix3& A = run->Ai0Body();
  const TVector3 rho = v3::MulT(A, SelectedPoint);
  const TVector3 om = run->Omi0Body();
  std::string what;
  TVector3 value;
  if (shift.Alt && shift.Ctrl && SimulationTime > 0) {
    what = " a= ";
    value = v3::Add(v3::Add(run->Wi0Body(), v3::Cross(run->Ei0Body(), rho)), v3::Cross(om, v3::Cross(om, rho)));
  } else if (shift.Ctrl) {
    what = " v= ";
    value = v3::Add(run->Vi0Body(), v3::Cross(om, rho));
  } else {
    what = " r=";
    value = v3::Add(run->Ri0Body(), rho);
  }
  if (shift.Shift) value = what == " r=" ? SelectedPoint : v3::Mul(A, value);
  auto g = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", v);
    return std::string(b);
  };
  const double m = std::sqrt(value.x * value.x + value.y * value.y + value.z * value.z);
  const std::string text = GetResText(shift.Shift ? 204 : 203) + what + "(" + g(value.x) + " : " + g(value.y) +
                           " : " + g(value.z) + "); m=" + g(m);
  StatusPanel[0]->setText(QString::fromStdString(text));
}

void SetAllAWindowsMode(TAnimationModes Mode) {
  const std::vector<TAnimationWindow*> windows = AnimationWindowList;
  for (TAnimationWindow* w : windows)
    if (auto* cad = dynamic_cast<TCadAnimationWindow*>(w)) cad->AnimationMode = Mode;
  DrawAllAWindows();
}

void DrawAllAWindows(const std::function<void()>& AllDrawn) {
  const std::vector<TAnimationWindow*> windows = AnimationWindowList;
  for (TAnimationWindow* w : windows)
    if (w) w->FormPaint();
  if (AllDrawn) AllDrawn();
}

void RecalcAllAWindows(const std::function<void()>& AllDrawn) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  TRunObject& M = CurrentRunObject();
  TRunData& run = OwnRunData();
  // the parameters, then every tree's kinematics at the present coordinates
  AllSubsCallDoParam(run);
  for (auto& tree : run.Trees.SimTreeList)
    if (tree) TreeKinematics(run, false, tree->ISubsTree);
  M.RefreshSubsystems();
  M.AnimStepEnd();
  DrawAllAWindows(AllDrawn);
}

}  // namespace qw
