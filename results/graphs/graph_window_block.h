#pragma once
// The graph-window block "with graphwindow;": the window's position, view,
// look, filter and variables as text, its writer, the reader of its
// statements and the driver that recreates its variables.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/graphs/curve_filter.h"
#include "results/graphs/graph_var.h"

namespace qw {

// alignment ordinals of the docked list
enum TListAlign : int32_t { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };

// What the block holds. Positions and sizes are pixels of this screen; the
// text holds them on a 1024 x 768 reference screen.
struct TGraphWindowBlock {
  int32_t Left = 0, Top = 0, Width = 600, Height = 400;
  double MinX = 0, MaxX = 1, MinY = 0, MaxY = 1;
  // which axis ends the text set (the window applies both ends of an axis
  // at once, so a stored range 5..10 is not clipped against the old one)
  bool MinXRead = false, MaxXRead = false, MinYRead = false, MaxYRead = false;
  TFilterParam Filter;
  std::string GraphCaption;
  int32_t Align = alLeft;
  int32_t ContainerSize = 162;
  int32_t AbscissaInd = 0;  // 1-based curve position, 0 for time
  bool NetVisible = true;
  std::string DimMarkOrdinate, DimMarkAbscissa;
  bool AdditionalGrid = true, ScaleFactors = true;
  bool AutoStepX = true, AutoStepY = true, AutoScaleX = true, AutoScaleY = true;
  double ManualStepX = 0.1, ManualStepY = 0.1;
  int32_t ManualScaleX = 0, ManualScaleY = 0;
  uint32_t BackColor = 0xFFFFFF, FontColor = 0xFF0000;
  int32_t FontSize = 8;
  bool GridStyleSolid = false;
  int32_t OfsLeft = 30, OfsTop = 15, OfsRight = 15, OfsBottom = 15;
  int32_t GraphsWidth = 1, SelectedWidth = 2;
  std::string LegendX, LegendY;
  int32_t LegendSize = 8;
};

// appends the block's window lines (without the variables); the legend
// lines only when withLegend
void WriteGraphWindowLines(const TGraphWindowBlock& b, bool withLegend, double scaleX, double scaleY,
                           std::vector<std::string>& lines);
// appends the blocks of the variables that can be saved, each as one item
// of its lines joined with line breaks (so an empty line follows each)
void WriteGraphWindowVars(const std::vector<TCustomGraphVar*>& vars, std::vector<std::string>& lines);
// one statement of the block; false for a key the window does not accept;
// a bad value sets errorCode and the field gets what the value routine gives
bool ReadGraphWindowParameter(TGraphWindowBlock& b, const std::string& key, const std::string& value,
                              int32_t& errorCode, double scaleX, double scaleY);

// sets the axis ends the block read: both ends of an axis at once, so that a
// stored range is not clipped against the one the axis had; a single end,
// or a pair that is not a range, through the guarded setters
void ApplyBlockRanges(const TGraphWindowBlock& b, TGraphAxis& x, TGraphAxis& y);

// the window that a block is read into
class TGraphWindowReadTarget {
 public:
  virtual ~TGraphWindowReadTarget() = default;
  virtual bool ReadWindowParameter(const std::string& key, const std::string& value, int32_t& errorCode) = 0;
  // a variable read from the block, with its stored colour
  virtual void AddGraphVar(std::unique_ptr<TCustomGraphVar> v) = 0;
  virtual void SetAbscissaIndex(int32_t index) = 0;
  virtual int32_t& AbscissaInd() = 0;
  // the object of a nested "with grvar;" block
  virtual std::unique_ptr<TReadWriteElement> MakeVariableData(TReadWriteElement* owner) = 0;
  // connects the standard events of a window variable before it reads
  virtual void PrepareVariable(TCustomGraphVar& v) {}
  // false (and the reason in why) for a variable read whole that the opened
  // model cannot feed, such as one naming an element the model lacks
  virtual bool VariableFits(TCustomGraphVar& v, std::string& why) { return true; }
};

// Reads a "with graphwindow;" block into its window. Statements the window
// does not accept and bad values are reported and skipped; a variable
// without a descriptor, or one that does not fit the opened model, is
// dropped and named in Skipped.
class TGrWindowReadDriver : public TReadWriteElement {
 public:
  explicit TGrWindowReadDriver(TGraphWindowReadTarget* AParent);
  ~TGrWindowReadDriver() override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;

  std::vector<std::string> Skipped;  // what the last reading left out

 private:
  TGraphWindowReadTarget* Parent;
  std::vector<std::unique_ptr<TCustomGraphVar>> TempList;
};

}  // namespace qw
