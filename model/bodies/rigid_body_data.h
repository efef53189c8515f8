#pragma once
// Mass data of a body: mass, centre of mass, inertia tensor about the centre
// and the 6x6 added-mass matrix, as expression texts with evaluated values.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/bodies/text_array.h"

namespace qw {

class TBody;

class TRigidBodyData : public TBasicElement {
 public:
  explicit TRigidBodyData(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  // an added-mass text keeps at most this many bytes
  static constexpr size_t kAddedMassLength = 255;

  bool FAutoInertia = false;
  TBody* Parent = nullptr;
  TTextArray<7> Inert;  // m, Ixx, Ixy, Ixz, Iyy, Iyz, Izz (read as strings, changed through Set)
  // the added-mass texts, rows and columns 1..6 at 0..5; made when the first
  // text is set (most bodies have none), null while every text is empty
  using TAddedMassTexts = std::array<std::array<std::string, 6>, 6>;
  std::unique_ptr<TAddedMassTexts> AddedMass;
  TTextArray<3> fCenter;
  TVector3 rCenter{0.0, 0.0, 0.0};
  TMatrix3 JMatrix;
  double nMass = 0.0;

  bool GetAutoCalcInertia() const { return FAutoInertia; }
  // switching it on computes the inertia at once
  void SetAutoCalcInertia(bool value);
  // mass, centre and tensor from the parent's image
  void CalculateInertia();

  bool AddedMassPresented() const;
  // added-mass entry (i, j), 1..6; the setter keeps 255 bytes
  std::string GetAddedMass(int32_t i, int32_t j) const;
  void SetAddedMass(int32_t i, int32_t j, const std::string& text);
  // centre of mass coordinate i = 1..3; setting evaluates it
  std::string GetCenterExpression(int32_t i) const;
  void SetCenterExpression(int32_t i, const std::string& text);
  // tensor entry (i, j), 1..3, symmetric
  std::string GetInertiaExpression(int32_t i, int32_t j) const;
  void SetInertiaExpression(int32_t i, int32_t j, const std::string& text);
  std::string GetMassExpression() const { return Inert[0]; }
  void SetMassExpression(const std::string& text) { Inert.Set(0, text); }

  // the body may carry zero mass and moments (a fixed body or a finite-element model)
  bool CanHaveZeroInertia() const;
  // moment about the axis through r (relative to the centre of mass) along the unit vector d
  double AxialMomentOfInertia(const TVector3& r, const TVector3& d) const;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // the place of a name in lower case that ReadParameter takes as a mass, a
  // moment or a centre coordinate ("m", "ixx" .. "izz", "rcx" .. "rcz"), -1
  // for any other name; ReadMassOrCentre reads the statement of that place
  // as ReadParameter reads it (false for -1)
  static int32_t MassOrCentrePlace(std::string_view name);
  bool ReadMassOrCentre(int32_t place, std::string_view value, int32_t& errorCode);
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  // the value of a text in the owning model's identifiers
  double EvalText(const std::string& text) const;
};

}  // namespace qw
