#pragma once
// Base of every element that links two bodies (joints and their data
// objects, force elements, contacts, special forces): the two bodies, one
// attachment point on each, automatic detection of the points from
// reference bodies, the link to a subsystem's external body, and creation
// by two drops.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

class TBody;
class TQW3DPoint;
struct TNamedEntry;

// event of an element
using TQWBasicEvent = std::function<void(TBasicElement* element)>;

class TBiLinkElement : public TVisualElement {
 public:
  explicit TBiLinkElement(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBiLinkElement() override;
  TBiLinkElement* AsBiLinkElement() override { return this; }

  TQW3DPoint* fExtConnectionPoint = nullptr;  // not owned
  bool fSelected = false;
  TQWBasicEvent FOnSelect;
  bool fExternalEl = false;
  bool fAutoDetection = false;
  TBody* fAutoDetectionRefBody1 = nullptr;
  TBody* fAutoDetectionRefBody2 = nullptr;
  bool fCanPointsFromImage = false;
  TQWNotificfation fOnBodyDelete;
  int32_t fElementType = -1;
  // expression texts of the attachment points: [point 1..2 at 0..1][x, y, z]
  std::array<std::array<std::string, 3>, 2> fAttachmentPoints;
  bool MustSavePoints = true;
  TBody* fbody1 = nullptr;
  TBody* fbody2 = nullptr;  // the stored body 2; see GetBody2
  // 0 the base body, -1 the external body, -2 none, else the body's handle
  int32_t Body1Handle = -2, Body2Handle = -2;
  int32_t BodyRef1Handle = -1, BodyRef2Handle = -1;
  std::array<TVector3, 2> nAttachmentPoints{};  // point 1 in body 1's frame, point 2 in body 2's
  std::unique_ptr<TBasicElement> StoreConnection;  // a connection kept with the element

  // ---- bodies ----
  TBody* GetBody1() const { return fbody1; }
  // the effective body 2 (the body of the external connection point when
  // the element is attached to the owner of its subsystem)
  TBody* GetBody2();
  TBody* StoredBody2() const { return fbody2; }
  // the body 2 the equations use (the effective body 2)
  TBody* ActualBody2() { return GetBody2(); }
  bool GetExternalEl();
  void SetExternalEl(bool value);
  // an external connection point is set, or both bodies are set and body 2 is not the external body
  virtual bool Connected();
  void SetAutoDetectionRefBody1(TBody* body);
  void SetAutoDetectionRefBody2(TBody* body);
  void SetSelected(bool value);
  bool GetAutoDetection() const { return fAutoDetection; }
  std::string GetPointExpression(int32_t i, int32_t j) const;
  // the attachment point i in the model frame (nothing without its body)
  bool GetGlobalAttachmentPoint(int32_t i, TVector3& point);
  // distance of the two attachment points in the model frame; -1 when it cannot be formed
  double NumericLength();
  // the kind of the element among the model's lists
  TElementType GlobalElementType();
  // the element links to the external body and its body 1 belongs to its model
  bool IncludedElement();

  // ---- operations that descendants override ----
  virtual void SetExtConnectionPoint(TQW3DPoint* point) { fExtConnectionPoint = point; }
  virtual void GetLocalAttachmentPoint(int32_t i, TVector3& point);
  virtual void SetAutoDetection(bool value);
  virtual bool CanAutoDetection() { return false; }
  virtual void GetAttachmentPoint(int32_t i, TVector3& point) { GetLocalAttachmentPoint(i, point); }
  virtual void SetPointExpression(int32_t i, int32_t j, const std::string& text);
  virtual int32_t GetElementType() { return fElementType; }
  virtual void SetElementType(int32_t value) { fElementType = value; }
  virtual void SetBody1(TBody* body);
  virtual void SetBody2(TBody* body);
  void Refresh() override;
  // adds the scalar force laws of the element to the list (a model's list of laws)
  virtual void AddScalarFrc(std::vector<TBasicElement*>& list) {}
  // adds "<full name>" entries with the law objects attached (a name list)
  virtual void AddScalarFrc(std::vector<TNamedEntry>& list) {}
  virtual void RemoveScalarFrc(TBasicElement* law) {}

  // ---- element protocol ----
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // the common lines, the point line and the automatic-detection lines
  void Save(std::vector<std::string>& lines) override;
  bool Complete() override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void RefreshFromDrop() override {}
  void AddDragHints(std::vector<std::string>& hints) override;
  int32_t DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra) override;
  bool AcceptElement(const TDropObject& target, std::string& text) override;
  void Draw() override {}

 protected:
  // the check of the two bodies is not made for joint data objects
  virtual bool ChecksBodies() { return true; }
  // a one-degree-of-freedom joint data object writes no detection lines
  virtual bool SavesAutoDetection() { return true; }
  // a handle of a body by the rule of Body1Handle
  static int32_t BodyHandle(TBody* body);
  // the six point texts evaluated in the owner model's identifiers
  void EvaluatePointTexts(std::array<TVector3, 2>& points);
};

// the model text statements of the two bodies of an element ("bd1=...; bd2=...; ")
std::string BodyStatements(TBiLinkElement& element);

// a two-body element linked to the external body; false for other elements
bool IsExternalElement(TBasicElement* element);
// the element's bodies are assigned: an external connection point is set, or
// body 1 and body 2 both are (the data of a rod joint answer for their
// joint); true for an element that links no bodies
bool BodiesAssigned(TBasicElement* element);

}  // namespace qw
