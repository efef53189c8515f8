#pragma once
// Vertices of a planar contour. Each vertex also describes the segment that
// leads to it from the previous vertex: a straight line, a circular arc or
// (spline_segments.h) a cubic. The first vertex of a contour describes no
// segment. Derived data (coefficients, parameter range, lengths) is computed
// lazily by the contour's Refresh.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/qw_object.h"
#include "foundation/small_numerics.h"

namespace qw {

class TCustomContinuum;
class TCurve;

enum TCurveType { ctLine, ctSpline, ctBSpline, ctCircle, ctSpline1 };

// what a vertex kind offers as a class: its constructors and its text letter
struct TCurveClass {
  const char* ClassName;
  const char* Letter;  // letter of the text form; empty for a plain vertex
  std::unique_ptr<TCurve> (*Create)(double X, double Y);
  std::unique_ptr<TCurve> (*CreateFromText)(const std::string& XText, const std::string& YText);
  std::unique_ptr<TCurve> (*CreateCopy)(const TCurve& Source);
};
using RCurve = const TCurveClass*;

// the class table in the order of TCurveType: TLine, TSpline2, TBSpline,
// TCircle, TSpline1
const std::array<RCurve, 5>& CurveClasses();
// the display names of the table's entries (messages 529..533)
std::vector<std::string> CurveTypeNames();
// position of a class in the table, -1 when it is not there
int32_t CurveClassIndex(RCurve Class);

// the coordinate text of a number: general format, 8 significant digits
std::string CurveCoordText(double Value);

// tag of the copying constructors
struct TCurveCopy {};

// one side of a segment pair in the penetration search. Pair k (0-based
// slot k) of a search goes to Arcs[k], Points[k] and Normals[k]; an empty
// span means "not wanted" (Points are always wanted). No search writes at or
// past Room: a pair that does not fit sets Overflow and is dropped.
struct TCurvePenetrationRec {
  TCurve* Curve = nullptr;
  bool Direct = false;            // this side's coordinates are the common frame
  std::span<double> Arcs;         // segment parameter of each pair
  std::span<TVector2> Points;     // point of each pair (in the common frame)
  std::span<TVector2> pNormals;   // contact normal; empty: no normals, no depth test
  TVector2 ShiftVect;             // from this side's frame into the other side's
  const TMatrix2* pRotMatr = nullptr;
  double MaxPenetration = 1e300;  // deeper pairs are rejected
  int32_t Room = 0;               // output slots the caller gave (both sides)
  bool* Overflow = nullptr;       // set when a pair found no free slot
};

// the acceptance step of a candidate pair (A's parameter ParamA, B's ParamB):
// fills slot Count of both records and increments Count when the pair is
// kept. With ComputePoints false the points PA and PB (each in its own
// side's frame) are used. Normal, when given, is the contact normal in the
// common frame, pointing out of the Direct side; otherwise the Direct side's
// outward normal at its parameter. The depth d = (P_other - P_direct) . n
// must be negative and -d at most A's MaxPenetration. True when kept.
bool AddPenetration(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB, int32_t& Count,
                    const TVector2* Normal, bool ComputePoints, double ParamB, double ParamA,
                    const TVector2* PA = nullptr, const TVector2* PB = nullptr);

class TCurve : public TObject {
 public:
  TCurve(double X, double Y);
  TCurve(const std::string& XText, const std::string& YText);
  // copies coordinates, texts, flags, mark and tag; kind data is recomputed
  TCurve(TCurveCopy, const TCurve& Source);
  TCurve(const TCurve&) = delete;
  TCurve& operator=(const TCurve&) = delete;
  // a listed vertex takes itself out of its contour (extract, not delete)
  ~TCurve() override;

  static RCurve ClassRef();
  virtual RCurve ClassType() const { return ClassRef(); }

  double FPath = 0;  // contour parameter at the end of this segment
  bool FromString = false;
  bool FSmooth = true;
  TCustomContinuum* FContinuum = nullptr;
  double s1 = 0, s2 = 0;  // parameter range of the segment
  bool FSelected = false;
  int32_t Index = -1;
  bool NeedRefresh = true;
  std::string FSymbolicY, FSymbolicX;
  int32_t Tag = 1;
  int32_t Marked = -1;
  bool SymbolicXValue = false, SymbolicYValue = false;
  double FX = 0, FY = 0;
  double LocalLength = 0;
  double SStart = 0, SEnd = 0;  // arc coordinates along the whole contour

  double X() const { return FX; }
  double Y() const { return FY; }
  const std::string& SymbolicX() const { return FSymbolicX; }
  const std::string& SymbolicY() const { return FSymbolicY; }
  bool Smooth() const { return FSmooth; }
  bool Selected() const { return FSelected; }
  TCustomContinuum* Continuum() const { return FContinuum; }

  // ---- the kind's operations ----

  // y(x) of the segment (Order 0) or d^k y/dx^k at X; Param gets the
  // segment's parameter found for X
  virtual double ValueAt(int32_t Order, double& Param, double X);
  // number of drawing intervals
  virtual int32_t PointCount(double Scale);
  virtual std::string TypeLetter() const { return ""; }
  // after the vertex Point moved from (OldX, OldY)
  virtual void PointMoved(TCurve* Point, double OldX, double OldY);
  // coefficients, parameter range and length; clears NeedRefresh
  virtual void Recalculate() {}
  // LocalLength by a 20-chord polyline; SStart 0, SEnd LocalLength
  virtual void CalcLength();
  virtual void StartInit();
  // inserts a new vertex of this kind at (X, Y) before this one
  virtual bool Split(double X, double Y);
  // nearest point of the segment to (PX, PY) and its parameter
  virtual bool ProjectPoint(double& X, double& Y, double& Param, double PX, double PY);
  // writes sample points into List from Position on
  virtual bool Draw(TCustomContinuum& List, int32_t& Position, double Scale);
  // the segment's share of area, first moments (Mx = int y dA, My = int x dA)
  // and second moments (Ixx = int y^2 dA, Iyy = int x^2 dA, Ixy = int xy dA)
  // of the region the contour bounds, by Green's theorem along the segment
  virtual void SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                             double& Ixy);
  // point (Order 0) or derivative of that order with respect to the parameter
  virtual bool GetDerivation(int32_t Order, double T, double& DX, double& DY);
  // point, first and second derivative at the arc coordinate S
  virtual void GetDerivationEx(double S, TVector2& P, TVector2& D1, TVector2& D2);
  // contour parameter at which the segment reaches abscissa X
  virtual double XtoArc(double X);

  // ---- penetration and distance ----

  // pairs of this segment (RecA.Curve) with RecB.Curve; Count is the number
  // of slots already filled; returns the number of pairs added
  virtual int32_t Penetrations(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB,
                               int32_t Count);
  // the handlers of a pair, chosen by the other segment's kind (Other.Curve:
  // a spline, an arc, a line); Self.Curve is this segment
  virtual int32_t CrossWith(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                            int32_t Count);
  virtual int32_t CrossWith2(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                             int32_t Count);
  virtual int32_t CrossWithLine(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                                int32_t Count);
  // the point of the segment nearest to the line through P0 with unit normal
  // N that faces the line; Dist is its signed distance (P - P0) . N
  virtual bool FindMinDistToLine(double& X, double& Y, double P0x, double P0y, double Nx,
                                 double Ny, double& Param, double& Dist, bool Clockwise);

  // ---- vertex editing ----

  void SetX(double Value);
  void SetY(double Value);
  void SetSymbolicX(const std::string& Text);
  void SetSymbolicY(const std::string& Text);
  void SetXEx(const std::string& Text, double Value);
  void SetYEx(const std::string& Text, double Value);
  void SetSmooth(bool Value);
  void SetSelected(bool Value) { FSelected = Value; }
  bool IsSymbolic() const { return SymbolicXValue || SymbolicYValue; }
  void MoveTo(double X, double Y);
  // a vertex in a contour becomes a vertex of NewClass (a class of the
  // table); this object is freed when the class changes. False otherwise.
  bool ChangeType(RCurve NewClass);

  // start and end point of the segment
  TCurve* P1() const;
  TCurve* P2() const { return const_cast<TCurve*>(this); }
  // the vertex before and after this one in the contour, or null
  TCurve* PrevVertex() const;
  TCurve* NextVertex() const;
  // listed at index 1 or later: a segment
  bool IsSegment() const;
  // the run holding this segment: consecutive segments of exactly this
  // class joined at smooth vertices
  void FindRun(int32_t& First, int32_t& Last) const;

 protected:
  // brings the contour up to date before an evaluation
  void EnsureFresh() const;
  void Changed(int32_t What);
  // Green's integrals along the curve by Gauss-Legendre quadrature over
  // Intervals equal parameter intervals
  void CurveSectionParams(int32_t Intervals, double& A, double& Mx, double& My, double& Ixx,
                          double& Iyy, double& Ixy);
  // the straight chord from P1 to P2 over [s1, s2]: point and derivatives
  // (no smoothing at the joint), and the foot of the perpendicular
  void ChordDerivation(int32_t Order, double T, double& DX, double& DY) const;
  bool ChordProjectPoint(double& X, double& Y, double& Param, double PX, double PY) const;
  // the common root search for the nearest point (kinds without their own)
  bool SearchProjectPoint(double& X, double& Y, double& Param, double PX, double PY);

 private:
  void InitVertex();
};

class TLine : public TCurve {
 public:
  using TCurve::TCurve;
  static RCurve ClassRef();
  RCurve ClassType() const override { return ClassRef(); }

  double a = 0, b = 0, c = 0;  // a*x + b*y + c = 0 through start and end point

  double ValueAt(int32_t Order, double& Param, double X) override;
  int32_t PointCount(double) override { return 2; }
  std::string TypeLetter() const override { return "L"; }
  void Recalculate() override;
  bool ProjectPoint(double& X, double& Y, double& Param, double PX, double PY) override;
  bool GetDerivation(int32_t Order, double T, double& DX, double& DY) override;
  int32_t Penetrations(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB,
                       int32_t Count) override;
  int32_t CrossWith(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                    int32_t Count) override;
  int32_t CrossWith2(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                     int32_t Count) override;
  int32_t CrossWithLine(TCurvePenetrationRec&, TCurvePenetrationRec&, int32_t) override {
    return 0;
  }
};

class TCircle : public TCurve {
 public:
  using TCurve::TCurve;
  static RCurve ClassRef();
  RCurve ClassType() const override { return ClassRef(); }

  long double phi1 = 0, phi2 = 0;       // start and end angle
  bool ClockArrow = false;              // the arc runs clockwise
  long double xc = 0, yc = 0, Rad = 0;  // centre and radius; Rad 0: the chord

  double ValueAt(int32_t Order, double& Param, double X) override;
  int32_t PointCount(double Scale) override;
  std::string TypeLetter() const override { return "C"; }
  void PointMoved(TCurve* Point, double OldX, double OldY) override;
  void Recalculate() override;
  void StartInit() override;
  bool ProjectPoint(double& X, double& Y, double& Param, double PX, double PY) override;
  bool GetDerivation(int32_t Order, double T, double& DX, double& DY) override;
  void SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                     double& Ixy) override;
  int32_t Penetrations(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB,
                       int32_t Count) override;
  int32_t CrossWith(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                    int32_t Count) override;
  int32_t CrossWith2(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                     int32_t Count) override;
  int32_t CrossWithLine(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                        int32_t Count) override;

  long double Sense() const { return ClockArrow ? -1.0L : 1.0L; }
  // angle of a direction from the centre, shifted by 2 pi to the arc's side
  // of phi1
  long double NormalizeAngle(long double Theta) const;

  // ---- arc construction (the steps of Recalculate) ----

  // the straight chord (Rad 0)
  void MakeDegenerate();
  // radius, angles and parameter range from the centre (Cx, Cy)
  void CompleteArc(long double Cx, long double Cy);
  // through P1 and P2 with the tangent (Tx, Ty) at P1 (AtStart) or at P2
  void BuildWithTangent(long double Tx, long double Ty, bool AtStart);
  // the arc's direction of travel at its start or end point
  void EndTangent(bool AtEnd, long double& Tx, long double& Ty) const;

 private:
  void ArcFillet(TCurve* LineBefore, TCurve* LineAfter);
  void FullCircle();
  // moves the end vertex to where a tangent from the far end of LineAfter
  // touches the circle (or collapses that line onto its start)
  void FitEndToLine(TCurve* LineAfter);
};

}  // namespace qw
