#pragma once
// Bases of the run-time elements: the link to the model element, the number
// of the owning run-time subsystem and the refreshed parameter expressions
// (TSimBasicElement); the two run-time bodies of a two-body element, its
// attachment points, the enabled state and the run events (TSimBiLinkElement).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TBasicElement;
class TBody;
class TIdentifier;
class TIdentifierList;
class TEvaluatorList;
class TQW3DPoint;
class TSimCustomBody;

// an event of a run (the run it happens in)
using TQWSimpleEvent = std::function<void(TRunData&)>;

class TSimBasicElement;
class TSimForce;
class TMainObject;

// a run's run-time elements by model element (TMainObject::SimElementLinks)
using TSimElementLinks = std::unordered_map<const TBasicElement*, TSimBasicElement*>;

// the run-time element a model element was made into in the run of main (the
// first made, a plain joint's excepted; a kind may take the place with
// replace, in the run of sim); the model element knows nothing of it
TSimBasicElement* SimElementOf(const TMainObject& main, const TBasicElement* element);
void LinkSimElement(const TBasicElement* element, TSimBasicElement* sim, bool replace = false);
void UnlinkSimElement(const TBasicElement* element, const TSimBasicElement* sim);

// the run whose elements are made while the scope lives (on this thread): a
// run-time object makes its subsystems and elements inside one; an element
// made outside any belongs to the run bound at the time
// the run an element or a law made now belongs to
TRunData& RunOfNewElement();
class TMakingRunScope {
 public:
  explicit TMakingRunScope(TRunData& run);
  ~TMakingRunScope();
  TMakingRunScope(const TMakingRunScope&) = delete;
  TMakingRunScope& operator=(const TMakingRunScope&) = delete;

 private:
  TRunData* fPrevious;
};

class TSimBasicElement {
 public:
  explicit TSimBasicElement(TBasicElement* AParent);
  virtual ~TSimBasicElement();
  TSimBasicElement(const TSimBasicElement&) = delete;
  TSimBasicElement& operator=(const TSimBasicElement&) = delete;

  bool fRapidRefresh = false;
  // the run's result histories of the model element (as many as its
  // fNResults), one value appended per result row
  std::vector<std::vector<double>> Results;
  void AddResultRow(int32_t count) {
    if (Results.size() < static_cast<size_t>(count)) Results.resize(static_cast<size_t>(count));
    for (auto& history : Results) history.push_back(0.0);
  }
  // one entry per refreshable parameter: the trimmed text and the cell it feeds
  std::vector<std::string> RefreshStringList;
  std::vector<double*> RefreshTargets;
  std::unique_ptr<TEvaluatorList> RefreshList;  // compiled formulas, parallel to RefreshAddresses
  bool CanRapidRefresh = true;
  std::unique_ptr<std::vector<double*>> RefreshAddresses;
  TBasicElement* Parent = nullptr;  // not owned
  int32_t isubsParent = 1;
  bool ModifiedSymbolic = false;

  bool GetRapidRefresh() const { return fRapidRefresh; }
  virtual void SetRapidRefresh(bool Value);
  // the identifiers of the model that owns Parent; null without one
  TIdentifierList* IdentList() const;
  // a plain number (or an empty text, 0) goes to the cell at once; any
  // other text is registered with the cell
  void AddRefreshExpression(const std::string& Text, double* Address);
  virtual void RefreshExpressions(TRunData& run, bool ForcesOnly);
  virtual bool ElementDependsOnIdentifier(TIdentifier* Ident, bool IncludeExpressions);
  virtual void Init(TRunData& /*run*/) {}
  virtual void ComputeResults() {}
  // the element as a force (null for another kind)
  virtual TSimForce* AsForce() { return nullptr; }

 protected:
  // the subsystems: only Parent is stored, nothing is registered
  struct TBareTag {};
  TSimBasicElement(TBasicElement* AParent, TBareTag);

 private:
  // the link table of the run the element was made in: the element leaves it when it goes
  TSimElementLinks* fLinks;
  friend void LinkSimElement(const TBasicElement*, TSimBasicElement*, bool);
  friend void UnlinkSimElement(const TBasicElement*, const TSimBasicElement*);
  void CompileRefreshExpression(const std::string& Text, double* Address);
};

class TSimBiLinkElement : public TSimBasicElement {
 public:
  explicit TSimBiLinkElement(TBasicElement* AParent);
  // the model element (which outlives the run) stops asking this one for points
  ~TSimBiLinkElement() override;

  TQWSimpleEvent fOnSingleStepEnd;
  TQWSimpleEvent fOnSimulationStarts;
  bool fEnabled = false;
  TQWSimpleEvent fOnSimulationEnd;
  int32_t ibody1 = 0, ibody2 = 0;
  int32_t isubs1 = 1, isubs2 = 1;
  bool SkipJacobian1 = false, SkipJacobian2 = false;
  std::array<int32_t, 2> IndexPoints{-1, -1};
  std::array<TVector3, 2> LocalPoints{};
  std::array<TVector3, 2> GlobalPoints{};
  TSimCustomBody* SimBody1 = nullptr;
  TSimCustomBody* SimBody2 = nullptr;
  TSimCustomBody* SimBodyRef1 = nullptr;
  TSimCustomBody* SimBodyRef2 = nullptr;
  const TMatrix3* A10 = nullptr;
  const TMatrix3* A20 = nullptr;
  TMatrix3 A10don{}, A20don{};

  // true only while switched on and end 2 has a run-time body
  bool Enabled() const { return fEnabled && SimBody2 != nullptr; }
  virtual void SetEnabled(bool Value) { fEnabled = Value; }
  // both ends and the element lie in one subsystem
  bool Internal() const { return isubsParent == isubs1 && isubsParent == isubs2; }
  virtual void SetIndices(TRunData& run);
  virtual void ComputeAutoDetection(TRunData& run);
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Init(TRunData& /*run*/) override {}

  TSimCustomBody* GetSimBody(TRunData& run, TBody* body, int32_t& iBody, int32_t& isubs);
  void ComputePositions(bool FirstBody, bool SecondBody);
  TVector3 GetSecondPoint(int32_t Index) const { return LocalPoints.at(static_cast<size_t>(Index - 1)); }
  TQW3DPoint* GetConnectionPoint() const;
  void SetConnectionPoint(TRunData& run, TQW3DPoint* point);
};

}  // namespace qw
