#pragma once
// Model description of a multibody system: the bodies, joints, force
// elements, contacts, connections, sensors and local systems of a model, the
// derived body and joint lists, the settings of equation generation, the
// model text and the access to elements by kind, name and handle.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/soil_data_set.h"
#include "model/custom_object.h"
#include "model/services.h"

namespace qw {

class TBiLinkElement;

enum TEquationType : int32_t { etNonlinear, etLinear };

// the type of a subsystem element: 0 none, 1 included, 2 external
int32_t SubsystemTypeOf(TBasicElement* subsystem);

// a long loop's progress: after every 1024 elements done (of count), report
// hears the share of from..to the loop has reached; nothing for an empty range
template <class TReport>
class TProgressTicker {
 public:
  static constexpr size_t kStride = 1024;
  TProgressTicker(double from, double to, double count, TReport report)
      : from_(from), to_(to), count_(count), report_(std::move(report)) {}
  // done: the elements done so far, the first one counting 1
  void operator()(size_t done) const {
    if (to_ > from_ && done % kStride == 0) report_(from_ + (to_ - from_) * static_cast<double>(done) / count_);
  }

 private:
  double from_, to_, count_;
  TReport report_;
};

class TQWMBSObject : public TQWCustomObject {
 public:
  explicit TQWMBSObject(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWMBSObject() override;
  TQWMBSObject* AsMBSObject() override { return this; }

  std::function<void(TQWMBSObject* sender)> fOnStartClear, fOnClear;
  std::vector<TBody*> fFullBodyList;      // own bodies, then those of all subsystem models
  std::vector<TBody*> fIncludedBodyList;  // own bodies and those of included subsystems
  std::vector<TBasicElement*> fFullJointList;  // body joints, own joints, subsystem joints
  std::function<void(double size)> FOnSizeChanged;
  std::vector<TBasicElement*> fObjectJointList;
  bool fNeedAutoDetection = false;
  int32_t fEquationGenerationMethod = 2;  // 0 direct, 1 articulated, 2 composite
  bool fEquationSymbolic = false;
  bool fEquationsOK = false;
  int32_t fNCoordinates = 0, fNConstraints = 0;
  std::function<void(TQWMBSObject* sender)> fOnDragCoordinatesCompute;
  bool fDrawCadGear = false;
  TBasicElement* fOwnerSubsystem = nullptr;  // the subsystem element whose model this is
  TOOList<TBody> BodyList;
  // joints, force elements and contacts; their classes file them here
  TOOList<TBasicElement> JointList, WFrcList, BFrcList, STrqList, LFrcList, CFrcList, AFrcList, SFrcList;
  TOOList<TBasicElement> ConnList;              // connections to the external body
  TOOList<TBasicElement> CollisionHandlerList;  // saved, never filled by the reader
  std::vector<TOOList<TBasicElement>*> TwoBodyDataList;
  std::vector<TElementListRef> VisibleDataList;  // lists whose elements carry image indices
  bool JacobianMatricies = false;
  TEquationType EquationType = etNonlinear;
  int32_t EquationLanguage = -1;  // -1 unset, 0 Pascal, 1 C++
  double MaxWeight = 0.0;
  bool AutoGravity = true;
  std::vector<int32_t> JointSequence{0};
  bool TreeModified = false;
  TBody* DragBody = nullptr;
  bool ComputeConstraintsByDrag = true;
  bool IsMainObject = true;
  int32_t GearsCompCount = 0;
  double cTSimulation = 0.0, cTInterval = 0.0, cIntError = 0.0;
  int32_t ObjectNDOF = 0;
  double ConstrErrTol = 1e-8;
  std::vector<double> XInitial, VInitial;
  TOOList<TBasicElement> CadGearList;
  TOOList<TSensor> Sensors;
  TOOList<TLocalSC> LocalSC;
  // the soil parameter sets, chosen by name by the soil contacts
  TOOList<TSoilDataSet> SoilDataSets;
  // the set of that name (blanks around it ignored), or null
  TSoilDataSet* FindSoilDataSet(const std::string& name) const;

  // ---- container operations ----
  void SetObjectSize(double size) override;
  // SetObjectSize; with leftToOwner, the owning model refreshes this model,
  // its images and its sub-models, after the change, and tells the models
  // listed there of their size after it: this model and each sub-model whose
  // size changes join the list
  void ChangeObjectSize(double size, std::vector<TQWMBSObject*>* leftToOwner);
  void SetObjectType(TObjectType type) override;
  bool CanChangeType(TObjectType type);
  bool IsSimpleObject() const { return FObjectType != otRailVehicle; }
  void SetModified(bool value) override;
  void Clear() override;
  void Refresh() override { Refresh(false); }
  void Refresh(bool recursive);
  // during a refresh of this model: the share of the refresh done (0..1), after each of its stages
  // and every 1024 elements of its long ones; the model itself does nothing with it
  virtual void RefreshProgress(double share) { (void)share; }
  // while it lives, the stage running spans the shares from..to of a refresh;
  // the span before it comes back when it ends, by an exception too
  class TStageShares {
   public:
    TStageShares(TQWMBSObject& model, double from, double to) : model_(model), was_(model.fRefreshShares) {
      model.fRefreshShares = {from, to};
    }
    ~TStageShares() { model_.fRefreshShares = was_; }
    TStageShares(const TStageShares&) = delete;
    TStageShares& operator=(const TStageShares&) = delete;

   private:
    TQWMBSObject& model_;
    std::pair<double, double> was_;
  };
  // the stage's long loops (the tree's search, the placement) tell the share
  // they reach (the fraction of the stage done, 0..1); nothing outside a stage
  void StageProgress(double fraction);
  // a ticker over such a loop: the fraction from..to of the stage it reaches
  auto StageTicker(double from, double to, double count) {
    return TProgressTicker(from, to, count, [this](double fraction) { StageProgress(fraction); });
  }
  void RefreshPositions(bool recursive);
  // rebuild the derived lists (the first argument is not used); while the
  // model reads its text the body lists are rebuilt once, when next asked
  void OnBodyListChanged(bool ignored, bool recalcTree);
  void EnsureBodyLists();
  void OnJointListChanged(bool ignored, bool recalcTree);
  int32_t FullIdentifiersCount();
  std::string GetPathToName();
  // the task libraries of the model and of its external subsystems exist
  // (needed only where equations are generated symbolically)
  virtual bool TaskLibrariesExist();

  // ---- subsystems and connections ----
  // placement of this model and of all subsystem models in the top model
  void CalcSSPosition();
  // a two-body element of a subsystem linked to a body of this model's
  // equations through a connection
  bool IncludedElement(TBasicElement* element);
  // removes connections that lost their element or their body
  void RecalcConnection();
  // re-links elements and connections after the subsystem model sub was
  // replaced or read again
  void CorrectConnection(TQWMBSObject* sub);
  bool HasExtSubsystems();
  bool NoLinearExternalSubsystem();
  bool AllEquationsUpToDate();
  std::vector<std::string> GetExtSubsPaths();
  bool HasChildren(const std::string& folder);
  void SaveConnections(std::vector<std::string>& lines);
  // the model text as one string with CR LF line ends
  std::string SaveToString();

  // ---- side files of the model folder ----
  // the model text into a file of an existing folder (no history, no side files)
  bool SimpleSave(const std::string& fileName);
  // the data files of the time functions of the joints, with their folders
  std::vector<std::string> GetTFileList();
  // "GoPosition.dat": the graphic objects' vertices and the bodies' placements
  bool SaveGOandPositions();
  // the Z-surface graphic objects, each once, in the order of first use
  std::vector<int32_t> ZSurfaceObjects();
  // "zsurface.dat" of the current model folder: the Z-surfaces' search trees
  void SaveRegularZSurfaceToFile();
  void ReadRegularZSurfaceFromFile();

  void CalcTree(bool full);
  // while set, CalcTree(true) keeps the full tree built last: the caller has
  // changed no body and no joint since (the CAD build sets it after its joints);
  // a change of the body or joint list told to the model clears it
  bool KeepFullTree = false;
  void CalcSystemPosition(bool initial);

  // ---- kinematic tree, ground and assembly ----
  // what the special-force code tells of an element of SFrcList
  using TSpecialForceInfo = qw::TSpecialForceInfo;
  // places the bodies; with joints given only those compute their relative position
  void CalcSystemPosition(bool initial, const std::vector<TBasicElement*>* joints);
  // the initial placement and then the present one, over one build of the tree
  // (placing builds nothing the tree depends on)
  void CalcInitialAndPresentPosition();
  int32_t SuggestGenerationMethod();
  bool CanArticulated();
  int32_t FictTreeJointCount();
  // ground body and fictitious joints
  TBody* AddGround(const std::string& name);
  void AddFictJoints();
  TBody* GroundBody();
  void RemoveExternal();
  bool NeedFixation();
  bool FixationExists();
  void RemoveEmptyET();
  virtual bool IsCaterpillar() { return false; }
  // joints taken out by RemoveExternal; kept alive, not in any list
  std::vector<std::unique_ptr<TBasicElement>> fRemovedExternalJoints;
  // the input-mode placement: the coordinates of the joints kept in the tree
  // and their fixes (1-based accessors over 0-based storage); the assembly
  // solver (simulation/algorithms/assembly.h) sizes and reads them
  std::vector<double> iXArray;
  std::vector<int32_t> iFixArray;
  double& iX(int32_t c) { return iXArray.at(static_cast<size_t>(c - 1)); }
  int32_t& iFix(int32_t c) { return iFixArray.at(static_cast<size_t>(c - 1)); }

  // ---- model check ----
  // Collects the problems of the model and of its elements into errors;
  // context names the model in the lines, owner goes with a missing-name
  // line. DataOK becomes False when any line of errors is an error line.
  void Verify(TProblemList& errors, const std::string& context, TBasicElement* owner) override;
  // the check with a list of its own; the outcome is DataOK
  void Verify(const std::string& context);

  // ---- model text ----
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void Save(std::vector<std::string>& lines) override;
  bool ReadFromFile(const std::string& path) override;
  bool ReadFromString(const std::string& text) override;
  bool SaveToFile(const std::string& path) override;
  void ElAssign(TBasicElement* source, bool keepHandles) override;

  // ---- access by kind, name and handle ----
  int32_t ElementCount(TElementType kind, bool full, bool recursive) override;
  TBasicElement* GetElement(int32_t index, TElementType kind, bool full) override;
  // the list that holds a kind (null for a kind without one)
  TElementListRef GetElementList(TElementType kind, bool full, bool ownOnly) override;
  int32_t IndexOfElement(TElementType kind, TBasicElement* element, bool full);
  int32_t GetElementLocalIndex(TElementType kind, TBasicElement* element) override;
  int32_t GetBodyIndex(TBody* body);
  int32_t GetGlobalBodyIndex(TBody* body);
  int32_t GetBodyLocalNumber(TBody* body);
  TBody* GetBodyByName(const std::string& name);
  int32_t GetBodyIndexByName(const std::string& name) { return GetBodyIndex(GetBodyByName(name)); }
  std::string GetBodyNameByIndex(int32_t n);
  int32_t GetJointIndexByName(const std::string& name);
  std::string GetJointNameByIndex(int32_t n);
  std::string GetBodyName(TBody* body);
  std::string GetBodyFullName(TBody* body);
  // 0-based places of a body in BodyList and of a joint in JointList, -1 when
  // absent; a save asks in list order, so the place after the last one found
  // is tried first
  int32_t SavePositionOf(const TBody* body) const;
  int32_t SavePositionOf(const TBasicElement* joint) const;
  std::string GetObjectFullName(TQWCustomObject* model, bool withTop);
  TBasicElement* GetElementByFullName(TElementType kind, const std::string& name, bool fromTop) override;
  // an identifier by its full name: "subsystem.name" or a name of this model
  TIdentifier* GetIdentifierByFullName(const std::string& name);
  // body points over the full body list: points, vectors, oriented points of each body
  int32_t BodyPointCount();
  TQW3DPoint* GetBodyPoint(int32_t index);
  TBasicElement* GetElementByHandle(TElementType kind, int32_t handle);
  TBasicElement* GetElementByGLHandle(int32_t glHandle);
  TCustomGraphicObject* GetGOByName(const std::string& name);
  TQWMBSObject* GetSubsystem(int32_t index, int32_t subsType);
  int32_t SubsCount(int32_t subsType);
  TBody* BodyWithGreatestMass();
  int32_t RailVehicleSubsCount();

  // ---- queries and bulk operations ----
  // the first element of a kind whose comment matches (exactly, or from the
  // first occurrence of the pattern's first letter), letter case ignored
  TBasicElement* GetElementByComment(TElementType kind, const std::string& comment, bool exact);
  void GetElementListByComment(TElementType kind, const std::string& comment, bool exact,
                               std::vector<TBasicElement*>& list);
  int32_t CountByTextAttribute(TElementType kind, const std::string& text, bool byAttribute);
  TBasicElement* ElementByTextAttribute(TElementType kind, int32_t index, bool byAttribute, const std::string& text);
  // the element's index in its own list, else that of the first element with its handle
  int32_t GetElementLocalIndexEx(TBasicElement* element);
  // the body point whose tag is the whole number in text
  TQW3DPoint* FindPoint(const std::string& text);
  int32_t OrientedPointCount();
  TQW3dOrientedPoint* GetOrientedPoint(int32_t index);
  // some two-body element here or in a subsystem model detects its points automatically
  bool HasAutoDetection();
  // the total list: bodies, joints, subsystems, bipolar, linear, contact, vector,
  // special forces, graphic objects, torques, curves (own lists only)
  int32_t TotalElementCount();
  int32_t LocalElementCount(TElementType kind);
  TBasicElement* GetLocalElement(int32_t index, TElementType kind);
  TBasicElement* ElementFromTotalList(int32_t index, TElementType& kind, int32_t& localIndex);
  void ClearByAttribute(const std::string& text);
  // removes and frees the element at index of a kind's own list; bodies are
  // detached first and the lists rebuilt after
  void RemoveElement(int32_t index, TElementType kind);
  // detaches every body of a subsystem's model before the subsystem goes
  void StartSubsystemDeleting(TBasicElement* subsystem, bool silent);
  void SetTotalAttribute(const std::string& text);
  void ClearResults();
  void AllBodyVisible();
  bool AnyBodyHidden();
  double TotalMass();
  bool EquationsUpToDate() const { return !fEquationSymbolic || fEquationsOK; }
  // the sum of the joints' coordinate numbers (their GetCoordNumber(flag))
  int32_t GetCoordNumber(bool flag);
  // coordinates of the joints that are not cut (and, withKeptCut, of cut
  // joints that cannot be removed); overElements: the joints of every kind
  // list, else JointList
  int32_t TotalDOFCount(bool withKeptCut, bool overElements);
  // "joint full name: k" of the n-th coordinate (1-based); "" beyond the last
  std::string CoordComment(int32_t n);
  // joints that need constraint equations
  int32_t NeedConstraintCount();
  // special forces of the kind that etSpring, etBushing, etCam or etGearing
  // names, subsystems included; 0 for other kinds
  int32_t SpecialElementCount(TElementType kind, bool full);
  // the data of the index-th of those; null when none
  TBasicElement* GetSpecialElement(int32_t index, TElementType kind, bool full);
  // contacts of kind 0 (point on plane) for etPointsPlaneContact
  int32_t ContactElementCount(TElementType kind, bool full);
  TBasicElement* GetContactElement(int32_t index, TElementType kind, bool full);
  // the first graphic object whose part file name is text; -1 when none
  int32_t GOIndexByFileName(const std::string& text);
  // the largest size of the images of the bodies (subsystems included); 0 when none
  double MaxBodyImageSize();
  // every graphic object moves and turns its point-cloud elements
  void ApplyTransformationToASC(const TVector3& shift, const TMatrix3& matrix);
  // a plane-point contact of the model (subsystems included) whose plane is limited
  bool HasLimitedPlaneContact();
  // every joint takes its coordinates from the last simulation state
  void RefreshFromSimulation();
  // the first joint coordinate force whose law is a curve list (or a force
  // list that starts with one): the identifier it names and its curve count;
  // identifier stays null when there is none
  void GetJFrcCurveListData(TIdentifier*& identifier, int32_t& count);
  // the bodies outside the kinematic tree, grouped by the joints that link
  // them (rods, mates, constant-velocity joints and contacts do not link);
  // empty when every body is in the tree
  std::vector<std::vector<TBody*>> TreeLists();

  // ---- dragging models and gear components ----
  bool CanDragElement(TBasicElement* element) override;
  // the drag object of the model: the element that stands for it, with its hints
  std::unique_ptr<TDragElement> CreateDragElement();
  void AddDragHints(std::vector<std::string>& hints) override;
  bool AcceptElement(const TDropObject& target, std::string& text) override { return true; }
  void IdentsFromDrop(double scale) override;
  void CorrectIdentsBeforeDrop();
  std::string CurrentGearName();
  int32_t DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra) override;
  void RefreshFromDropWithNewIdents();

  // ---- name lists ----
  std::unique_ptr<TNamedList> GetElementNameList(TElementType kind, bool onlyComplete, bool reserved) override;
  std::unique_ptr<TNamedList> GetBodyNameList();
  std::unique_ptr<TNamedList> GetSubsNameList(bool withHeader);
  std::unique_ptr<TNamedList> GetIdentNameList(bool numericOnly, bool byPages);
  std::unique_ptr<TNamedList> GetIdentNameListForPage(int32_t page, bool numericOnly);
  TNamedList GetNameListSimple(TElementType kind, bool full) override;
  void AddElementNames(TElementType kind, std::vector<std::string>& lines);
  // the scalar force laws of the bipolar forces, torques, special forces and joints
  TNamedList GlobalScalarFrcList();
  // the body statements of a two-body element: body 1 and the stored body 2
  // (written when the effective body 2 is set)
  void BodyNamesForSave(TBody* body1, TBody* body2, TBody* actualBody2, std::string& text);

  // ---- editing, merging and undo ----
  // also the bodies, joints, forces, contacts, connections, variables,
  // curves, sensors and local systems of source
  void Append(TQWCustomObject* source, TUNDOList* undoList) override;
  void DoExchange(TBasicElement* element, int32_t newIndex, int32_t oldIndex) override;
  void GOConnectionHandles(TCustomGraphicObject* go, std::vector<int32_t>& codes) override;
  void RestoreGOConnectionHandles(TCustomGraphicObject* go, const std::vector<int32_t>& codes) override;
  // the identifier scan of the model, with undo recording (data: a TScanRecord or null)
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  // the number of uses of name in the elements of a kind; touched gets the users
  int32_t GetElementsDependingOnIdent(TElementType kind, const std::string& name, bool full,
                                      std::vector<TBasicElement*>* touched);
  bool SetIdentifierValue(const std::string& name, bool fromTop, double value);
  void ReplaceBody(TBody* newBody, TBody* oldBody, const std::string& attribute);
  // the links to a body that is deleted are cleared (handles kept); with
  // detach its connections are kept by their elements for undo
  void StartBodyDeleting(TBody* body, bool detach);
  void BodyDeleteKeepHandle(TBody* body) { StartBodyDeleting(body, false); }
  void StartGODeleting(TCustomGraphicObject*) {}
  void OnDestroyGO(int32_t index) override;
  void OnDeleteCurve(TBasicElement* curve);
  void OnDestroyWFrc(TBasicElement* law);
  void ClearFictitious();
  void ClearExternal();
  bool SetGOtoBody(const std::string& text, const std::string& bodyName);
  void AddFromDrop(TQWMBSObject* source, const TVector3& position);
  // link codes: 10,000,000 * role + handle of the linking element
  void BodyConnectionHandles(TBody* body, std::vector<int32_t>& codes);
  void RestoreBodyConnectionByHandles(TBody* body, const std::vector<int32_t>& codes);
  void RestoreGOAssignment();
  void CorrectBody(TQWMBSObject* searchModel, TBody*& bodyRef, bool force, int32_t handle);
  void CorrectBiLinkElement(TQWMBSObject* searchModel, TBiLinkElement* element);
  void CancelExternalConnections();
  void CorrectExternalConnection(TQWMBSObject* otherModel);
  void RestoreExternalConnection(TBody* body);
  // the two-body elements of the model and of all its subsystems, kind by kind
  std::vector<TBiLinkElement*> AllTwoBodyElements();

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TQWMBSObject>(model);
  }

 private:
  void RebuildBodyLists(bool ignored, bool recalcTree);
  // CalcTree(true) keeps the tree built last
  bool TreeKept() const { return KeepFullTree && !fBodyListsDirty; }
  // a ticker over a long loop of a refresh: the share from..to of it reached
  auto RefreshTicker(double from, double to, double count) {
    return TProgressTicker(from, to, count, [this](double share) { RefreshProgress(share); });
  }
  // the shares of a refresh that the stage running spans (from, to), set by
  // TStageShares; empty outside a stage
  std::pair<double, double> fRefreshShares;
  int32_t fReadDepth = 0;         // nesting of this model's own text reading
  bool fBodyListsDirty = false;   // a body was read since the lists were built
  mutable int32_t fBodySaveHint = -1, fJointSaveHint = -1;  // places SavePositionOf found last
};

}  // namespace qw
