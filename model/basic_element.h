#pragma once
// Element framework: the base of every element of a model (name, owning
// model, handle, comments, result histories, the common text keys), the
// bases of elements that can be dropped into a model and of elements drawn
// through a graphic object, and the object carried during a drag-and-drop.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modeltext/read_write_element.h"

namespace qw {

class TBasicElement;
class TBasicDragElement;
class TBiLinkElement;
class TJoint;
class TVisualElement;
class TQWCustomObject;
class TQWMBSObject;
class TSimBasicElement;  // run-time element, defined by the simulation code
struct TScanRecord;
class TGrid;  // scene grid, defined by the graphics code

// element kinds
enum TElementType : int32_t {
  etNoType, etBody, etJoint, etSubsystem, etBFrc, etLFrc, etCFrc, etAFrc, etSFrc, etExternal,
  etCoordinate, etGO, etIdentifier, etBodyPoints, etWFrc, etFESensor, etPart, etMate, etET,
  etConnection, etSensor, etBearing, etPoint, etOrientedPoint, etInterface, etVariable,
  etFEStressSensor, etFEStrainSensor, etSTrq, etCurve, etSpring, etBushing, etCam, etGearing,
  etPointsPlaneContact, etMBSSubsystem, etGE, etLSC, etFEPaint,
};

// special role of an element ("train", "rail_vehicle", "shock_absorber" in the text)
enum TInternalType : int32_t { itNoType, itTrain, itRailVehicle, itShockAbsorber };
// an element keeps its kind and its role in a byte each
static_assert(etFEPaint < 128 && itShockAbsorber < 128);

// Handle of the next element made: every element constructor takes it and
// increases it.
extern int32_t ElementHandleCounter;

// one line of a problem list, with the element it concerns (or null)
struct TProblemLine {
  std::string Text;
  TBasicElement* Element = nullptr;
};
using TProblemList = std::vector<TProblemLine>;

// visitor of Scan: (element, the record the scan carries, or none)
using TScanProc = std::function<void(TBasicElement* element, TScanRecord* data)>;

// makes an element of one class with its owning model; owner is the object
// that reads it (null outside reading)
using TElementFactory = std::function<std::unique_ptr<TBasicElement>(TQWCustomObject* model, TReadWriteElement* owner)>;

// The class-list maker of an element class. UpperClassCase of an element
// recognises it and makes the child with the element constructor and the
// right owning model; called as a plain maker by any other owner, it takes
// the owning model that an element owner would give.
struct TElementClass {
  // a plain maker: the class-list entry holds it without an allocation of its own
  using TMaker = std::unique_ptr<TBasicElement> (*)(TQWCustomObject* model, TReadWriteElement* owner);
  TMaker Make = nullptr;
  std::unique_ptr<TReadWriteElement> operator()(TReadWriteElement* owner) const;
};

// the class-list entry maker of element class T (constructor T(model, owner))
template <class T>
TReadWriteElementFactory ElementClassOf() {
  return TElementClass{+[](TQWCustomObject* model, TReadWriteElement* owner) -> std::unique_ptr<TBasicElement> {
    return std::make_unique<T>(model, owner);
  }};
}

// appends a class's own block keywords, made once for the class (build fills
// them), to an object's list: an object whose list is still empty shares the
// class's list, and one whose list is the inherited list of the object made
// last shares the list that object ended with
template <class TBuild>
void AddOwnClassEntries(TClassList& list, TBuild build) {
  static const TClassList own = [&build] {
    TClassList made;
    build(made);
    return made;
  }();
  if (list.Count() == 0) {
    list = own;
    return;
  }
  // the inherited list and the list made from it, last time on this thread
  // (measured against a copy per object: no gain in speed within the noise,
  // cad_text_bench 20 MB 26.2 vs 23.9 MB/s and model_text_bench 10 MB 37.6 vs
  // 39.7 MB/s, min of 3 runs, nor in peak memory, 18.25 x the text either way;
  // kept so that objects of a derived class share one list, which tests hold)
  thread_local TClassList inherited, made;
  if (list.SharesEntries(inherited)) {
    list = made;
    return;
  }
  inherited = list;
  for (int32_t i = 1; i <= own.Count(); ++i) {
    const TClassListEntry& e = own[i];
    if (e.IsClass()) list.AddClass(e.Keyword, e.Factory);
    else list.AddSection(e.Keyword, e.SectionCode);
  }
  made = list;
}

// text callback of an object
using TSendInfo = std::function<void(const std::string& text)>;
// event of a visual element
using TQWNotificfation = std::function<void(TBasicElement* sender)>;
using TPoint3 = std::array<double, 3>;

class TBasicElement : public TReadWriteElement {
 public:
  // (the flags come first: they fill the end of the reader base, and the
  // small numbers follow them; an element is made many times over)
  bool IdentFound = false;                // work flag of identifier searches
  bool CanCopy = false;
  bool CanDelete = true;
  bool UniqueName = true;
  bool ComSaveType = false;
  // (a byte each, beside the flags: every kind fits)
  TInternalType fInternalType : 8 = itNoType;
  TElementType BasicElementType : 8 = etNoType;
  int32_t fNResults = 0;                  // number of result histories
  int32_t fHandle = 0;                    // unique handle

 private:
  // the fields that almost every element leaves empty, in a record made on
  // their first change (a model holds many points and bodies without them),
  // with the file fields of the reader base
  struct TSideFields : TSideRecord {
    std::string Comments, TAttribute;
    std::string Comment;                // of a point (a sensor's "comment")
    TSendInfo onSendInfo;               // of a drag element
    TQWNotificfation OnImageDelete;     // of a visual element
    std::vector<std::vector<double>> Results;
    TPoint3 ElementPoint{0.0, 0.0, 0.0};  // of a drag element
  };
  // the record is always one of these once the element is made
  TSideFields* Side() const { return static_cast<TSideFields*>(SideRecordIfMade()); }
  std::unique_ptr<TSideRecord> NewSideRecord() const override { return std::make_unique<TSideFields>(); }

 public:
  // Create(model): the element constructor; owner is the object that makes
  // the element while reading
  // (in line: a model holds many elements, a body's points above all)
  explicit TBasicElement(TQWCustomObject* model, TReadWriteElement* owner = nullptr)
      : TReadWriteElement(owner), fHandle(ElementHandleCounter++), fName("NoName", 6), fElOwner(model) {
    // a record made while the reader base was built becomes one of this class
    if (SideRecordIfMade()) RenewSideRecord();
  }
  ~TBasicElement() override;

  TBasicElement* fBasicOwner = nullptr;   // the element that owns this one as a part
  std::string fName = "NoName";
  TQWCustomObject* fElOwner = nullptr;    // the owning model
  // name prefix of new elements of the kind (a class constant: an element holds no room for it)
  virtual const char* DefaultName() const { return ""; }
  // extension of the class's component files (a class constant: an element holds no room for it)
  virtual const char* ComponentFileExt() const { return ""; }
  // (last: the end of an element is not a multiple of 8 bytes, so a small
  // number of a derived class fills it)
  int32_t QWTag = 0;
  // one history per result value: made with the first AddResults (an element
  // read or built holds none), then fNResults of them
  const std::vector<std::vector<double>>& GetResults() const { return Side() ? Side()->Results : NoResults(); }
  // automation wrapper: there is no automation here, so no element holds one
  static inline const std::shared_ptr<void> ComElement;

  // the element's comments and its attribute text ("comments", "tattribute"), empty unless set
  const std::string& GetComments() const { return Side() ? Side()->Comments : EmptyText(); }
  void SetComments(const std::string& text);
  const std::string& GetTAttribute() const { return Side() ? Side()->TAttribute : EmptyText(); }
  void SetTAttribute(const std::string& text);

  // ---- reading and saving ----
  // the common keys "name", "tattribute", "candelete", "comments", "internal_type"
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // the line of candelete, internal_type and comments, and the tattribute line
  void Save(std::vector<std::string>& lines) override;
  // children of element classes are made with their owning model
  std::unique_ptr<TReadWriteElement> UpperClassCase(const TClassListEntry& childClass) override;

  // ---- element protocol ----
  virtual void SetBasicOwner(TBasicElement* element) { fBasicOwner = element; }
  // the last element of the fBasicOwner chain; this element without one
  virtual TBasicElement* GetRootBasicOwner();
  virtual std::string GetDisplayName() { return GetName(); }
  virtual void SetName(const std::string& name);
  virtual void SetElOwner(TQWCustomObject* model);
  // the owning model's full name of the element, or the name without a model
  virtual std::string GetFullName();
  virtual std::string GetName() { return fName; }
  // makes the element the active element of its model
  virtual void Activate();
  // appends one zero value to each result history
  virtual void AddResults();
  virtual bool Complete() { return true; }
  // the model's active element becomes null when it is this element
  virtual void Deactivate();
  // a new element of the same class with this element's model, filled by
  // ElAssign(this, false); null unless CanCopy
  virtual std::unique_ptr<TBasicElement> ElCopy();
  // copies the common data of an element of the same kind
  virtual void ElAssign(TBasicElement* source, bool copyHandle);
  virtual void RefreshNumeric() {}
  // renames an identifier in the element's own expressions; the number of replacements
  virtual int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) { return 0; }
  virtual void ResultVariableList() {}
  // calls the callback with the element; descendants also visit their parts
  virtual void Scan(const TScanProc& callback, TScanRecord* data);
  virtual bool SetParameter(const std::string& text) { return false; }
  // adds the problems of the element to the list (an empty name is an error)
  virtual void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag);

  // Hooks of the subsystem element: the model it holds, and whether that
  // model is read from an external folder. An element of kind etSubsystem
  // answers them; others have no model.
  virtual TQWCustomObject* SubsystemModel() { return nullptr; }
  virtual bool IsExternalSubsystem() { return false; }
  virtual bool SubsystemCanHaveElements() { return true; }
  // false for an element that is never a model itself (a body): the owner of
  // a point list is then not cast to one
  virtual bool MayBeModel() const { return true; }
  // the element as a visual element, a two-body element or a joint, as a
  // dynamic_cast gives it, without the search of the class tree that the
  // loops over every element of a model would make each time
  virtual TVisualElement* AsVisualElement() { return nullptr; }
  virtual TBiLinkElement* AsBiLinkElement() { return nullptr; }
  virtual TJoint* AsJointElement() { return nullptr; }
  // the element as a model, as a dynamic_cast gives it
  virtual TQWCustomObject* AsCustomObject() { return nullptr; }

  // ---- non-virtual ----
  void ClearResults();
  void SetNResults(int32_t n);
  void SetInternalType(TInternalType value) { fInternalType = value; }
  TQWCustomObject* GetElOwner() const { return fElOwner; }
  // the owning model when it is a full model description, else null
  TQWMBSObject* MBSOwner() const;
  // the last model up the chain of owning models; null when there is none
  TQWCustomObject* GetTopModel() const;
  // renames an identifier in the element and its parts; the total count.
  // Each element renamed in adds its root owner to touched (when given) and
  // "display name(count)" to the protocol, which holds at most 255 characters.
  int32_t ReplaceIdentifiers(const std::string& oldName, const std::string& newName,
                             std::vector<TBasicElement*>* touched, std::string& protocol);

 protected:
  // the element that ElCopy fills: a new element of this element's class
  virtual std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model);
  // the owning model of the children this element makes while reading
  TQWCustomObject* ChildModel();
  // the record of the rarely set fields, made on the first call
  TSideFields& SideFields();
  bool HasSideFields() const { return Side() != nullptr; }
  // a point's comment, empty unless set
  const std::string& GetPointComment() const { return Side() ? Side()->Comment : EmptyText(); }
  void SetPointComment(const std::string& text);
  static const TSendInfo& NoSendInfo();
  static const TQWNotificfation& NoNotification();
  static const TPoint3& NoPoint();
  static const std::vector<std::vector<double>>& NoResults();

  friend class TBasicDragElement;
  friend class TVisualElement;
};

// The model that owns an element for expressions and simulation: the element
// itself when it is a full model description, the model of a subsystem
// element, else its owning model; then up through the subsystems it is
// included in, to the top model or the model of an external subsystem.
TQWCustomObject* GetOwnerModel(TBasicElement* element);

// What lies under the mouse at a drop: an element of a model or a scene grid.
struct TDropObject {
  TBasicElement* Element = nullptr;
  TGrid* Grid = nullptr;
  // a dropped record that is no model element (a gear of an imported CAD assembly)
  TReadWriteElement* Record = nullptr;
};

class TBasicDragElement : public TBasicElement {
 public:
  explicit TBasicDragElement(TQWCustomObject* model, TReadWriteElement* owner = nullptr)
      : TBasicElement(model, owner) {}

  int32_t EventsCount = 0;            // drop events accepted so far
  uint8_t PointFrom = 1;
  bool AutoPos = false;

  // the point of the last drop event; zero unless set
  const TPoint3& GetElementPoint() const { return Side() ? Side()->ElementPoint : NoPoint(); }
  void SetElementPoint(const TPoint3& point);
  // the text callback handed over by the drag object; empty unless set
  const TSendInfo& GetonSendInfo() const { return Side() ? Side()->onSendInfo : NoSendInfo(); }
  void SetonSendInfo(TSendInfo callback);

  virtual void RefreshFromDrop() {}
  // identifiers of a dropped component scaled by the drop
  virtual void IdentsFromDrop(double scale) {}
  // adds the hint lines shown while the element is dragged
  virtual void AddDragHints(std::vector<std::string>& hints);
  // one drop event: 0 accepted, 1 refused, 2 complete
  virtual int32_t DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra);
  // whether the object may be dropped on; text gets a reason
  virtual bool AcceptElement(const TDropObject& target, std::string& text);

  // multiplies the value of the model's numeric identifier of that name
  void SetNewIdentValue(const std::string& name, double factor);

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TVisualElement : public TBasicDragElement {
 public:
  explicit TVisualElement(TQWCustomObject* model, TReadWriteElement* owner = nullptr)
      : TBasicDragElement(model, owner) {}
  TVisualElement* AsVisualElement() override { return this; }

  // the event of the image's deletion; empty unless set
  const TQWNotificfation& GetOnImageDelete() const { return Side() ? Side()->OnImageDelete : NoNotification(); }
  void SetOnImageDelete(TQWNotificfation event);
  int32_t fGoIndex = -1;  // 0-based index in the owning model's graphic-object list, -1 for none
  int32_t Color = 255;

  // also "igrobj": the graphic object, counted from 1
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  // hands the renaming to the element's graphic object
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

  // an index outside the owning model's graphic-object list gives -1;
  // without an owning model the index is taken as it is
  virtual void SetGOIndex(int32_t index);
  virtual void Draw() = 0;
  virtual void Refresh() = 0;
};

// The object carried while an element is dragged.
class TDragElement {
 public:
  // Create(element)
  explicit TDragElement(TBasicDragElement* element);
  virtual ~TDragElement() = default;
  TDragElement(const TDragElement&) = delete;
  TDragElement& operator=(const TDragElement&) = delete;

  TSendInfo fonSendInfo;
  TBasicDragElement* fElement = nullptr;  // not owned
  bool fAutoPos = false;
  std::vector<std::string> OperationHints;
  std::string Picture;

  // the callback and the flag are set on the element too
  void SetonSendInfo(TSendInfo callback);
  void SetAutoPos(bool value);
  // the element's drop event; a hint is used up by every event not refused
  virtual int32_t DragEvent(const TPoint3& point, const TDropObject& target, int32_t extra);
};

}  // namespace qw
