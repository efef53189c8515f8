#pragma once
// A curve of a graph window: single-precision x and y arrays with a pen,
// markers and a visibility, and the data range of a set of curves.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simulation/sim_options.h"
#include "results/graphs/graph_axis.h"

namespace qw {

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot };
enum TCurveStyle { csDynamic, csStatic };

class TGraphCurve;

// the window side of a curve
class TCurveOwner {
 public:
  virtual ~TCurveOwner() = default;
  virtual void CurveChanged(TGraphCurve* Curve) = 0;     // redraw
  virtual void CurveDestroyed(TGraphCurve* Curve) = 0;   // leaves the list
  virtual void CurvePointAdded(TGraphCurve* Curve) = 0;  // the picture is stale
  virtual int32_t SelectedCurveWidth(const TGraphCurve* Curve) const = 0;
  virtual bool IsAbscissa(const TGraphCurve* Curve) const = 0;
};

using TGetStyleEvent = std::function<void(TGraphCurve* Sender, TCurveStyle& Style)>;

// number format of exported values: the program settings' TFloatFormat
std::string FormatGraphFloat(double v, TFloatFormat Format, int32_t Precision, int32_t Digits);

class TGraphCurve {
 public:
  TGraphCurve();
  virtual ~TGraphCurve();
  TGraphCurve(const TGraphCurve&) = delete;
  TGraphCurve& operator=(const TGraphCurve&) = delete;

  TGraphColor Color() const { return fColor; }
  void SetColor(TGraphColor C);  // only the 16 standard colours
  int32_t Width() const { return fWidth; }
  void SetWidth(int32_t W);
  bool Visible() const { return fVisible; }
  void SetVisible(bool V);
  int32_t Length() const { return static_cast<int32_t>(fYArrayPtr->size()); }
  void SetLength(int32_t N);
  int32_t LineWidth() const;
  void SetLineWidth(int32_t W) { fLineWidth = W; Changed(); }
  TPenStyle LineStyle() const { return fLineStyle; }
  void SetLineStyle(TPenStyle S) { fLineStyle = S; Changed(); }
  TCurveStyle Style();
  double MinX() const { return MinOfSingleArray(fXArrayPtr); }
  double MaxX() const { return MaxOfSingleArray(fXArrayPtr); }
  double MinY() const { return MinOfSingleArray(fYArrayPtr); }
  double MaxY() const { return MaxOfSingleArray(fYArrayPtr); }
  bool AlongAbscissa() const { return fWindow && fWindow->IsAbscissa(this); }

  void AddPoint(double X, double Y);
  void AddValuesAsText(std::vector<std::string>* Lines, TFloatFormat Format, int32_t Precision,
                       int32_t Digits) const;
  bool GetYByX(double X, double Y) const;
  bool CalcYByX(double X, double& Y) const;

  TSingleArray* XArrayPtr() const { return fXArrayPtr; }
  TSingleArray* YArrayPtr() const { return fYArrayPtr; }
  void SetXArrayPtr(TSingleArray* p) { fXArrayPtr = p ? p : &XArray; }
  void SetYArrayPtr(TSingleArray* p) { fYArrayPtr = p ? p : &YArray; }

  TCurveOwner* Window() const { return fWindow; }
  void SetWindow(TCurveOwner* W) { fWindow = W; }

  bool fNewPointsWasAdded = false;
  int32_t fDrawnLength = 0;  // points already in the window's picture
  TGetStyleEvent OnGetStyle;
  int32_t MarkerIndex = 0;
  bool MarkedLine = false;
  int32_t MarkerSize = 9;
  bool SolidMarker = true;
  bool InFullView = true;
  bool HintVisible = true;
  bool fSelected = false;
  TSingleArray XArray, YArray;

 private:
  void Changed();
  TSingleArray* fXArrayPtr;
  TSingleArray* fYArrayPtr;
  TGraphColor fColor = 0x000000;
  int32_t fWidth = 1;
  int32_t fLineWidth = 2;
  TPenStyle fLineStyle = psSolid;
  bool fVisible = true;
  TCurveOwner* fWindow = nullptr;
};

// the data range of the curves that count for the full view; points that
// are not finite numbers are left out
struct TFullView {
  double MinX = 1e300, MaxX = -1e300, MinY = 1e300, MaxY = -1e300;
  bool SetX = false, SetY = false;
};
TFullView GetCurvesFullView(const std::vector<TGraphCurve*>& Curves, const TGraphCurve* Abscissa,
                            bool LogX, bool LogY);

}  // namespace qw
