#pragma once
// How the linearised system changes while one identifier runs through a
// range: the natural frequencies of chosen modes over the parameter, or all
// eigenvalues as a root locus in the complex plane with a marker that runs
// along it. The form is never shown itself; its control panel sits on the
// root locus page of the linear analysis window. The curves are drawn in a
// plot window of their own.
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "linear/root_locus.h"
#include "simulation/run/run_data_fwd.h"

class QRadioButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QSpinBox;
class QSlider;

namespace qw {

class TParLimitsFrm;

enum TDrawType { dtOldWindowReplace, dtOldWindowAppend, dtNewWindow };

// the plot of the sweeps: curves of points, the marker in red; drawn into an image
class TRootLocusPlot : public QWidget {
 public:
  struct TCurve {
    std::string Caption;
    std::vector<std::pair<double, double>> Points;
    bool Marker = false;
  };
  explicit TRootLocusPlot(QWidget* parent = nullptr);
  std::vector<TCurve> Curves;
  std::string Caption;
  void SetFullView();
  // the pixel of a point of the plane
  QPoint ToPixel(double x, double y) const;
  static constexpr int kMargin = 30;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double fX0 = -1, fX1 = 1, fY0 = -1, fY1 = 1;
};

class TRootForm : public QWidget {
 public:
  explicit TRootForm(QWidget* owner = nullptr);
  ~TRootForm() override;

  bool Init(TRunData& run);
  void btnRootRunClick();
  void btnAutoClick();
  void btnStepWiseClick();

  int32_t msize = 0, iFreq = 1, sign = 1, Nfreq = 0;
  double dp = 0.0;
  std::string StrFreq;
  bool non_conserv = false, AnimationPhase = false;
  std::vector<int32_t> FrNrArr;
  std::vector<std::vector<double>> ReVal, ImVal;
  TDrawType DrawType = dtOldWindowReplace;
  int32_t AnimationRate = 10;
  TRootLocusPlot* GrWindow = nullptr;
  QWidget* OwnerForm = nullptr;
  TParLimitsFrm* ParLimitsFrm = nullptr;
  TRunData* Run = nullptr;
  // the point the marker shows (1-based), -1 before it moved
  int32_t MarkerPoint = -1;

  QWidget* PanelForControls = nullptr;
  QGroupBox *rgRootType = nullptr, *rgDrawType = nullptr, *rgRootAnimation = nullptr;
  QRadioButton *rbFrequencies = nullptr, *rbRoots = nullptr;
  QRadioButton *rbReplace = nullptr, *rbAppend = nullptr, *rbNew = nullptr;
  QWidget *PanelForParam = nullptr, *PanelFreq = nullptr;
  QLabel* lbListOfFreq = nullptr;
  QLineEdit* edListOfFreq = nullptr;
  QPushButton *btnRootRun = nullptr, *btnAuto = nullptr, *btnStepWise = nullptr;
  QProgressBar* RootProgressBar = nullptr;
  QSpinBox* seManualStep = nullptr;
  QSlider* TrackBar = nullptr;

 private:
  void rgRootTypeClick();
  bool FrequencySweep(int32_t points);
  bool RootSweepRun(int32_t points);
  TRootLocusPlot* PrepareGraphWindow(const std::string& caption);
  void AnimateMarker(int32_t s, int32_t d, bool once);
  bool StopAsked();
};

}  // namespace qw
