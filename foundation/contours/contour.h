#pragma once
// A planar contour: an owning list of vertices (curve_segment.h), open or
// closed, evaluated as a parametric curve (by contour parameter or arc
// coordinate) or as the graph of a function y(x); projection, lengths,
// sampling, curvature, section properties and simple transformations.
//
// Parametrisation: segment i covers [S_i, S_i + (s2_i - s1_i)] of the contour
// parameter, S_1 = 0, and is evaluated there at its own parameter
// T - S_i + s1_i. FPath of vertex i is S_i + (s2_i - s1_i).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/contours/curve_segment.h"
#include "foundation/oo_list.h"
#include "foundation/small_numerics.h"

namespace qw {

enum TContinuumExtrapolationMode { exmContinue, exmSameValue, exmSameIncline, exmZero };

// what-bits of change notifications
constexpr int32_t cwClosed = 1;
constexpr int32_t cwParameter = 2;
constexpr int32_t cwX = 4;
constexpr int32_t cwY = 8;
constexpr int32_t cwSmooth = 32;
constexpr int32_t cwMembership = 60;  // a vertex inserted or removed

// identifiers in symbolic coordinates are renamed through
// foundation::Services().ReplaceSymbol (foundation/services.h)

// the length of the last contour measured by GetLength (for editors)
extern double LastContinuumLength;

// limit of the samples of every walk along a contour
constexpr int32_t ContourMaxSamples = 1000000;

// one entry list and the curved runs of OptimizePoints
struct TCurvedRun {
  double T1 = 0, T2 = 0;        // contour parameters of the run's ends
  int32_t First = 0, Last = 0;  // its segments
};

class TCustomContinuum : public TList1<TObject> {
 public:
  TCustomContinuum();
  ~TCustomContinuum() override;

  TContinuumExtrapolationMode FExtrapolationMode = exmContinue;
  int32_t FClockwiseTag = 0;  // 0 unknown, +1 or -1
  bool FClockwisePredefined = false;
  bool Indexing = true;  // keep every vertex's Index equal to its position
  bool FClosed = false;
  bool FModified = false;
  double FParameter = 0;
  bool FastSearch = false;
  int32_t CurrentIndex = 0;
  int32_t UpdateLevel = 0;

  // ---- list ----

  // the contour owns its vertices
  int32_t Add(std::unique_ptr<TCurve> Curve);
  void Insert(int32_t Index, std::unique_ptr<TCurve> Curve);
  // takes Curve out without freeing it
  std::unique_ptr<TCurve> Extract(TCurve* Curve);
  TCurve* GetCurve(int32_t I) const;
  void PutCurve(int32_t I, std::unique_ptr<TCurve> Curve);
  TCurve* First() const { return GetCurve(0); }
  TCurve* Last() const { return GetCurve(Count() - 1); }
  // swaps two vertices and their Index values
  void Exchange(int32_t I, int32_t J);
  void Clear() override;
  void SetIndexing(bool Value);

  // ---- change protocol ----

  void BeginUpdate() { ++UpdateLevel; }
  void EndUpdate() { UpdateLevel = UpdateLevel < 2 ? 0 : UpdateLevel - 1; }
  // only Refresh marks a contour fresh: any call with a value that differs
  // from the flag marks it modified
  void SetModified(bool Value);
  void Changed(int32_t What, TCurve* Curve);
  void SetClosed(bool Value);
  void SetParameter(double Value);
  bool Closed() const { return FClosed; }
  double Parameter() const { return FParameter; }
  // recomputes the derived data of the vertices when modified
  void Refresh();

  // appends a closing vertex (moved onto the first by the next Refresh)
  void Close();
  bool IsFullCircle() const;
  bool Proper() const;
  bool IsMonotoneIncreasing() const;
  bool IsStronglyMonotoneIncreasing() const;
  bool HasSymbolicPoints() const;
  void ChangeIdentName(const std::string& OldName, const std::string& NewName);

  // ---- evaluation ----

  // point (Order 0) or derivative at the contour parameter T
  bool Derivations(int32_t Order, double T, double& DX, double& DY);
  // point, first and second derivative at the arc coordinate S
  void DerivationsEx(double S, TVector2& P, TVector2& D1, TVector2& D2);
  // the contour as a function y(x) (Order 0) or its derivative
  double Derivation_dYdX(int32_t Order, double X);
  // outward unit normal at T; returns the length of the first derivative
  double GetExternalNormal(double& NX, double& NY, double T);
  void SetClockwise(bool Clockwise);
  bool IsClockwise();
  int32_t ClockwiseTag();

  // ---- lengths and parameters ----

  double GetParamLength();
  double GetParamLengthEx(int32_t I, int32_t J);  // segments I+1..J
  double GetApproximateLength(int32_t I, int32_t J);
  double GetLength();
  double GetApproximateLength2();
  double XtoArcCoord(double X);
  double GetArgument(double Y);
  double GetArgumentMonotonic(double Y);
  double GetMax() const;
  double GetMaxY();
  double GetSquare(int32_t N);
  bool SectionParameters(double& A, double& Xc, double& Yc, double& Imax, double& Imin,
                         double& Angle, double& Ixx, double& Iyy, double& Ixy);

  // ---- sampling ----

  void GetChordPoint(double& T2, double& X, double& Y, double Chord, double T1);
  void GetInscribedPolygon(std::vector<double>& Params, std::vector<double>& Xs,
                           std::vector<double>& Ys, double T0, double Chord);
  void GetInscribedPolygonWithNormal(std::vector<double>& Params, std::vector<double>& Xs,
                                     std::vector<double>& Ys, std::vector<double>& NXs,
                                     std::vector<double>& NYs, double T0, double Chord);
  // the walk into caller arrays; returns the number of points written
  int32_t GetInscribedPolygonArray(std::span<double> Params, std::span<double> Xs,
                                   std::span<double> Ys, double T0, double Chord);
  // the walk between the parameters of vertices I and J
  void GetInscribedPolygonEx(std::vector<double>& Xs, std::vector<double>& Ys, int32_t I, int32_t J,
                             double Chord);
  void GetInscribedPolygon_(std::vector<double>& Params, std::vector<double>& Xs,
                            std::vector<double>& Ys, double Step, double Limit);
  // vertex entries and curved runs of OptimizePoints (sorted by parameter)
  void CollectOptimizeEntries(std::vector<double>& Entries, std::vector<TCurvedRun>& Runs);
  // parameters for drawing or meshing; MaxCount is raised to the vertex
  // entries' count; returns the number of parameters
  int32_t OptimizePoints(int32_t& MaxCount, std::vector<double>& Params);

  // ---- curvature ----

  double Curvature(double X);
  double SmoothCurvature(int32_t N, double Width, double X);
  double ApproxCurvature(int32_t N, double Width, double X);

  // ---- modification ----

  void Rotate(double Angle);
  void Translate(double DX, double DY);
  void InvertPoints();
  void Append(const TCustomContinuum& Other);
  void PointsToArrays(std::vector<double>& Xs, std::vector<double>& Ys) const;
  void ChangeType(RCurve Class);
  bool CorrectFunction(double Factor);
  void StretchToMax();

  // ---- projection ----

  // nearest point of the contour to (PX, PY) with the outward normal there
  bool ProjectPoint(double& X, double& Y, double PX, double PY, double& NX, double& NY,
                    double* Param = nullptr);
  bool ProjectPoint_(double PX, double PY);

  // ---- penetration and distance ----

  // the pairs of points where Other, turned by Angle and then shifted by
  // (ShiftX, ShiftY) into this contour's frame, penetrates this contour by
  // at most MaxPenetration. Pair k fills slot k (0-based) of the outputs,
  // all in this contour's frame; Normals point out of this contour, the
  // Arcs are segment parameters (ArcsOther: Other's contour parameter for a
  // corner of this contour). Normals and the Arcs may be empty (not wanted;
  // no normals: no depth test). Returns the count, or -1 when the room
  // (MaxCount, and never more than the arrays hold) ran out; the pairs
  // written so far stay.
  int32_t FindPenetrations(TCustomContinuum& Other, int32_t MaxCount, double ShiftX, double ShiftY,
                           double Angle, double MaxPenetration, std::span<TVector2> PointsSelf,
                           std::span<TVector2> PointsOther, std::span<TVector2> Normals = {},
                           std::span<double> ArcsSelf = {}, std::span<double> ArcsOther = {});
  // the point of the contour nearest to the line through P0 with unit normal
  // N that faces the line, with the outward normal there (closes the contour)
  bool FindMinDistToLine(double& X, double& Y, double P0x, double P0y, double Nx, double Ny,
                         double& NX, double& NY);

  // the start S_i of segment i in the contour parameter
  double SegmentStart(int32_t I) const;
  bool Refreshing() const { return FRefreshing; }

 protected:
  void Notify(TObject* Item, TListNotification Action) override;
  // what changed (what-bits above) and the vertex concerned
  virtual void DoChanged(int32_t What, TCurve* Curve) {}

 private:
  bool FRefreshing = false;
  void Renumber();
  // the segment that holds T and its local parameter
  int32_t FindSegment(double T, double& Local) const;
  // unit tangent of segment I at its start or end (false: none)
  bool SegmentUnitTangent(int32_t I, bool AtEnd, double& TX, double& TY);
  void SegmentNormal(TCurve* Seg, double T, double& NX, double& NY);
};

}  // namespace qw
