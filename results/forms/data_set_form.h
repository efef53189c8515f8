#pragma once
// The editor form of a data set: a grid of its identifier parameters
// (name, identifier, value) and a grid of its numeric parameters (name,
// value), both edited in place; every edit is one undo step (Ctrl+Z).
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

class QGroupBox;
class QSplitter;

namespace qw {

class TCustomDataSet;
class TIdentifier;
class TQWStringGrid;

class TCustomDataForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCustomDataForm(QWidget* parent = nullptr);
  ~TCustomDataForm() override;
  virtual void SetData(TCustomDataSet* Data);
  TCustomDataSet* Data() const { return fData; }
  // the parameter of an identifier-grid row binds Ident (message 984 for an
  // expression where a number is needed); false when refused
  bool ChooseIdentifier(int32_t Row, TIdentifier* Ident);
  // the last edit undone; false when there is none
  virtual bool Undo();
  int32_t UndoCount() const { return static_cast<int32_t>(fUndo.size()); }

  QGroupBox *gbIdentData, *gbRealData, *gbVariables;
  TQWStringGrid *sgIdentData, *sgRealData, *sgVariables;
  QSplitter *Splitter1, *Splitter2;
  bool fShouldSetRealData = true;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  // numeric parameter i took a typed value in place of Old: one undo step
  virtual void RealDataEdited(int32_t i, double Old);
  void FillRealRow(int32_t i);

 private:
  struct TUndoStep {
    bool Ident;
    int32_t Index;
    double OldValue;
    TIdentifier* OldIdent;
  };
  void sgIdentDataSetNumericData(int32_t ARow, int32_t ACol, double Value);
  void sgRealDataSetNumericData(int32_t ARow, int32_t ACol, double Value);
  void sgIdentDataDblClick();
  void FillIdentRow(int32_t i);
  static void FitColumns(TQWStringGrid* g);
  TCustomDataSet* fData = nullptr;
  std::vector<TUndoStep> fUndo;
};

// the set's editor form (its DataFormRef, else the plain data-set form) made
// with that parent, showing the set and shown; the set must outlive it
TCustomDataForm* ShowDataSetForm(TCustomDataSet& Set, QWidget* parent = nullptr);

}  // namespace qw
