#pragma once
// The natural frequencies of the linearised model, or the roots of its
// characteristic equation: the grid, the text file and the clipboard, and the
// chosen mode shape animated in the animation windows. The form is never shown
// itself; the linear analysis window hosts its data panel. The end-of-sweep
// notice is here too.
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simulation/run/run_data_fwd.h"

class QRadioButton;
class QGroupBox;
class QTableWidget;
class QSlider;
class QPushButton;
class QMenu;
class QAction;
class QLabel;

namespace qw {

enum TWhatDo { wdNothing, wdOptionClick };

class TFrequencyFrm : public QWidget {
 public:
  explicit TFrequencyFrm(QWidget* owner = nullptr);
  ~TFrequencyFrm() override;

  // the frequencies or roots at the run's present state; false on a failure
  bool DoCalculation(TRunData& run);
  // roots of a state matrix, sorted by decreasing real part, pairs together, vectors scaled
  bool SortRoots(const std::vector<std::vector<double>>& A);
  void SetDampingRatio(bool on);
  void FillGrid();
  // the text file of the rows: false when it cannot be written (reported by code)
  bool WriteTextFile(const std::string& path);
  std::string ClipboardText() const;
  // the mode animation: runs until stopped (StartButton, a key, NeedClose)
  void StartButtonClick();
  void Stop() { AnimPhase = false; }

  std::vector<double> ReEVal, ImEVal;
  std::vector<std::vector<double>> ReEVec;
  int32_t msize = 0;
  std::vector<int32_t> RootIndices;
  bool NonCnsrvFrcOn = false, fDampingRatio = false, AnimPhase = false, AnimStopped = true, NeedClose = false;
  TWhatDo WhatDo = wdNothing;
  double magn = 0.0, deltaom = 0.0;
  int32_t FreqNr = 1;
  int64_t Frames = 0;  // frames drawn by the animations so far
  QWidget* OwnerForm = nullptr;
  TRunData* Run = nullptr;

  QWidget* PanelForData = nullptr;
  QGroupBox* rgOption = nullptr;
  QRadioButton *rbFrequencies = nullptr, *rbRoots = nullptr;
  QTableWidget* FreqGrid = nullptr;
  QSlider *AmplitudeTrack = nullptr, *SpeedTrack = nullptr;
  QPushButton* StartButton = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction *N1 = nullptr, *miCopyToClipboard = nullptr, *miDampingRatio = nullptr;

 private:
  void rgOptionClick(bool roots);
  void btnSaveClick();
  void miCopyToClipboardClick();
  void SelectRow();
  void Animate();
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TEndForm : public QDialog {
 public:
  explicit TEndForm(QWidget* owner = nullptr);
  void SetMessage(const std::string& text);
  std::function<void(TEndForm*)> fONCloseEx;
  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;
};

}  // namespace qw
