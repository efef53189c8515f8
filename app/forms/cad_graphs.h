#pragma once
// The graph window of the CAD wizard's simulation mode: the filtering graph
// window with a variable wizard beside the plot. Six columns (kind of result,
// element, vector, component, sensor, coordinate system) list what the model
// open for simulation offers; a double click makes the output variable and
// adds it to the window.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QPointer>

#include "app/forms/cad_animation_window.h"
#include "model/basic_element.h"
#include "results/forms/var_graphs.h"

class QGroupBox;
class QListWidget;
class QListWidgetItem;

namespace qw {

class TBasicElement;
class TCadAnimationWindow;
class TQWMBSObject;
class TVariableInfo;

class TQWCadGraphs : public TQWFilterGraphs {
  Q_OBJECT
 public:
  explicit TQWCadGraphs(QWidget* parent = nullptr);
  ~TQWCadGraphs() override;

  // the kinds of result, rows of lbVarType
  enum : int32_t { vkKinematics, vkReactions, vkCoordinates, vkBipolar, vkSpecial, vkVector, vkCount };

  QWidget* PanelVarWizard = nullptr;
  QGroupBox *gbVarType = nullptr, *gbVarElement = nullptr, *gbVarVector = nullptr, *gbVarComponent = nullptr,
            *gbSensor = nullptr, *gbVarSc = nullptr;
  QListWidget *lbVarType = nullptr, *lbVarElement = nullptr, *lbVarVector = nullptr, *lbVarComponent = nullptr,
              *lbSensor = nullptr, *lbVarSc = nullptr;
  QAction *miShowVarWizard = nullptr, *miStayOnTop = nullptr, *HideVarWizard = nullptr;

  // the selected row per kind and column; the cell [0][0] holds the current kind
  std::array<std::array<int32_t, 6>, 8> fiSelected{};
  int32_t fMouseMode = -1;

  // selects row r of column c (column 0: a kind of result, whose lists then fill the columns)
  virtual void SetSelected(int32_t c, int32_t r);
  virtual int32_t GetSelected(int32_t c) const;
  void lbVarTypeClick(int32_t Column);
  // the variable of the selected rows, added to the window; false when the element column is empty
  bool lbVarTypeDblClick();
  // the descriptor of the selected rows (null when the element column is empty)
  std::unique_ptr<TVariableInfo> SelectedVariable() const;
  void SetStayOnTop(bool On);
  // the window new sensors (1) and local frames (2) are picked on; -1 ends picking
  QPointer<TCadAnimationWindow> PickWindow;
  void SetMouseMode(int32_t Mode);
  QAction *miGetPointVisually = nullptr, *miGetLSCVisually = nullptr;
  void HideVarWizardClick();
  void miShowVarWizardClick();

 private:
  struct TColumnLists {
    const std::vector<TBasicElement*>* Elements = nullptr;
    const std::vector<std::string>* Vectors = nullptr;
    const std::vector<std::string>* Components = nullptr;  // null: the joint's coordinates
    const std::vector<std::string>* Systems = nullptr;
    int32_t Captions[4] = {0, 0, 0, 0};  // message numbers; 0 no caption
    TElementType Kind = etBody;
  };
  void BuildLists();
  void Fill(QListWidget* box, const std::vector<std::string>& items);
  void FillElements(const std::vector<TBasicElement*>* list);
  void FillJointCoordinates();
  void FillSpecialForceVectors();
  // a point picked on the pick window: a new sensor or local frame of the model
  void PointPicked(TBasicElement* Point);
  QListWidget* Column(int32_t c) const;
  int32_t Kind() const { return fiSelected[0][0]; }

  TQWMBSObject* fModel = nullptr;  // the model open for simulation when the window was made
  std::vector<TBasicElement*> vBodyList, vJointList, vJointDOFList, vBFRCList, vSFRCList, vAFRCList, vLocalSCList,
      vSensorList;
  std::vector<std::string> vBodyRefList, vBodyVarTypeList, vReactionVarTypeList, vCoordinateVarTypeList,
      vComponentList, vBFRCComponentList, vSpecialVectorList, fEmpty;
  std::array<TColumnLists, vkCount> fKinds;
};

// the standard name and comment of a descriptor's kind, from the model open for simulation
void NameVariable(TVariableInfo& v);

}  // namespace qw
