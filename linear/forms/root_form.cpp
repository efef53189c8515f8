/*
 * Sweeps one model parameter between two limits and plots how the linearised system changes with
 * it. A run checks the input, computes one row per point into ReVal (and ImVal for roots) and
 * turns the rows into curves; the marker animation later walks over the same rows. Sweeps and
 * animation handle events between their steps, so a button handler can be entered while another is
 * still in its loop. Init has to give the run and msize before a sweep can work.
 */
#include "linear/forms/root_form.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/messages.h"
#include "integration/linear_analysis.h"
#include "integration/services.h"
#include "linear/forms/lin_form.h"
#include "linear/forms/par_limits_form.h"
#include "linear/index_lists.h"
#include "model/identifiers.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace {
// Puts arg in place of the first "%s" and the first "%d", so the caller need not know which of
// them the resource text uses. A text with neither comes back unchanged.
std::string ResFormat(int32_t id, const std::string& arg) {
  std::string t = GetResText(id);
  const size_t at = t.find("%s");
  if (at != std::string::npos) t.replace(at, 2, arg);
  const size_t at2 = t.find("%d");
  if (at2 != std::string::npos) t.replace(at2, 2, arg);
  return t;
}
}  // namespace

// ---------------------------------------------------------------- plot

TRootLocusPlot::TRootLocusPlot(QWidget* parent) : QWidget(parent) {
  setObjectName("RootLocusPlot");
  resize(480, 360);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Fits the view to the finite points of the curves and adds 5% on either side: x from 0 to 10
// gives -0.5 to 10.5.
void TRootLocusPlot::SetFullView() {
  bool any = false;
  for (const TCurve& c : Curves)
    for (const auto& [x, y] : c.Points) {
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      if (!any) {
        fX0 = fX1 = x;
        fY0 = fY1 = y;
        any = true;
      }
      fX0 = std::min(fX0, x);
      fX1 = std::max(fX1, x);
      fY0 = std::min(fY0, y);
      fY1 = std::max(fY1, y);
    }
  const double wx = std::max(fX1 - fX0, 1e-9), wy = std::max(fY1 - fY0, 1e-9);
  fX0 -= 0.05 * wx;
  fX1 += 0.05 * wx;
  fY0 -= 0.05 * wy;
  fY1 += 0.05 * wy;
  update();
}

// Maps the view onto the area inside the margins; y is turned over because pixel rows grow
// downwards. In a 480 by 360 widget with the view -1 to 1, the point (0, 0) gives x = 30 + 210 =
// 240 and y = 360 - 30 - 150 = 180.
QPoint TRootLocusPlot::ToPixel(double x, double y) const {
  const double w = width() - 2.0 * kMargin, h = height() - 2.0 * kMargin;
  return QPoint(kMargin + static_cast<int>(std::lround((x - fX0) / (fX1 - fX0) * w)),
                height() - kMargin - static_cast<int>(std::lround((y - fY0) / (fY1 - fY0) * h)));
}

void TRootLocusPlot::paintEvent(QPaintEvent*) {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::gray);
  p.drawRect(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin);
  for (const TCurve& c : Curves) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.Marker ? QColor(255, 0, 0) : QColor(0, 0, 0));
    const int r = c.Marker ? 4 : 2;
    for (const auto& [x, y] : c.Points) {
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      const QPoint q = ToPixel(x, y);
      p.drawRect(q.x() - r, q.y() - r, 2 * r + 1, 2 * r + 1);
    }
  }
  p.end();
  QPainter w(this);
  w.drawImage(0, 0, image);
}

// ---------------------------------------------------------------- the form

TRootForm::TRootForm(QWidget* owner) : QWidget(owner) {
  setObjectName("RootForm");
  auto* outer = new QVBoxLayout(this);
  PanelForControls = new QWidget(this);
  PanelForControls->setObjectName("PanelForControls");
  outer->addWidget(PanelForControls);
  auto* layout = new QVBoxLayout(PanelForControls);
  rgRootType = new QGroupBox(PanelForControls);
  rgRootType->setObjectName("rgRootType");
  auto* rt = new QHBoxLayout(rgRootType);
  rbFrequencies = new QRadioButton("Frequencies", rgRootType);
  rbFrequencies->setObjectName("rbRootFrequencies");
  rbRoots = new QRadioButton("Roots", rgRootType);
  rbRoots->setObjectName("rbRootRoots");
  rbFrequencies->setChecked(true);
  rt->addWidget(rbFrequencies);
  rt->addWidget(rbRoots);
  layout->addWidget(rgRootType);
  rgDrawType = new QGroupBox(PanelForControls);
  rgDrawType->setObjectName("rgDrawType");
  auto* dt = new QHBoxLayout(rgDrawType);
  rbReplace = new QRadioButton("Replace", rgDrawType);
  rbReplace->setObjectName("rbReplace");
  rbAppend = new QRadioButton("Add", rgDrawType);
  rbAppend->setObjectName("rbAppend");
  rbNew = new QRadioButton("New window", rgDrawType);
  rbNew->setObjectName("rbNew");
  rbReplace->setChecked(true);
  for (QRadioButton* b : {rbReplace, rbAppend, rbNew}) dt->addWidget(b);
  layout->addWidget(rgDrawType);
  PanelForParam = new QWidget(PanelForControls);
  PanelForParam->setObjectName("PanelForParam");
  new QVBoxLayout(PanelForParam);
  layout->addWidget(PanelForParam);
  PanelFreq = new QWidget(PanelForControls);
  PanelFreq->setObjectName("PanelFreq");
  auto* pf = new QFormLayout(PanelFreq);
  lbListOfFreq = new QLabel(PanelFreq);
  lbListOfFreq->setObjectName("lbListOfFreq");
  edListOfFreq = new QLineEdit("1", PanelFreq);
  edListOfFreq->setObjectName("edListOfFreq");
  pf->addRow(lbListOfFreq, edListOfFreq);
  btnRootRun = new QPushButton("Run", PanelFreq);
  btnRootRun->setObjectName("btnRootRun");
  RootProgressBar = new QProgressBar(PanelFreq);
  RootProgressBar->setObjectName("RootProgressBar");
  RootProgressBar->setRange(0, 100);
  pf->addRow(btnRootRun, RootProgressBar);
  layout->addWidget(PanelFreq);
  rgRootAnimation = new QGroupBox(PanelForControls);
  rgRootAnimation->setObjectName("rgRootAnimation");
  auto* ra = new QHBoxLayout(rgRootAnimation);
  seManualStep = new QSpinBox(rgRootAnimation);
  seManualStep->setObjectName("seManualStep");
  seManualStep->setRange(1, 100000);
  TrackBar = new QSlider(Qt::Horizontal, rgRootAnimation);
  TrackBar->setObjectName("TrackBar");
  TrackBar->setRange(0, 20);
  TrackBar->setValue(10);
  btnAuto = new QPushButton(QString::fromStdString(GetResText(92)), rgRootAnimation);
  btnAuto->setObjectName("btnAuto");
  btnStepWise = new QPushButton(">", rgRootAnimation);
  btnStepWise->setObjectName("btnStepWise");
  for (QWidget* w : std::initializer_list<QWidget*>{seManualStep, TrackBar, btnAuto, btnStepWise}) ra->addWidget(w);
  btnAuto->setEnabled(false);
  btnStepWise->setEnabled(false);
  rgRootAnimation->setVisible(false);
  layout->addWidget(rgRootAnimation);
  // One button's toggled is enough, since the two exclude each other and a switch either way
  // changes rbFrequencies. The connection follows setChecked, so building the form does not run
  // the handler.
  connect(rbFrequencies, &QRadioButton::toggled, this, [this] { rgRootTypeClick(); });
  connect(rbReplace, &QRadioButton::clicked, this, [this] { DrawType = dtOldWindowReplace; });
  connect(rbAppend, &QRadioButton::clicked, this, [this] { DrawType = dtOldWindowAppend; });
  connect(rbNew, &QRadioButton::clicked, this, [this] { DrawType = dtNewWindow; });
  // The slider runs backwards: its right end gives 20 - 20 + 1 = 1, its left end 21, which
  // AnimateMarker turns into pauses of 10 to 210 ms.
  connect(TrackBar, &QSlider::valueChanged, this, [this](int v) { AnimationRate = TrackBar->maximum() - v + 1; });
  connect(btnRootRun, &QPushButton::clicked, this, [this] { btnRootRunClick(); });
  connect(btnAuto, &QPushButton::clicked, this, [this] { btnAutoClick(); });
  connect(btnStepWise, &QPushButton::clicked, this, [this] { btnStepWiseClick(); });
}

TRootForm::~TRootForm() {
  AnimationPhase = false;
  delete GrWindow;
}

void TRootForm::rgRootTypeClick() {
  non_conserv = rbRoots->isChecked();
  rgRootAnimation->setVisible(non_conserv);
  edListOfFreq->setVisible(!non_conserv);
  lbListOfFreq->setVisible(!non_conserv);
  btnAuto->setEnabled(false);
  btnStepWise->setEnabled(false);
  GrWindow = nullptr;  // the next run opens a new window (the old one stays on screen)
}

// Binds the form to a run and takes msize, the highest mode number a run accepts, from its linear
// model. If that model cannot be computed, msize keeps its old value, at first 0, which refuses
// any typed number.
bool TRootForm::Init(TRunData& run) {
  Run = &run;
  run.Laws.AnalysisMode = 3;
  if (ComputeLinearModel(run, 1, true, false, false, false, nullptr, true, true, nullptr)) {
    msize = LinearMatrices(run).SizeGen;
    lbListOfFreq->setText(QString::fromStdString(ResFormat(88, std::to_string(msize))));
  }
  run.Laws.AnalysisMode = 0;
  iFreq = 1;
  run.Main.SimulationStarts(run, false);
  return true;
}

// The stop test of both sweeps. The user is asked only after a key press or, with an owner, a
// request to close its window.
bool TRootForm::StopAsked() {
  auto* owner = dynamic_cast<TLinForm*>(OwnerForm);
  bool asked = false;
  if (owner) {
    asked = owner->TakeKeyPress() || owner->NeedClose;
  } else {
    auto& s = integration::Services();
    asked = s.KeyMessagePending && s.KeyMessagePending();
    if (asked && s.FlushKeyMessages) s.FlushKeyMessages();
  }
  if (!asked) return false;
  if (AppMessageDlg(GetResText(5104), mtConfirmation, mbYes | mbNo) == mrYes) return true;
  // A No also withdraws the close request; left set, it would bring the question back at the next
  // point and close the window after the run.
  if (owner) owner->NeedClose = false;
  return false;
}

// Gives the plot for a computed sweep: a new one if none is held, else the held one, emptied for
// replace and with its curves kept for append. New-window mode relies on btnRootRunClick having
// cleared GrWindow.
TRootLocusPlot* TRootForm::PrepareGraphWindow(const std::string& caption) {
  if (!GrWindow) {
    GrWindow = new TRootLocusPlot(nullptr);
    // Closing the plot merely hides it, so GrWindow stays valid and a later run can show it again.
    GrWindow->setAttribute(Qt::WA_DeleteOnClose, false);
  } else if (DrawType == dtOldWindowReplace) {
    GrWindow->Curves.clear();
  }
  GrWindow->Caption = caption;
  GrWindow->setWindowTitle(QString::fromStdString(caption));
  GrWindow->show();
  return GrWindow;
}

// Checks the parameter, the mode list and the limits, then locks the owner and the Run button,
// sweeps and unlocks them. The checks come before the lock, so their early returns have nothing to
// unlock.
void TRootForm::btnRootRunClick() {
  if (!ParLimitsFrm || !ParLimitsFrm->fCIdentifier) {
    AppMessageDlg(GetResText(87), mtError, mbOK);
    return;
  }
  MarkerPoint = -1;
  iFreq = 1;
  if (DrawType == dtNewWindow) GrWindow = nullptr;
  if (!non_conserv) {
    StrFreq = edListOfFreq->text().toStdString();
    std::string text = StrFreq;
    std::vector<int32_t> values;
    int32_t status = 0, count = 0;
    // The limit 15 is repeated in the message below; change both together.
    ParseIndexList(text, values, 15, status, count);
    if (status == 2) {
      AppMessageDlg(ResFormat(82, "15"), mtError, mbOK);
      return;
    }
    if (status != 0) {
      AppMessageDlg(GetResText(81), mtError, mbOK);
      return;
    }
    FrNrArr.clear();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = values[static_cast<size_t>(i)];
      if (v < 1 || v > msize) {
        AppMessageDlg(GetResText(81), mtError, mbOK);
        return;
      }
      // Repeated numbers are dropped and the order of entry is kept: "3,1,3" gives the modes 3 and
      // 1.
      if (std::find(FrNrArr.begin(), FrNrArr.end(), v) == FrNrArr.end()) FrNrArr.push_back(v);
    }
    Nfreq = static_cast<int32_t>(FrNrArr.size());
  }
  ParLimitsFrm->GetProcessDataExit();
  // With a single point the divisor points - 1 below would be 0.
  if (ParLimitsFrm->fnPoints < 2) ParLimitsFrm->SetNPoints(2);
  const double left = ParLimitsFrm->fLeftLimit, right = ParLimitsFrm->fRightLimit;
  if (std::fabs(left - right) < 1e-15) {
    AppMessageDlg(GetResText(83), mtError, mbOK);
    return;
  }
  const int32_t points = ParLimitsFrm->fnPoints;
  // The signed step: 0 to 10 with 11 points gives 1, 10 to 0 gives -1. AnimateMarker uses it to
  // work out the parameter for the marker's caption.
  dp = (right - left) / (points - 1);
  sign = right > left ? 1 : -1;
  // the owner holds its calculation state: no page change, the close deferred
  auto* owner = dynamic_cast<TLinForm*>(OwnerForm);
  if (owner) owner->SetCalculationProcess(true);
  // The sweeps handle events, so an enabled button could start a second run inside this one.
  btnRootRun->setEnabled(false);
  if (Run) Run->Laws.AnalysisMode = non_conserv ? 2 : 1;
  if (non_conserv) {
    const bool ok = RootSweepRun(points);
    btnAuto->setEnabled(ok);
    btnStepWise->setEnabled(ok);
  } else {
    FrequencySweep(points);
  }
  RootProgressBar->setValue(0);
  btnRootRun->setEnabled(true);
  if (owner) owner->SetCalculationProcess(false);
  if (Run) Run->Laws.AnalysisMode = 0;
  if (owner && owner->NeedClose) owner->close();
}

// Keeps the chosen frequencies in ReVal, one row per point and one column per entry of FrNrArr,
// then draws a curve per column. A point that cannot be computed returns false before anything is
// drawn.
bool TRootForm::FrequencySweep(int32_t points) {
  if (!Run) return false;
  TIdentifier* id = ParLimitsFrm->fCIdentifier;
  const double saved = id->GetValue();
  ReVal.assign(static_cast<size_t>(points), std::vector<double>(static_cast<size_t>(Nfreq), 0.0));
  int32_t computed = 0;
  for (int32_t i = 1; i <= points; ++i) {
    const double p = SweepParameter(ParLimitsFrm->fLeftLimit, ParLimitsFrm->fRightLimit, points, i);
    ParLimitsFrm->EquateSelectedIdent(*Run, p);
    std::vector<double> f;
    std::vector<std::vector<double>> modes;
    Run->Laws.AnalysisMode = 1;
    const bool found = ComputeUndampedFrequencies(*Run, 1, f, modes, false);
    Run->Laws.AnalysisMode = 0;
    if (!found) return false;
    // Sorting gives the mode number its meaning: number k is the k-th lowest frequency at that
    // point. A curve follows a rank, so where two frequencies cross it passes from one mode to the
    // other.
    std::sort(f.begin(), f.end());
    for (int32_t k = 0; k < Nfreq; ++k)
      ReVal[static_cast<size_t>(i - 1)][static_cast<size_t>(k)] = f[static_cast<size_t>(FrNrArr[static_cast<size_t>(k)] - 1)];
    computed = i;
    QApplication::processEvents();
    RootProgressBar->setValue(static_cast<int>(std::lround(i * 100.0 / points)));
    // The row is stored before this test, so a stopped sweep still shows the points it has.
    if (StopAsked()) break;
  }
  TRootLocusPlot* w = PrepareGraphWindow(ResFormat(85, id->Name));
  for (int32_t k = 0; k < Nfreq; ++k) {
    TRootLocusPlot::TCurve c;
    c.Caption = GetResText(86) + " : " + std::to_string(FrNrArr[static_cast<size_t>(k)]);
    // Rows beyond computed still hold zeros after a stop and are left out. The values are divided
    // by 2 pi, so 6.2832 is drawn as 1.
    for (int32_t j = 1; j <= computed; ++j)
      c.Points.emplace_back(static_cast<float>(SweepParameter(ParLimitsFrm->fLeftLimit, ParLimitsFrm->fRightLimit, points, j)),
                            static_cast<float>(ReVal[static_cast<size_t>(j - 1)][static_cast<size_t>(k)] / 2 / std::numbers::pi));
    w->Curves.push_back(std::move(c));
  }
  w->SetFullView();
  ParLimitsFrm->EquateSelectedIdent(*Run, saved);
  return true;
}

// Lets RootSweep call back for the state matrix at each parameter value and takes the real and
// imaginary parts it returns. The result decides whether the animation buttons are enabled.
bool TRootForm::RootSweepRun(int32_t points) {
  if (!Run) return false;
  TIdentifier* id = ParLimitsFrm->fCIdentifier;
  const double saved = id->GetValue();
  int32_t computed = 0;
  TRootLocus locus;
  const bool ok = RootSweep(
      ParLimitsFrm->fLeftLimit, ParLimitsFrm->fRightLimit, points,
      [&](double p, std::vector<std::vector<double>>& A) {
        ParLimitsFrm->EquateSelectedIdent(*Run, p);
        const bool built = BuildStateMatrix(*Run, 1, A);
        ++computed;
        QApplication::processEvents();
        RootProgressBar->setValue(static_cast<int>(std::lround(computed * 100.0 / points)));
        return built;
      },
      locus, [&] { return StopAsked(); });
  ReVal = locus.ReVal;
  ImVal = locus.ImVal;
  if (!ok) return false;
  // Cut to the points computed, because AnimateMarker takes its number of rows from ReVal.
  ReVal.resize(static_cast<size_t>(locus.Computed));
  ImVal.resize(static_cast<size_t>(locus.Computed));
  TRootLocusPlot* w = PrepareGraphWindow(GetResText(89) + " " + id->Name);
  TRootLocusPlot::TCurve c;
  c.Caption = GetResText(89);
  for (size_t k = 0; !ReVal.empty() && k < ReVal.front().size(); ++k)
    for (size_t j = 0; j < ReVal.size(); ++j)
      c.Points.emplace_back(static_cast<float>(ReVal[j][k]), static_cast<float>(ImVal[j][k]));
  w->Curves.push_back(std::move(c));
  w->SetFullView();
  ParLimitsFrm->EquateSelectedIdent(*Run, saved);
  return locus.Computed > 1;
}

// Moves the marker on from point s in steps of d until AnimationPhase is cleared, or by one step
// if once is set. The step precedes the drawing, so s itself is not the first point shown. The
// caller must set AnimationPhase first, or the loop is not entered.
void TRootForm::AnimateMarker(int32_t s, int32_t d, bool once) {
  const int32_t rows = static_cast<int32_t>(ReVal.size());
  if (rows == 0 || !GrWindow) return;
  auto& curves = GrWindow->Curves;
  // The marker is the last curve, which also paints it over the others; later calls move the same
  // one.
  if (curves.empty() || !curves.back().Marker) {
    TRootLocusPlot::TCurve m;
    m.Marker = true;
    m.Points.assign(ReVal.front().size(), {0.0, 0.0});
    curves.push_back(std::move(m));
  }
  while (AnimationPhase) {
    QApplication::processEvents();
    s += d;
    // Wraps past the end: with 5 rows, 6 becomes 1 and 12 becomes 2.
    if (s > rows) s = (s - 1) % rows + 1;
    // The events just handled may have switched the root type, which clears GrWindow.
    if (!GrWindow) break;
    auto& marker = GrWindow->Curves.back();
    for (size_t k = 0; k < marker.Points.size(); ++k)
      marker.Points[k] = {ReVal[static_cast<size_t>(s - 1)][k], ImVal[static_cast<size_t>(s - 1)][k]};
    MarkerPoint = s;
    // the parameter of the point as the sweep planned it (a stopped sweep has fewer rows)
    const double p = ParLimitsFrm->fLeftLimit + (s - 1) * std::fabs(dp) * sign;
    marker.Caption = ResFormat(90, std::to_string(p));
    GrWindow->repaint();
    QApplication::processEvents();
    if (once) break;
    QThread::msleep(static_cast<unsigned long>(AnimationRate * 10));
  }
}

// Starts the marker and, clicked again, stops it. The second click arrives while the first call is
// still inside AnimateMarker; it clears AnimationPhase, and the first call then leaves its loop.
void TRootForm::btnAutoClick() {
  if (AnimationPhase) {
    AnimationPhase = false;
    btnAuto->setText(QString::fromStdString(GetResText(92)));
    return;
  }
  AnimationPhase = true;
  btnAuto->setText(QString::fromStdString(GetResText(5105)));
  AnimateMarker(0, 1, false);
  btnAuto->setText(QString::fromStdString(GetResText(92)));
  AnimationPhase = false;
}

// Advances the marker by the chosen step. iFreq is 1 after a run, so a first click with step 1
// shows point 2.
void TRootForm::btnStepWiseClick() {
  AnimationPhase = true;
  const int32_t step = seManualStep->value();
  AnimateMarker(iFreq, step, true);
  iFreq += step;
  AnimationPhase = false;
}

}  // namespace qw
