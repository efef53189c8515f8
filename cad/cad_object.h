#pragma once
// The CAD model: the model container of every model of the program, which
// also keeps the CAD records it was built from (parts, mates, the assembly
// tree, the cams' edges). It reads a CAD text, builds a body per part with
// its image, points and inertia, the joints from the mates and the cams,
// reads and writes its run and window settings and saves itself as a CAD
// text.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cad/cad_records.h"
#include "model/mbs_object.h"

namespace qw {

class TJoint;
class TGraphicObject;
class TUNDOList;

// a cam found in the CAD text: its body, its plane and its closed profile
struct TCadCamPair {
  TBody* Body1 = nullptr;
  TVector3 Centre{0.0, 0.0, 0.0};
  TVector3 Normal{0.0, 0.0, 0.0};
  TMatrix3 A01Cam;
  std::vector<std::array<double, 2>> Profile;  // local y, z of the profile points
  bool Closed = true;
  std::string Name;
};

// section codes of the CAD model's block keywords
enum : int32_t { kCadIntegr = 23, kCadGraphWindow = 24, kCadAnimWindow = 30, kCadGoToIntegrator = 116, kCadAssemblyEnd = 122 };

class TQWCADObject : public TQWMBSObject {
 public:
  using TCamEdges = std::shared_ptr<std::vector<std::unique_ptr<TQWEdge>>>;

  explicit TQWCADObject(TQWCustomObject* model = nullptr, TReadWriteElement* owner = nullptr);
  ~TQWCADObject() override;

  std::function<void()> fonGoToIntegrator;
  std::function<void(std::vector<std::string>& lines)> fonSaveInitial;
  std::function<void()> fonReadInitial;
  TAssembly* CurrentAssembly = nullptr;
  bool LocalSCInertia = false;
  bool AutoCalcInertia = false;
  bool ReadFromCadProcess = false;
  std::vector<std::unique_ptr<TCadCam>> CAdCamList;  // while a CAD text is read
  std::vector<TBasicElement*> MateJointList;
  bool LocalSCVertices = false;
  TOOList<TPart> PartList;
  TOOList<TMate> MateList;
  TOOList<TCadGear> GearList;
  TMatrix3 cOrientation;
  bool VisibleWindows = false;
  bool AssemblyDocument = true;
  std::unique_ptr<TAssembly> Assembly;
  std::vector<TCamEdges> Cams;
  bool FromCad = false;
  bool ImageMinimalSet = false;
  bool QWData = false;
  // window blocks read while no window takes them
  std::vector<std::string> hAWindowText;
  std::vector<std::string> GrWindowList;
  // cams found by the last build
  std::vector<TCadCamPair> CamPairs;
  // the integration step last read ("h")
  double cIntStep = 0.02;

  // ---- reading a CAD text and building the model ----
  // reads a CAD text (a text when isText, else a file); builds the model unless keepAsRead
  bool ReadQWCadFile(const std::string& textOrFile, bool isText, bool keepAsRead);
  void SetFromQCF();
  void GetBodies();
  TBody* CreateBody();
  void AssignGO(bool useExisting);
  std::unique_ptr<TBasicElement> CreateGEByPart(TPart& part, bool byImageName);
  void AssignInertia();
  void ComputeBodyInertia(TBody& body);
  TBody* GetBodyForPart(TBasicElement* part);
  TPart* GetPartByName(const std::string& name);
  void PartNameToList(std::vector<std::string>& names, std::vector<TBasicElement*>& parts);
  void GetAssemblyListForPart(std::vector<TAssembly*>& list, TPart* part);
  // the free part name for a name read from the text
  std::string FreePartName(const std::string& name);
  // the position of an image file in the model's graphic objects; -1 when none
  int32_t ImageIndex(const std::string& fileName) const;
  void NoteImage(const std::string& fileName, int32_t goIndex) { fImageIndex[fileName] = goIndex; }

  // ---- editing bodies ----
  // the parts in add move into body (from the bodies that held them; a body
  // left without parts goes, with its joints to the base and to body), the
  // parts in remove leave it; every change is recorded in undo when given
  void RebuildBodies(TBody* body, const std::vector<TBasicElement*>& add, TUNDOList* undo,
                     const std::vector<TBasicElement*>& remove);
  // every two-body element on oldBody is moved to newBody
  void ResetBody(TBody* oldBody, TBody* newBody, TUNDOList* undo);
  // the body's graphic object; null when it has none
  TGraphicObject* BodyGraphicObject(TBody& body);

  // ---- joints from mates ----
  void ComputeJoints();
  bool DetectJoint(TJoint& joint);
  TJoint* GetJointByMate(TMate& mate);
  TJoint* GetJointForMate(TMate* mate);
  void GetCams();
  static int32_t CoordinateAxisIndex(const TVector3& v);
  static int32_t CadJointType(TJoint& joint);
  void Add1dofJoint(int32_t kind, TJoint& joint, const TVector3& p, const TVector3& a);
  TJoint* Add6dofJoint(const std::array<int32_t, 6>& flags, TJoint* joint, const TVector3& p);
  void AddCylindricJoint(TJoint& joint, const TVector3& a, const TVector3& p);
  void AddFlushJoint(TJoint& joint, const TVector3& n, const TVector3& p);
  void AddPlaneJoint(TJoint& joint, const TVector3& n, const TVector3& p);
  void AddLinePlaneJoint(TJoint& joint, const TVector3& a, bool planeFirst, const TVector3& side2Point,
                         const TVector3& P, const TVector3& b);

  // ---- settings and saving ----
  // the whole model as a CAD text file (written whole or not at all)
  bool SaveAsCad(const std::string& fileName);
  // the lines SaveAsCad writes
  void SaveAsCadLines(std::vector<std::string>& lines);
  // the CAD records as a CAD text: header, parts, mates, cams, gears, assemblies, end
  void SaveCadText(std::vector<std::string>& lines);
  // the model text; with full, the parts and the assembly tree first
  std::string SaveToString(bool full);
  using TQWMBSObject::SaveToString;
  void SetNewOrientation(const TMatrix3& m);
  std::string GetModelFile();

  // ---- container operations ----
  void Clear() override;
  // appends as the container does; a CAD model also hands over its parts and
  // mates, and its assembly tree becomes a sub-assembly of this one
  void Append(TQWCustomObject* source, TUNDOList* undoList) override;
  void SetDataPath(const std::string& path) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  TElementListRef GetElementList(TElementType kind, bool full, bool ownOnly) override;
  // a refresh of the building moves the bar of its step
  void RefreshProgress(double share) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TQWCADObject>(model);
  }

 private:
  void RemoveEmptyBody(TBody* body, TBody* into, TUNDOList* undo);
  int32_t ReadWindowBlock(TReadUtil& reader, std::vector<std::string>& lines, const std::string& opener);
  void IndexPartsAndBodies();
  TJoint* NewJoint(TBody* b1, TBody* b2, const std::string& name);
  // a long reading's building shows its progress: the step running goes from
  // percent from to percent to; share is the part of the step done (0..1)
  void BeginBuildStep(double from, double to);
  void BuildStepProgress(double share);
  // a ticker over a long loop of the step: the share from..to of the step it reaches
  auto StepTicker(double count, double from = 0, double to = 1) {
    return TProgressTicker(from, to, count, [this](double share) { BuildStepProgress(share); });
  }
  // while it lives, the model's long loops tell the share from..to of the
  // step they reach; the flag and the span before it come back when it ends
  class TStageShown {
   public:
    TStageShown(TQWCADObject& model, double from, double to)
        : model_(model), was_(model.fRefreshShown), shares_(model, from, to) {
      model.fRefreshShown = true;
    }
    ~TStageShown() { model_.fRefreshShown = was_; }
    TStageShown(const TStageShown&) = delete;
    TStageShown& operator=(const TStageShown&) = delete;

   private:
    TQWCADObject& model_;
    bool was_;
    TStageShares shares_;
  };
  double fStepFrom = 0, fStepTo = 0;
  bool fRefreshShown = false;  // the refresh running is the building's
  std::unordered_set<std::string> fPartNames;         // lower-cased names, while a text is read
  std::unordered_map<std::string, int32_t> fImageIndex;  // image file -> graphic object
  std::unordered_map<const TBasicElement*, TBody*> fBodyOfPart;
  std::unordered_map<std::string, TPart*> fPartByName;
  bool fReadingCad = false;
  // graphic objects by lower-cased part file name, while AssignGO runs
  std::unordered_map<std::string, std::set<int32_t>> fGOKeys;
  bool fGOKeysActive = false;
  // the part and body indices hold while a text is read and the model is built
  bool fIndexed = false;
  // the reading puts the object size back after the building: the building's
  // own size change refreshes nothing, the size put back refreshes the model
  bool fSizePutBack = false;
  // the size the reading puts back; the building left the images and the
  // scene's size to it
  double fSizeToPutBack = 0;
  bool fSizeAfterBuild = false;
  void PutBackSizeAfterBuild(double size);
  int32_t fCreateFrom = 0;  // parts before it have bodies
  TReadUtil* fReader = nullptr;
};

}  // namespace qw
