/*
 * Shows the natural frequencies or the characteristic roots of a run, writes them as text and
 * animates a chosen mode. DoCalculation fills ReEVal, ImEVal, ReEVec and msize, which the grid,
 * the file, the clipboard and the animation then read; NonCnsrvFrcOn tells which of the two kinds
 * they hold, so flag and results must change together. Grid rows reach the stored roots through
 * RootIndices, which SetDampingRatio reorders for display without moving the results. The
 * animation loops inside the button handler and lets events through, so a click arriving meanwhile
 * sets flags (AnimPhase, WhatDo, NeedClose) that StartButtonClick acts on once the loop has ended.
 */
#include "linear/forms/frequency_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "integration/linear_analysis.h"
#include "integration/services.h"
#include "linear/eigen_solvers.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

QString FreqRes(int32_t id) { return QString::fromStdString(GetResText(id)); }

std::string FormatG(double v, int digits) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

// general format with at least 3 exponent digits
std::string FormatG3(double v, int digits) {
  std::string s = FormatG(v, digits);
  const size_t e = s.find('e');
  // e + 2 skips the letter and the sign, so just the exponent digits are padded: 1.5e-05 becomes
  // 1.5e-005. A number printed without an exponent comes back unchanged.
  if (e != std::string::npos && e + 2 < s.size()) {
    std::string exp = s.substr(e + 2);
    while (exp.size() < 3) exp = "0" + exp;
    s = s.substr(0, e + 2) + exp;
  }
  return s;
}

// a blank or minus, one digit, a point, 14 digits, "E", the sign and four exponent digits
std::string Scientific23(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.14E", v);
  std::string s = b;
  const size_t e = s.find('E');
  std::string mant = s.substr(0, e), exp = s.substr(e + 2);
  const char sign = s[e + 1];
  while (exp.size() < 4) exp = "0" + exp;
  // A positive mantissa gets a blank where the minus would stand, so the columns line up: 1.5
  // gives 17 characters of mantissa and then E+0000, 23 in all.
  if (mant[0] != '-') mant = " " + mant;
  std::string out = mant + "E" + sign + exp;
  while (out.size() < 23) out = " " + out;
  return out;
}

}  // namespace

TFrequencyFrm::TFrequencyFrm(QWidget* owner) : QWidget(owner) {
  setObjectName("FrequencyFrm");
  auto* outer = new QVBoxLayout(this);
  // The host window takes this panel into its own layout, so the visible widgets are parented to
  // the panel and not to the form.
  PanelForData = new QWidget(this);
  PanelForData->setObjectName("PanelForData");
  outer->addWidget(PanelForData);
  auto* layout = new QVBoxLayout(PanelForData);
  rgOption = new QGroupBox(PanelForData);
  rgOption->setObjectName("rgOption");
  auto* options = new QVBoxLayout(rgOption);
  rbFrequencies = new QRadioButton("Natural frequencies, Hz", rgOption);
  rbFrequencies->setObjectName("rbFrequencies");
  rbRoots = new QRadioButton("Roots of the characteristic equation", rgOption);
  rbRoots->setObjectName("rbRoots");
  rbFrequencies->setChecked(true);
  options->addWidget(rbFrequencies);
  options->addWidget(rbRoots);
  layout->addWidget(rgOption);
  // Both headers are hidden below, so row 0 carries the headings written by FillGrid and result i
  // stands in row i.
  FreqGrid = new QTableWidget(1, 3, PanelForData);
  FreqGrid->setObjectName("FreqGrid");
  FreqGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FreqGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FreqGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FreqGrid->verticalHeader()->hide();
  FreqGrid->horizontalHeader()->hide();
  FreqGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  FreqGrid->installEventFilter(this);
  layout->addWidget(FreqGrid);
  auto* anim = new QGroupBox("Mode animation", PanelForData);
  anim->setObjectName("gbAnimation");
  auto* animLayout = new QHBoxLayout(anim);
  AmplitudeTrack = new QSlider(Qt::Horizontal, anim);
  AmplitudeTrack->setObjectName("AmplitudeTrack");
  SpeedTrack = new QSlider(Qt::Horizontal, anim);
  SpeedTrack->setObjectName("SpeedTrack");
  for (QSlider* s : {AmplitudeTrack, SpeedTrack}) {
    // The middle position, 0, means a factor of 1 in Animate. The left end gives 0 there: no
    // amplitude, or a phase that stands still.
    s->setRange(-100, 100);
    s->setValue(0);
    animLayout->addWidget(s);
  }
  StartButton = new QPushButton(FreqRes(122), anim);
  StartButton->setObjectName("StartButton");
  animLayout->addWidget(StartButton);
  layout->addWidget(anim);
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  N1 = PopupMenu->addAction("Write to file...");
  N1->setObjectName("N1");
  miCopyToClipboard = PopupMenu->addAction("Copy to clipboard");
  miCopyToClipboard->setObjectName("miCopyToClipboard");
  miDampingRatio = PopupMenu->addAction("Frequency and damping ratio");
  miDampingRatio->setObjectName("miDampingRatio");
  miDampingRatio->setCheckable(true);
  connect(FreqGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The entry is adjusted each time the menu opens, as damping ratios exist for roots alone and
    // SetDampingRatio can also be called from outside.
    miDampingRatio->setVisible(NonCnsrvFrcOn);
    miDampingRatio->setChecked(fDampingRatio);
    PopupMenu->popup(FreqGrid->viewport()->mapToGlobal(p));
  });
  connect(N1, &QAction::triggered, this, [this] { btnSaveClick(); });
  connect(miCopyToClipboard, &QAction::triggered, this, [this] { miCopyToClipboardClick(); });
  connect(miDampingRatio, &QAction::triggered, this, [this] { SetDampingRatio(!fDampingRatio); });
  // clicked comes from the user and not from setChecked, so code that moves the buttons has to
  // call rgOptionClick itself, as StartButtonClick does.
  connect(rbRoots, &QRadioButton::clicked, this, [this] { rgOptionClick(true); });
  connect(rbFrequencies, &QRadioButton::clicked, this, [this] { rgOptionClick(false); });
  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(FreqGrid, &QTableWidget::itemSelectionChanged, this, [this] { SelectRow(); });
}

TFrequencyFrm::~TFrequencyFrm() { AnimPhase = false; }

bool TFrequencyFrm::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the grid starts the animation when none runs
  if (watched == FreqGrid && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !AnimPhase) {
      // This returns when the animation is over, since Animate loops inside it. Enter pressed
      // meanwhile finds AnimPhase set and goes on to the grid.
      StartButtonClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Turns the current grid row into FreqNr, the 1-based index into ReEVal and ReEVec. No selection
// (-1) and the heading row (0) both count as row 1. For roots the row passes through RootIndices:
// with RootIndices {2, 0, 1}, row 1 gives FreqNr 3.
void TFrequencyFrm::SelectRow() {
  const int row = std::max(FreqGrid->currentRow(), 1);
  FreqNr = NonCnsrvFrcOn && row - 1 < static_cast<int>(RootIndices.size()) ? RootIndices[static_cast<size_t>(row - 1)] + 1 : row;
  FreqNr = std::max(FreqNr, 1);
}

// The stored results are replaced after the computation has succeeded, so a failure leaves the
// earlier ReEVal, ImEVal, ReEVec and msize standing. rgOptionClick relies on this when it switches
// the mode back. The run is remembered so that a change of option can compute again.
bool TFrequencyFrm::DoCalculation(TRunData& run) {
  Run = &run;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = false;
  // the run-time model is told what is computed: roots (2) or frequencies (1)
  run.Laws.AnalysisMode = NonCnsrvFrcOn ? 2 : 1;
  if (NonCnsrvFrcOn) {
    std::vector<std::vector<double>> A;
    ok = BuildStateMatrix(run, 1, A) && SortRoots(A);
    if (ok) {
      msize = static_cast<int32_t>(A.size());
      // Rebuilds RootIndices for the new msize and fills the grid, keeping the display order
      // chosen before.
      SetDampingRatio(fDampingRatio);
    }
  } else {
    std::vector<double> f;
    std::vector<std::vector<double>> modes;
    ok = ComputeUndampedFrequencies(run, 1, f, modes, true);
    // An empty result is reported here and then treated as a failure, so the grid keeps its rows.
    if (ok && f.empty()) {
      AppMessageDlg(GetResText(798), mtInformation, mbOK);
      ok = false;
    }
    if (ok) {
      // These are angular frequencies; 2 pi is divided out where they are shown or written. ImEVal
      // gets zeros to stay as long as ReEVal.
      ReEVal = f;
      ImEVal.assign(f.size(), 0.0);
      ReEVec = modes;
      msize = static_cast<int32_t>(f.size());
      FillGrid();
    }
  }
  // a time run afterwards sees the model as it is (also after a failure)
  run.Laws.AnalysisMode = 0;
  QApplication::restoreOverrideCursor();
  return ok;
}

// Repeatedly takes the largest real part not yet used and moves a complex pair as one unit.
// Eigenvalues -1, 0.5 + 2i, 0.5 - 2i, -3 come out as 0.5 + 2i, 0.5 - 2i, -1, -3. For a pair,
// ReEVec holds the real part of the vector in the first row and the imaginary part in the second.
bool TFrequencyFrm::SortRoots(const std::vector<std::vector<double>>& A) {
  const int32_t n = static_cast<int32_t>(A.size());
  // ComputeEigenvalues destroys its matrix, so it gets a copy through row pointers, and A stays
  // whole for the eigenvector step.
  std::vector<std::vector<double>> a = A;
  std::vector<double*> rows;
  for (auto& r : a) rows.push_back(r.data());
  TEigenvalues ev;
  ComputeEigenvalues(n, rows.data(), ev);
  // ComputeEigenvalues returns nothing, so the flag has to tell that some values may not have been
  // found.
  if (LinearAnalysisInterrupted) return false;
  std::vector<std::vector<double>> a2 = A, vectors;
  std::vector<double*> rows2;
  for (auto& r : a2) rows2.push_back(r.data());
  std::vector<int32_t> kinds;
  // This call regroups ev, so the sorting must read ev after it; entry k then belongs to row k of
  // vectors.
  if (ComputeComplexEigenvectors(n, rows2.data(), ev, vectors, kinds) != 0) return false;
  ReEVal.assign(static_cast<size_t>(n), 0.0);
  ImEVal.assign(static_cast<size_t>(n), 0.0);
  ReEVec.assign(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
  std::vector<double> re = ev.Re;
  // Lengths are measured over the first n / 2 entries of a vector. The remaining entries are
  // multiplied by the same factor but do not count towards it.
  const size_t half = static_cast<size_t>(n / 2);
  auto sumSquares = [&](const std::vector<double>& v) {
    double s = 0.0;
    for (size_t j = 0; j < half && j < v.size(); ++j) s += v[j] * v[j];
    return s;
  };
  for (int32_t i = 0; i < n; ++i) {
    size_t best = 0;
    // The strict comparison keeps the first of equal real parts, so the +b member of a pair is met
    // before its partner, as the test on Im below expects.
    for (size_t k = 1; k < re.size(); ++k)
      if (re[k] > re[best]) best = k;
    ReEVal[static_cast<size_t>(i)] = ev.Re[best];
    ImEVal[static_cast<size_t>(i)] = ev.Im[best];
    ReEVec[static_cast<size_t>(i)] = vectors[best];
    // Marks the entry as used in the working copy; ev.Re keeps the value. Real parts must lie
    // above -1e30 for this to work.
    re[best] = -1e30;
    if (ev.Im[best] > 0.0 && i + 1 < n && best + 1 < re.size()) {
      ReEVal[static_cast<size_t>(i + 1)] = ev.Re[best];
      ImEVal[static_cast<size_t>(i + 1)] = ev.Im[best + 1];
      ReEVec[static_cast<size_t>(i + 1)] = vectors[best + 1];
      re[best + 1] = -1e30;
      const double s = sumSquares(vectors[best]) + sumSquares(vectors[best + 1]);
      // Both rows of a pair share one factor, which keeps the phase between real and imaginary
      // part: sums of 1 and 3 give 0.5. A sum of 1e-20 or less leaves the vector unscaled instead
      // of dividing by almost nothing.
      const double scale = s > 1e-20 ? 1.0 / std::sqrt(s) : 1.0;
      for (double& v : ReEVec[static_cast<size_t>(i)]) v *= scale;
      for (double& v : ReEVec[static_cast<size_t>(i + 1)]) v *= scale;
      ++i;
    } else {
      const double s = sumSquares(vectors[best]);
      const double scale = s > 1e-20 ? 1.0 / std::sqrt(s) : 1.0;
      for (double& v : ReEVec[static_cast<size_t>(i)]) v *= scale;
    }
  }
  return true;
}

// Rebuilds the map from grid rows to stored roots and redraws the grid. Without damping ratios the
// map is the identity; with them it runs by increasing magnitude of Im, so ImEVal {5, -5, 0, 2,
// -2} gives {2, 3, 4, 0, 1}. The strict comparison leaves equal magnitudes in stored order, which
// keeps +b ahead of -b.
void TFrequencyFrm::SetDampingRatio(bool on) {
  fDampingRatio = on;
  RootIndices.clear();
  for (int32_t i = 0; i < msize; ++i) RootIndices.push_back(i);
  if (NonCnsrvFrcOn && fDampingRatio) {
    std::vector<bool> placed(static_cast<size_t>(msize), false);
    for (int32_t i = 0; i < msize; ++i) {
      double smallest = 1e300;
      int32_t at = 0;
      for (int32_t k = 0; k < msize; ++k)
        if (!placed[static_cast<size_t>(k)] && std::fabs(ImEVal[static_cast<size_t>(k)]) < smallest) {
          smallest = std::fabs(ImEVal[static_cast<size_t>(k)]);
          at = k;
        }
      placed[static_cast<size_t>(at)] = true;
      RootIndices[static_cast<size_t>(i)] = at;
    }
  }
  FillGrid();
}

void TFrequencyFrm::FillGrid() {
  FreqGrid->setRowCount(msize + 1);
  FreqGrid->setColumnCount(3);
  auto set = [this](int r, int c, const std::string& t) {
    auto* item = FreqGrid->item(r, c);
    if (!item) FreqGrid->setItem(r, c, item = new QTableWidgetItem);
    item->setText(QString::fromStdString(t));
  };
  const bool damping = NonCnsrvFrcOn && fDampingRatio;
  set(0, 0, "");
  set(0, 1, damping ? "Omega" : "Re");
  set(0, 2, damping ? "Beta(%)" : "Im");
  for (int32_t i = 1; i <= msize; ++i) {
    set(i, 0, std::to_string(i));
    if (!NonCnsrvFrcOn) {
      // A stored 62.8319 is shown as 10 Hz. A negative value goes to the Im column as its
      // magnitude, and the Re column stays blank.
      const double f = ReEVal[static_cast<size_t>(i - 1)] / 2.0 / std::numbers::pi;
      set(i, 1, f < 0 ? "" : FormatG(f, 6));
      set(i, 2, f < 0 ? FormatG(std::fabs(f), 6) : "");
    } else if (!damping) {
      set(i, 1, FormatG(ReEVal[static_cast<size_t>(i - 1)], 6));
      set(i, 2, FormatG(ImEVal[static_cast<size_t>(i - 1)], 6));
    } else {
      const size_t k = static_cast<size_t>(RootIndices[static_cast<size_t>(i - 1)]);
      // The root -3 + 4i has modulus 5 and shows 0.63661977 and 60: Im over 2 pi, and -Re as a
      // percentage of the modulus. A positive ratio thus means decay. A root at zero has no ratio
      // and shows 0 in both columns.
      const double re = ReEVal[k], im = ImEVal[k], mod = std::hypot(re, im);
      set(i, 1, mod == 0.0 ? "0" : FormatG3(im / 2.0 / std::numbers::pi, 8));
      set(i, 2, mod == 0.0 ? "0" : FormatG3(-100.0 * re / mod, 8));
    }
  }
  FreqGrid->setColumnWidth(0, 30);
}

bool TFrequencyFrm::WriteTextFile(const std::string& path) {
  // Binary mode keeps the \r\n written below as it is on every platform. The first line is 125 for
  // roots and 124 for frequencies.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    ShowErrorByCode(40, path, 1);
    return false;
  }
  out << (NonCnsrvFrcOn ? 125 : 124) << "\r\n";
  for (int32_t i = 1; i <= msize; ++i) {
    char idx[16];
    std::snprintf(idx, sizeof idx, "%3d", i);
    out << idx << "  ";
    // Rows follow the stored order, whatever order the grid shows. Frequencies go out in Hz, roots
    // as real and imaginary part.
    if (!NonCnsrvFrcOn) out << Scientific23(ReEVal[static_cast<size_t>(i - 1)] / 2.0 / std::numbers::pi);
    else out << Scientific23(ReEVal[static_cast<size_t>(i - 1)]) << "  " << Scientific23(ImEVal[static_cast<size_t>(i - 1)]);
    out << "\r\n";
  }
  // The flush pushes buffered text out before the test, so a failure that shows up late, such as a
  // full disk, is still reported.
  out.flush();
  if (!out) {
    ShowErrorByCode(47, path, 1);
    return false;
  }
  return true;
}

// Gives 15 significant digits where the grid shows 6 or 8, in stored order and without row
// numbers.
std::string TFrequencyFrm::ClipboardText() const {
  std::string s;
  for (int32_t i = 0; i < msize; ++i) {
    if (!NonCnsrvFrcOn) s += FormatG(ReEVal[static_cast<size_t>(i)] / 2.0 / std::numbers::pi, 15);
    else s += FormatG(ReEVal[static_cast<size_t>(i)], 15) + "  " + FormatG(ImEVal[static_cast<size_t>(i)], 15);
    s += "\n\r";
  }
  return s;
}

void TFrequencyFrm::btnSaveClick() {
  TFileDialogRequest request;
  request.IsOpen = false;
  request.Folder = ObjectsFolder + "/" + CurrentObjectName;
  request.DefaultExt = "txt";
  request.Filter = "Text files|*.txt";
  std::string path;
  // Without a dialog service, or when the dialog returns false, nothing is written. WriteTextFile
  // reports its own errors, so its result is not needed here.
  if (!foundation::Services().FileDialog || !foundation::Services().FileDialog(request, path)) return;
  WriteTextFile(path);
}

void TFrequencyFrm::miCopyToClipboardClick() {
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(QString::fromStdString(ClipboardText()));
}

// During an animation this runs inside the event processing of Animate, which is still reading
// ReEVec. The recalculation is therefore left to StartButtonClick, and the old button is checked
// again because the results are still of the old kind.
void TFrequencyFrm::rgOptionClick(bool roots) {
  if (AnimPhase) {
    // the change waits for the animation to end
    AnimPhase = false;
    const QSignalBlocker b1(rbRoots), b2(rbFrequencies);
    (NonCnsrvFrcOn ? rbRoots : rbFrequencies)->setChecked(true);
    WhatDo = wdOptionClick;
    return;
  }
  if (roots == NonCnsrvFrcOn || !Run) return;
  NonCnsrvFrcOn = roots;
  // DoCalculation reads NonCnsrvFrcOn, so the flag changes first. On a failure the old results
  // remain, and flag and buttons go back to match them.
  if (!DoCalculation(*Run)) {
    NonCnsrvFrcOn = !roots;
    const QSignalBlocker b1(rbRoots), b2(rbFrequencies);
    (NonCnsrvFrcOn ? rbRoots : rbFrequencies)->setChecked(true);
  }
}

// Starts the animation and stays here until it ends. A second click arrives through the events
// Animate processes, finds AnimPhase set, clears it and returns; the outer call then leaves its
// loop and finishes.
void TFrequencyFrm::StartButtonClick() {
  AnimPhase = !AnimPhase;
  if (!AnimPhase) {
    StartButton->setText(FreqRes(122));
    return;
  }
  StartButton->setText(FreqRes(123));
  // The order of the roots may have changed under an unchanged selection, so FreqNr is worked out
  // again.
  SelectRow();
  Animate();
  AnimPhase = false;
  StartButton->setText(FreqRes(122));
  // The owner refuses to close while AnimPhase is set, so the flag must be cleared before the
  // postponed close is repeated.
  if (NeedClose && OwnerForm) OwnerForm->close();
  if (WhatDo == wdOptionClick) {
    WhatDo = wdNothing;
    const bool roots = !NonCnsrvFrcOn;
    (roots ? rbRoots : rbFrequencies)->setChecked(true);
    rgOptionClick(roots);
  }
}

// Draws frame after frame: displace the coordinates by the mode shape, redraw, put the coordinates
// back, advance the phase t. The real part of a root is not used, so the amplitude neither grows
// nor decays. With no run, tree or vectors it returns at once.
void TFrequencyFrm::Animate() {
  if (!Run || Run->Trees.SimTreeList.empty() || ReEVec.empty()) return;
  TRunData& run = *Run;
  TTreeInfo& tree = *run.Trees.SimTreeList.front();
  AnimStopped = false;
  // One copy of the coordinates for each subsystem found. The loops that read base skip missing
  // subsystems in the same way, which keeps b in step.
  std::vector<std::vector<double>> base;
  for (int32_t isubs : tree.ISubsTree)
    if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) base.push_back(S->xss[0]);
  double t = 0.0;
  const double size = MainObject().SimModel ? MainObject().SimModel->fObjectSize : 1.0;
  const size_t nr = static_cast<size_t>(std::clamp(FreqNr, 1, static_cast<int32_t>(ReEVec.size())) - 1);
  while (AnimPhase && !NeedClose) {
    QApplication::processEvents();
    // Events may just have stopped the animation or asked for a close, so the flags are tested
    // again before another frame is built.
    if (!AnimPhase || NeedClose) break;
    // The other half of the complex vector stands in the next row for +b and in the previous one
    // for -b. A real root is its own partner.
    size_t partner = nr;
    if (NonCnsrvFrcOn && ImEVal[nr] > 0 && nr + 1 < ReEVec.size()) partner = nr + 1;
    if (NonCnsrvFrcOn && ImEVal[nr] < 0 && nr > 0) partner = nr - 1;
    // Both sliders are read for every frame, so they act at once. The amplitude is 0.1 of the
    // object size in the middle and 25.6 times the size at the right end (2 to the power 8).
    magn = std::pow(AmplitudeTrack->value() / 100.0 + 1.0, 8) * 0.1 * size;
    // The phase step is 0.1 pi in the middle, 20 frames a cycle, and 0.4 pi at the right end, 5
    // frames a cycle.
    deltaom = std::pow(SpeedTrack->value() / 100.0 + 1.0, 2) * 0.1 * std::numbers::pi;
    // For the +b row this is the real part of (u + iv) times e^(it), with u in row nr and v in row
    // partner. An undamped mode is a plain sine.
    auto shape = [&](size_t m) {
      return NonCnsrvFrcOn ? std::cos(t) * ReEVec[nr][m] - std::sin(t) * ReEVec[partner][m]
                           : std::sin(t) * ReEVec[nr][m];
    };
    const auto& named = LinearMatrices(run).Coordinates;
    if (!named.empty() && named.size() <= ReEVec[nr].size()) {
      // the coordinates of the analysis (a tree held by cut constraints: its
      // independent ones, the others follow on the constraints)
      for (size_t m = 0; m < named.size(); ++m)
        if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(named[m].first))
          S->X(named[m].second) += magn * shape(m);
      SatisfyLinearConstraints(run, 1);
      for (int32_t isubs : tree.ISubsTree)
        if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs))
          if (TSimSubsystem* sim = S->AsSim()) sim->Refresh(run);
    } else {
      // Without a usable coordinate list the vector is spread over the subsystems in tree order; m
      // runs on from one to the next and stops at the end of the vector.
      size_t m = 0, b = 0;
      for (int32_t isubs : tree.ISubsTree) {
        TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs);
        if (!S) continue;
        const std::vector<double>& x0 = base[b++];
        for (int32_t j = 1; j <= S->fSizeCount && m < ReEVec[nr].size(); ++j, ++m)
          S->X(j) = x0[static_cast<size_t>(j - 1)] + magn * shape(m);
        if (TSimSubsystem* sim = S->AsSim()) sim->Refresh(run);
      }
    }
    run.Main.AnimStepEnd(run);
    if (integration::Services().DrawAllAWindows) integration::Services().DrawAllAWindows();
    ++Frames;
    // the coordinates back
    size_t b = 0;
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) S->xss[0] = base[b++];
    t += deltaom;
  }
  // The coordinates are already back, but the last Refresh saw the displaced ones. One more
  // refresh and redraw shows the model at rest.
  for (int32_t isubs : tree.ISubsTree)
    if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs))
      if (TSimSubsystem* sim = S->AsSim()) sim->Refresh(run);
  run.Main.AnimStepEnd(run);
  if (integration::Services().DrawAllAWindows) integration::Services().DrawAllAWindows();
  AnimStopped = true;
}

TEndForm::TEndForm(QWidget* owner) : QDialog(owner) {
  setObjectName("EndForm");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  layout->addWidget(Label1);
  layout->addWidget(Button1);
  // The notice closes first and then calls back, so the callback runs with the window already gone
  // from the screen.
  connect(Button1, &QPushButton::clicked, this, [this] {
    close();
    if (fONCloseEx) fONCloseEx(this);
  });
}

void TEndForm::SetMessage(const std::string& text) { Label1->setText(QString::fromStdString(text)); }

}  // namespace qw
