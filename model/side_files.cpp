// Files beside the model text: a plain copy of the text, the list of the
// time functions' data files, and the graphic objects' vertices with the
// bodies' placements.
#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/text_utils.h"
#include "model/contacts/contact.h"
#include "model/formula_lists.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/time_function.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "foundation/messages.h"
#include "model/services.h"
#include "model/zsurface_file.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"

#include <algorithm>

namespace qw {

namespace fs = std::filesystem;

namespace {
constexpr const char* kSideTaskLibrary = "QWTask.so";

// the shortest general decimal form
std::string SideNumber(double v) { return FloatToStrShort(v); }
}  // namespace

bool TQWMBSObject::SimpleSave(const std::string& fileName) {
  if (!fElOwner) RecalcConnection();
  const fs::path file(fileName);
  std::error_code ec;
  if (!fs::is_directory(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec) ||
      !platform::AtomicWriteFile(fileName, SaveAsString())) {
    ErrorCodeToMessage(209, fileName, 1);
    return false;
  }
  fs::remove(file.parent_path() / kSideTaskLibrary, ec);
  return true;
}

std::vector<std::string> TQWMBSObject::GetTFileList() {
  std::vector<std::string> files;
  TQWCustomObject* top = RootObject();
  const std::string folder = top->fPath + "/" + top->GetName();
  auto add = [&](const TTimeFunction* f) {
    if (f && f->GetTimeFunctionType() == tfFile && !f->sFileName.empty()) files.push_back(folder + "/" + f->sFileName);
  };
  for (int32_t i = 0; i < JointList.Count(); ++i) {
    auto* j = dynamic_cast<TJoint*>(JointList[i]);
    if (!j || j->GetBody2() == ExternalBody.get()) continue;
    if (auto* rod = dynamic_cast<TRodJoint*>(j->JointData.get())) {
      add(rod->TimeFunction.get());
    } else if (TGeneralizedJoint* g = j->GeneralData()) {
      for (int32_t k = 0; k < g->ETList.Count(); ++k) {
        TET* et = g->ETList.GetItem(k);
        if (et && et->IsTimeGiven() && et->Time()) add(et->Time()->TimeFunction.get());
      }
    }
  }
  return files;
}

bool TQWMBSObject::SaveGOandPositions() {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->SaveGOVertex(lines);
  for (int32_t i = 0; i < BodyList.Count(); ++i) {
    TBody* b = BodyList[i];
    std::string name;
    GetElementFullName(b, false, name);
    lines.push_back("with body; name=\"" + name + "\";");
    if (TCustomGraphicObject* go = b->BodyGO ? b->BodyGO : GOList.GetItem(b->fGoIndex)) {
      std::string goName;
      GetElementFullName(go, false, goName);
      // ends with ";" so that the position statement after it stays its own
      lines.push_back("  goname=\"" + goName + "\";");
    }
    lines.push_back("  position=" + SideNumber(b->Position.x) + "," + SideNumber(b->Position.y) + "," +
                    SideNumber(b->Position.z) + ";");
    std::string o = "  orientation=";
    for (int32_t col = 1; col <= 3; ++col)
      for (int32_t row = 1; row <= 3; ++row)
        o += SideNumber(b->Orientation(row, col)) + (col == 3 && row == 3 ? ";" : ",");
    lines.push_back(o);
  }
  const std::string file = ObjectsFolder + "/" + CurrentObjectName + "/GoPosition.dat";
  return platform::AtomicWriteFile(file, JoinLinesCRLF(lines));
}

std::vector<int32_t> TQWMBSObject::ZSurfaceObjects() {
  std::vector<int32_t> objects;
  for (int32_t i = 0; i < CFrcList.Count(); ++i) {
    auto* contact = dynamic_cast<TContFrc*>(CFrcList[i]);
    if (!contact || !contact->CFrcData) continue;
    // points on a surface (kind 4), a sphere or a circle on a surface (kinds 5 and 6)
    const TZSurface* surface = nullptr;
    if (auto* points = dynamic_cast<TContZPoints*>(contact->CFrcData.get()))
      surface = &points->Surface;
    else if (auto* z = dynamic_cast<TZContact*>(contact->CFrcData.get()))
      surface = &z->Surface;
    if (!surface || surface->FFunctionDescription != kZFunctionPolyGO) continue;
    const int32_t index = surface->fPolyGOIndex;
    if (index >= 0 && index < GOList.Count() && std::find(objects.begin(), objects.end(), index) == objects.end())
      objects.push_back(index);
  }
  return objects;
}

void TQWMBSObject::SaveRegularZSurfaceToFile() {
  const std::vector<int32_t> objects = ZSurfaceObjects();
  if (objects.empty()) return;
  const std::string file = ObjectsFolder + "/" + CurrentObjectName + "/zsurface.dat";
  std::string bytes;
  bool whole = true;
  for (int32_t index : objects) whole = GOList.GetItem(index)->SaveZSurfaceTree(bytes) && whole;
  if (!whole) {
    // the trees are read back by their order alone: a missing or stale one
    // would hand the next image's tree to this one, and an older file would
    // give trees of the old geometry; the trees are computed again instead
    std::error_code ec;
    fs::remove(file, ec);
    return;
  }
  if (!platform::AtomicWriteFile(file, bytes)) ErrorCodeToMessage(209, file, 1);
}

void TQWMBSObject::ReadRegularZSurfaceFromFile() {
  const std::vector<int32_t> objects = ZSurfaceObjects();
  if (objects.empty()) return;
  const std::string file = ObjectsFolder + "/" + CurrentObjectName + "/zsurface.dat";
  std::string bytes;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || !platform::ReadWholeFile(file, bytes)) return;
  // the whole file is checked first: a damaged one changes no tree
  std::vector<size_t> starts;
  size_t pos = 0;
  for (size_t k = 0; k < objects.size(); ++k) {
    starts.push_back(pos);
    TZSurfaceCell probe;
    if (!ReadZSurfaceCell(bytes, pos, 0.0, 1.0, 0.0, 1.0, probe)) {
      AppMessageDlg(FormatResText(1567, {file}), mtError, mbOK);
      return;
    }
  }
  // a tree that does not fit its image leaves that image to be computed again
  bool fits = true;
  for (size_t k = 0; k < objects.size(); ++k) {
    size_t at = starts[k];
    fits = GOList.GetItem(objects[k])->ReadZSurfaceTree(bytes, at) && fits;
  }
  if (!fits) AppMessageDlg(FormatResText(1567, {file}), mtError, mbOK);
}

}  // namespace qw
