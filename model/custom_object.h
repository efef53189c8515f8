#pragma once
// Model container base: the element that holds a model. It owns the
// identifiers, user variables, curves, graphic objects, subsystem elements,
// gravity expressions, the placement of a subsystem model inside its owner
// and the scene settings, and reads and writes the fixed sections of the
// model text. The full model description derives from it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/graphic_enums.h"
#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/graphic_object_base.h"
#include "model/undo.h"
#include "modeltext/expressions/expression_type.h"

namespace qw {

// chains of owning models and elements are short; a longer one is a cycle
constexpr int32_t kMaxModelDepth = 10000;

class TIdentifierList;
class TIdentifier;
class TComputeSource;
class TWizardForm;          // the model editor window, defined by the input side
class TInpAnimationWindow;  // the input animation window, defined by the input side
class TQWVariable;
struct TSimilarIdentEntry;

// the graphic objects of a model, 0-based, owned
class TGrObList : public TOOList<TCustomGraphicObject> {
 public:
  // the graphic object at index; null outside 0..Count-1
  TCustomGraphicObject* GetItem(int32_t index) const {
    return index >= 0 && index < Count() ? Items(index) : nullptr;
  }
};

// TSelectionStyle (ssGabarites, ssContour) comes from foundation/graphic_enums.h
enum TMouseRotationStyle : int32_t { mrsX, mrsY, mrsZ, mrsSphere };
enum TObjectType : int32_t { otMBSSimple, otRailVehicle };

// One entry of a name list: a text with an object. In the nested lists of
// a model a text ending in "#" is a leaf with its element (or, in the lists
// of identifiers, its identifier), one ending in "$" a branch that owns the
// list of its children, any other a header.
struct TNamedEntry {
  std::string Text;
  TBasicElement* Object = nullptr;
  std::unique_ptr<std::vector<TNamedEntry>> Children;  // a branch's entries
  TIdentifier* Identifier = nullptr;
};
using TNamedList = std::vector<TNamedEntry>;

// A read-only view of a list of elements of any element class: the lists
// of a model and the derived lists, without copying them.
class TElementListRef {
 public:
  TElementListRef() = default;
  template <class T>
  static TElementListRef Of(const TList1<T>& list) {
    TElementListRef r;
    r.fList = &list;
    r.fCount = [](const void* l) { return static_cast<const TList1<T>*>(l)->Count(); };
    r.fItem = [](const void* l, int32_t i) -> TBasicElement* { return static_cast<const TList1<T>*>(l)->Items(i); };
    return r;
  }
  template <class T>
  static TElementListRef Of(const std::vector<T*>& list) {
    TElementListRef r;
    r.fList = &list;
    r.fCount = [](const void* l) { return static_cast<int32_t>(static_cast<const std::vector<T*>*>(l)->size()); };
    r.fItem = [](const void* l, int32_t i) -> TBasicElement* {
      return (*static_cast<const std::vector<T*>*>(l))[static_cast<size_t>(i)];
    };
    return r;
  }
  explicit operator bool() const { return fList != nullptr; }
  int32_t Count() const { return fList ? fCount(fList) : 0; }
  // the item at 0-based index i; null outside the list
  TBasicElement* Item(int32_t i) const { return fList && i >= 0 && i < Count() ? fItem(fList, i) : nullptr; }
  const void* Identity() const { return fList; }

 private:
  const void* fList = nullptr;
  int32_t (*fCount)(const void*) = nullptr;
  TBasicElement* (*fItem)(const void*, int32_t) = nullptr;
};

// the model-text version being read (70 when it does not convert)
extern int32_t ModelTextVersion;
// the program's version text, shown when a newer model text is read
extern const char* const ProgramVersionText;

// ---- editing, merging and undo ----
// the kind of a dropped component, from its file name
enum TObjectDragType : int32_t {
  odtSimpleElement, odtGears2, odtGearsInt2, odtGearsCone2, odtGearsCone2_1, odtGearsCone2_2, odtGearSingle,
};

// a name a model folder can have: one path component, no "." or "..", no
// control characters, at most 255 bytes
bool IsValidModelName(const std::string& name);

class TQWMBSObject;

class TQWCustomObject : public TVisualElement {
 public:
  // Create(owner model)
  explicit TQWCustomObject(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWCustomObject() override;
  // the object as a full model description, else null (what every element
  // made with the model asks, without a search of the class hierarchy)
  virtual TQWMBSObject* AsMBSObject() { return nullptr; }
  TQWCustomObject* AsCustomObject() override { return this; }

  bool FWasModified = false;
  int32_t FBackGroundColor = 0xFFFFFF;
  int32_t FGridColor = 0x004040;
  float FAxesSaturation = 100.0f;
  double FGridStep = 0.5;
  TSelectionStyle FSelectionStyle = ssContour;
  std::array<double, 3> FAxeLength{3.0, 3.0, 3.0};  // axes 1..3 at 0..2
  std::function<void(TBasicElement* element)> fonShowActiveElement;  // fired by the top model
  TBasicElement* fActiveElement = nullptr;
  std::function<void()> FOnDestroy;
  std::string fObjectIdentifier;  // identifier of a subsystem model
  int32_t fSimGlobalIndex = 0, fSimLocalIndex = 0;
  std::function<void(std::vector<std::string>& lines)> FSaveDesktop;  // appends the view settings
  int32_t AppendGOIndex = -1;
  TBasicDragElement* LastAdded = nullptr;
  TBasicElement* FlActiveElement = nullptr;
  TMouseRotationStyle fMouseRotationStyle = mrsZ;
  bool fComputeNormals = true;
  bool fSimplifiedMovements = false;
  TWizardForm* fWizardForm = nullptr;  // the editor window of the model, when open
  int32_t FMBSIdentifierCount = 0;
  bool fMousePickMode = true;
  std::function<void(bool modified)> fOnModified;
  std::string fMainObjectIdentifier;  // the model as a whole in expressions
  TObjectType FObjectType = otMBSSimple;
  TBasicDragElement* hDragElement = nullptr;
  bool NeedRefresh = true;
  std::string fPath;  // the folder that holds the model's folder
  // the model's folder when it was last read or saved ("" for a new model)
  std::string fSavedFolder;
  bool fTextRead = false;  // the last reading met a statement or block of a model
  bool fModified = false;
  double fObjectSize = 1.0;
  TOOList<TBasicElement> SubsList;  // subsystem elements
  TOOList<TQWVariable> VarList;     // user variables
  TOOList<TBasicElement> CurveList;
  TGrObList GOList;
  // the stored settings of the model's view window ("with animwindow;"); none until read or made by a window
  std::unique_ptr<TCustomWindowBlock> AWindowBlock;
  std::unique_ptr<TIdentifierList> IdentifierList;  // the model's identifiers, made with the model
  double LinearIncrement = 0.05;
  double AngleIncrement = 5.0;
  int32_t SceneIndex = -1;
  TVector3 nGravity{0.0, 0.0, 0.0};
  std::array<std::string, 3> Gravitation{"", "", "-1.0"};
  TVector3 basePosition{0.0, 0.0, 0.0};
  TMatrix3 baseOrientation;
  std::array<std::array<std::string, 3>, 2> ssPosition;  // ro1 and ro2 of a subsystem model
  TMatrix3 LocalOrientation;
  TVector3 LocalPosition{0.0, 0.0, 0.0};
  std::array<int32_t, 3> AxisIndicies{0, 0, 0};
  std::array<double, 3> Angles{0.0, 0.0, 0.0};
  bool DataOK = false;
  bool NewCreated = false;
  TMatrix3 DesktopOrientation;
  TVector3 DesktopPoint{0.0, 0.0, 0.0};
  double DesktopDistance = 10.0;
  bool FromOldVersion = false;
  double SensitivityThreshold = 0.05;
  bool UnDoProcess = false;
  int32_t PreviousUnDoOperation = 0;
  bool isFemObject = false;
  TObjectDragType ObjectDragType = odtSimpleElement;  // kind of a dragged component
  std::unique_ptr<std::vector<TIdentifier*>> IdentRapidEvaluationList;  // made on demand
  bool isTrainSimpleVehicle = false;
  // the last read of the model file stopped early; the next save keeps the
  // old file as "<file>.bak" first
  bool ReadWasPartial = false;
  TInpAnimationWindow* InpAWindow = nullptr;  // the model's input animation window, not owned

  // ---- virtual operations of the container ----
  virtual void SetObjectSize(double size);
  virtual void SetObjectType(TObjectType type) { FObjectType = type; }
  virtual void SetModified(bool value);
  virtual void FindDragHandle();
  virtual std::string GetModelFolder();
  virtual void Clear();
  // the lookups by kind belong to the full model description; the base has
  // no elements of its own beyond graphic objects and identifiers
  virtual int32_t ElementCount(TElementType kind, bool full, bool recursive);
  virtual TBasicElement* GetElement(int32_t index, TElementType kind, bool full);
  void Refresh() override {}
  virtual TBasicElement* GetElementByFullName(TElementType kind, const std::string& name, bool fromTop) {
    return nullptr;
  }
  virtual int32_t GetElementLocalIndex(TElementType kind, TBasicElement* element) { return -1; }
  // the list that holds a kind; the base answers for graphic objects
  virtual TElementListRef GetElementList(TElementType kind, bool full, bool ownOnly);
  virtual bool CanDragElement(TBasicElement* element);
  virtual void OnDestroyGO(int32_t index) {}
  virtual std::unique_ptr<TNamedList> GetElementNameList(TElementType kind, bool onlyComplete, bool reserved) {
    return nullptr;
  }
  virtual TNamedList GetNameListSimple(TElementType kind, bool full) { return {}; }

  // ---- element protocol ----
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void EventAfterRead() override;
  void Save(std::vector<std::string>& lines) override;
  // the top model refuses a name that is no valid folder name (message 386)
  void SetName(const std::string& name) override;
  bool ReadFromFile(const std::string& path) override;
  bool SaveToFile(const std::string& path) override;
  bool BeforeRewrite(const std::string& fileName) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Draw() override {}

  // fActiveElement = element; the top model's fonShowActiveElement is fired
  void SetActiveElement(TBasicElement* element);
  // the top model: this model when it has no owning model
  TQWCustomObject* RootObject();
  void SetBackGroundColor(int32_t value) { FBackGroundColor = value; }
  void SetGridColor(int32_t value) { FGridColor = value; }
  void SetAxesSaturation(float value) { FAxesSaturation = value; }
  void SetGridStep(double value) { FGridStep = value; }
  void SetAxeLength(int32_t i, double value) { FAxeLength.at(static_cast<size_t>(i - 1)) = value; }
  double GetAxeLength(int32_t i) const { return FAxeLength.at(static_cast<size_t>(i - 1)); }
  void SetPath(const std::string& path) { fPath = path; }
  void SetSelectionStyle(TSelectionStyle value) { FSelectionStyle = value; }
  void SetMouseRotationStyle(TMouseRotationStyle value) { fMouseRotationStyle = value; }
  // refreshes the identifiers, then evaluates the gravity into nGravity
  void RefreshNumeric() override;
  std::string GetMainObjectIdentifier();

  // ---- names ----
  // the element's name extended to the left by the names of its owning
  // models joined with "."; owners are added while there is one and toTop is
  // set or the owner is not this model; a null element gives ""
  virtual void GetElementFullName(TBasicElement* element, bool toTop, std::string& name);
  // the first free name for a new element of a kind
  void GetStdName(TElementType kind, const std::string& baseName, std::string& name, int32_t localIndex = -1);
  // baseName followed by 1, 2, ... until no element of the kind has the name
  void GetElementUniqueName(TElementType kind, const std::string& baseName, std::string& name);
  void RefreshNames(TElementType kind);
  virtual void SetObjectIdentifier(const std::string& text);
  // the model of the i-th subsystem element; null outside the list
  TQWCustomObject* GetSubsystemModel(int32_t i);

  // ---- identifiers ----
  void SetIdentValue(const std::string& name, bool recursive, double value);
  virtual void SetSingleIdentValue(const std::string& name, double value);
  // Identifier lookup of the model: the value of its numeric identifier of
  // that name; false when there is none or it holds an expression.
  virtual bool GetNumericIdentValue(const std::string& name, double& value);
  // The like-named numeric identifiers of the model and of its subsystems'
  // models: "full name (value)" with 8 significant digits when withValues.
  virtual void GetSimilarIdents(const std::string& name, bool withValues, std::vector<TSimilarIdentEntry>& list);
  void GetIdentifiersFromElement(TIdentifierList& target, TBasicElement* element);
  void AppendIdentsFromExpression(const std::string& text, TQWCustomObject* source);
  void AddToIdentRapidEvaluationList(const std::vector<TIdentifier*>& identifiers);
  void RapidRefreshIdentValues();
  void ClearIdentRapidEvaluationList();
  void SetNilRapidIdent();
  void SetSimLocalIndex(int32_t i);
  void SetSimGlobalIndex(int32_t i);
  TIdentifier* GetIdentifier(int32_t i);
  int32_t IdentifierCount();

  // ---- editing, merging and undo ----
  TUNDOList UndoList;              // undo records, owned
  TModifyItem* fUnDoPtr = nullptr;  // current undo record
  // setting null also sets PreviousUnDoOperation to 0
  void SetUnDoPtr(TModifyItem* item);
  // frees the undo records while the model still holds its elements
  void ClearUndo();
  // Moves the identifiers, graphic objects and subsystem elements of source
  // into this model; with an undo list an "added" record per element.
  virtual void Append(TQWCustomObject* source, TUNDOList* undoList);
  // moves every element of from to the end of to (see AppendedElement)
  template <class T>
  void AppendList(TOOList<T>& from, TOOList<T>& to, TUNDOList* undoList) {
    for (int32_t guard = from.Count(); from.Count() > 0 && guard >= 0; --guard) {
      LastAdded = dynamic_cast<TBasicDragElement*>(from.Last());
      T* e = from.First();
      std::unique_ptr<T> item = e ? from.Extract(e) : nullptr;
      if (!item) {
        from.Delete(0);
        continue;
      }
      to.Add(std::move(item));
      AppendedElement(e, undoList);
    }
  }
  // an element moved into this model: owner, image index, bodies, undo record
  void AppendedElement(TBasicElement* element, TUNDOList* undoList);
  // whether a graphic object may move from oldIndex to newIndex (references
  // always point to earlier graphic objects); True for other elements
  bool AcceptExchange(TBasicElement* element, int32_t newIndex, int32_t oldIndex);
  // after a graphic object moved from oldIndex to newIndex: every index is corrected
  virtual void DoExchange(TBasicElement* element, int32_t newIndex, int32_t oldIndex);
  bool UnDoExists();
  bool ReDoExists() { return fUnDoPtr != nullptr; }
  void CurrentUnDoIndex(bool backward, int32_t& index);
  // a graphic object kept as an undo copy gets the position number -1
  void CorrectUNDOCopy(TBasicElement* copy);
  // the gravity expressions and the object size of source
  void AssignBasic(TQWCustomObject* source);
  void SetComputeNormals(bool value);
  bool CanComputeEdges();
  void ComputeEdges();
  // diagonal of the box of all graphic objects; 1.0 for an empty scene
  double CalcObjectSize();
  static TObjectDragType GetDragType(const std::string& fileName);
  // Codes of the references to a graphic object that is being deleted: the
  // model's handle when it is the scene, then (element position + 1) *
  // 1,000,000 + handle for each kind-12 element of a later graphic object
  // that refers to it, then (for a full model) the handle of each element
  // that shows it, negated for a body whose inertia comes from its image.
  virtual void GOConnectionHandles(TCustomGraphicObject* go, std::vector<int32_t>& codes);
  // the references of the codes again, after go is back in the list
  virtual void RestoreGOConnectionHandles(TCustomGraphicObject* go, const std::vector<int32_t>& codes);
  // the model holds the element in its own list of the element's kind
  bool ElementPresented(TBasicElement* element);
  // the 0-based index of an element in its own list of its kind; -1 when not there
  int32_t UndoIndexOf(TBasicElement* element);
  // frees the live element of a record unless the model holds it again, and
  // clears it in every other record
  void SafeUndoElementDelete(TModifyItem* record);

  // ---- user variables ----
  bool FindVariable(const std::string& fullName, TQWVariable*& variable);
  // The calculator's user-variable lookup: 0 and the variable when the model
  // has one of that name, else -1; model becomes this model.
  virtual int32_t GetVariableReference(const std::string& name, TComputeSource*& variable, TQWCustomObject*& model);
  TNamedList GetVariableList(TExpressionType expressionType);
  bool ExpressionDependsOnVariable(const std::string& text);
  bool DependenceVarTest(TQWVariable* variable, TNamedList& list);
  std::vector<TQWVariable*> DependentVarList(TQWVariable* variable);

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  // the generic reading loop of the element base
  int32_t InheritedReadLoop(TReadUtil& reader, std::string& command);
  // the subsystem models in SubsList order (null entries left out);
  // withExternal includes models of external subsystems
  std::vector<TQWCustomObject*> SubsystemModels(bool withExternal);
  // the size and the step of linear edits of a size change, without the
  // refresh of the images that SetObjectSize makes
  void TakeObjectSize(double size);
};

}  // namespace qw
