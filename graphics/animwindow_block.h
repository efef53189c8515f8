#pragma once
// The stored settings of an animation window: the "with animwindow;" block.
// The model keeps one (TQWCustomObject::AWindowBlock) whether or not a
// window shows it; a window takes its view from the block and writes its
// view back into it before the model is saved.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "model/graphic_object_base.h"

namespace qw {

// scales of drawn vectors; arrow sizes in scene units
struct TVectorScales {
  double ScaleV = 1.0, ScaleA = 10.0, ScaleAng = 0.1, ScaleOM = 1.0, ScaleE = 10.0, ScaleF = 100.0,
         ScaleM = 100.0;
  double ArrowLength = 0.2, ArrowRad = 0.05, VectorRad = 0.025;
  bool operator==(const TVectorScales&) const = default;
};

class TAWindowBlock : public TCustomWindowBlock {
 public:
  explicit TAWindowBlock(TReadWriteElement* owner = nullptr);
  ~TAWindowBlock() override;

  // form place and size in pixels of a 1024 x 768 screen
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool AxesVisible = true;
  bool Smoothing = true;
  int32_t GridType = 1;
  int32_t BgColor = 0xFFFFFF;
  TVectorScales VectorScales;
  TMatrix3 AViewR{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // the block holds a projection key: the view is orthographic
  bool Ortho = false;
  double ClipLeft = 2.0;
  TVector3 TargetPnt{0.0, 0.0, 0.0};

  // the statements as read, in their order (a window replays them); empty
  // once a window has written its view into the block
  std::vector<std::pair<std::string, std::string>> Statements;

  // called first by Save: an open window writes its view into the block
  std::function<void(TAWindowBlock& block)> OnBeforeSave;
  // called when the block goes (a window that shows it lets it go)
  std::function<void()> OnDestroy;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  // the block's lines without calling OnBeforeSave
  void SaveLines(std::vector<std::string>& lines) const;

 private:
  bool ReadKey(const std::string& name, const std::string& value, int32_t& errorCode);
};

// the block's statements as (key, value) pairs, in the order Save writes them
std::vector<std::pair<std::string, std::string>> BlockStatements(const std::vector<std::string>& lines);

}  // namespace qw
