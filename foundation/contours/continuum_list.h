#pragma once
// A list of contours: the outline and holes of a cross-section, the profiles
// of a skin, a family of curves interpolated by a parameter. The list owns
// its contours.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/oo_list.h"

namespace qw {

// the class of the contours a list creates
using RCustomContinuum = std::unique_ptr<TCustomContinuum> (*)();
std::unique_ptr<TCustomContinuum> CreateCustomContinuum();

class TContinuumList : public TList1<TObject> {
 public:
  TContinuumList() = default;
  ~TContinuumList() override;

  bool FModified = false;
  RCustomContinuum FItemType = &CreateCustomContinuum;

  void SetItemType(RCustomContinuum Class) { FItemType = Class ? Class : &CreateCustomContinuum; }
  TCustomContinuum* GetItem(int32_t I) const;
  TCustomContinuum* Last() const { return GetItem(Count() - 1); }
  // appends a new contour of the item type
  TCustomContinuum* AddNew();
  bool HasSymbolicPoints() const;

  // one row of contour parameters per contour: the vertex parameters of all
  // contours and a common budget of interior parameters spread over the
  // curved runs by their turning; MaxCount is raised to the vertex count
  void OptimizePoints(int32_t& MaxCount, std::vector<std::vector<double>>& Params);
  // rows of equal counts whose equal positions correspond along a skin;
  // returns the count per row
  int32_t GetPointsToSkin(bool& Resampled, int32_t MaxCount,
                          std::vector<std::vector<double>>& Params);
  // y at X interpolated between the contours by the real index P
  double GetInterpolatedValue(double X, double P);
  // area and second moments about the origin (Ixx = int y^2 dA, Iyy = int
  // x^2 dA) of the region bounded by the contours, holes subtracted
  bool SectionParameters(int32_t MaxCount, double& A, double& Ixy, double& Iyy, double& Ixx);

 protected:
  void Notify(TObject* Item, TListNotification Action) override;
};

// A bevel of width Width inclined by Angle along the closed contour Self,
// sampled with the budget MaxCount: Profile gets the samples, Inner the plan
// view of the bevel's inner edge (at Width*cos(Angle) left of both chords),
// Band the flat development of the bevel strip (its first edge, then its
// second edge in reverse). Each result is a closed polyline of TLine vertices
// that repeats its first point at the end; fewer than 3 distinct samples
// leave all three empty.
void BuildFacet(TCustomContinuum& Self, int32_t MaxCount, TCustomContinuum& Profile, double Width,
                double Angle, TCustomContinuum& Band, TCustomContinuum& Inner);

}  // namespace qw
