#pragma once
// The graph variable: a window variable that carries one curve drawing
// exactly its stored points, with its colour and markers in the
// "with grwindowvar;" block.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/graphs/curve_filter.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_curve.h"

namespace qw {

class TCustomGraphVar : public TCustomVariable {
 public:
  explicit TCustomGraphVar(void* P = nullptr);
  ~TCustomGraphVar() override;

  TGraphCurve* Curve() const { return fCurve.get(); }
  TGraphColor Color() const { return fCurve->Color(); }
  bool Selected() const { return fCurve->fSelected; }
  // the look of the curve; each setter passes the value on to the
  // sub-variables (the colour only to those without SelfColor)
  void SetColor(TGraphColor C);
  void SetSelected(bool v);
  void SetVisible(bool v);
  void SetWidth(int32_t w);
  void SetMarkerIndex(int32_t i);
  void SetMarkedLine(bool b);
  void SetMarkerSize(int32_t s);
  void SetSolidMarker(bool b);
  void SetLineStyle(TPenStyle s);
  void SetLineWidth(int32_t w);
  void SetHintVisible(bool b);
  // after the curve's look was edited directly: the sub-variables take it
  void PassLookOnToSubVars();

  // Sub-variables, one level deep: owned by this variable, drawn in its
  // window without a row of their own, they take its colour (unless
  // SelfColor) and markers (unless SelfMarker). Null, and the variable
  // freed, when this variable is itself a sub-variable.
  TCustomGraphVar* AddSubVar(std::unique_ptr<TCustomGraphVar> NewSubGraphVar);
  // frees one sub-variable / all of them
  void DeleteSubVar(TCustomGraphVar* v);
  void ClearSubVars();
  int32_t SubVarCount() const { return static_cast<int32_t>(fSubVars.size()); }
  TCustomGraphVar* SubVar(int32_t i) const { return fSubVars[static_cast<size_t>(i)].get(); }
  TCustomGraphVar* VarOwner() const { return fVarOwner; }
  // the stored values, the sub-variables' too
  void ClearArrays() override;
  // the window adds a sub-variable made while this variable is in it
  std::function<void(TCustomGraphVar& sub)> OnAddSubVar;
  // told as the variable goes (its window forgets it)
  std::function<void(TCustomGraphVar& v)> OnDestroyVar;

  bool SelfColor = false;
  bool SelfMarker = false;
  int32_t Tag = -1;

  // the user's caption, else the name followed by " - " and the comment
  std::string Caption() const;
  void SetCaption(const std::string& c) {
    fCaption = c;
    fWasSetCaption = true;
  }

  void SaveVariableParameters(std::vector<std::string>& Lines, int32_t SpaceCount) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // a nested block's object becomes the data object
  // only dynamic, non-static variables with a data object are written
  bool GetCanSave() const override;
  void SetStatic(bool v) override;
  void Assign(const TCustomVariable& CustomVariable, int32_t Index) override;
  void AddValuesFromArray(const TSingleArray& aXArray, const TSingleArray& aYArray);
  // the variable as a text block: its name, its comment, a line before the
  // points, the points (in the given number format), two empty lines
  void AddValuesAsText(std::vector<std::string>& Lines, TFloatFormat Format, int32_t Precision,
                       int32_t Digits) const;

 private:
  template <class F>
  void ForSubVars(F f) {
    for (auto& sv : fSubVars) f(*sv);
  }
  std::unique_ptr<TGraphCurve> fCurve;
  std::vector<std::unique_ptr<TCustomGraphVar>> fSubVars;
  TCustomGraphVar* fVarOwner = nullptr;
  std::string fCaption;
  bool fWasSetCaption = false;
};

}  // namespace qw

namespace qw {

// The filtered copy of a curve: a static variable named prefix + the
// source's name, with the source's comment and the given drop targets. Its
// x values come from the abscissa curve's y values when the source has a
// data object and abscissaY is given (only as far as that curve reaches),
// else from the source. Null for a source with fewer than two values.
std::unique_ptr<TCustomGraphVar> MakeFilteredVariable(const TCustomGraphVar& source, const TFilterParam& param,
                                                      const TSingleArray* abscissaY, const std::string& namePrefix,
                                                      TAvailDropTarget targets);

// variables 0 and 1 black, 2 and 3 red, 4 and 5 green, 6 and 7 fuchsia;
// the others keep their colours
void ApplyColorScheme(const std::vector<TCustomGraphVar*>& vars);

}  // namespace qw
