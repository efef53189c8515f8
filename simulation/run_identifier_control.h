#pragma once
// What the run-time object asks of an identifier control it keeps: a block
// element that gives a model identifier a value at the start of every step
// of a run and its earlier value back at the run's end. The output-variable
// library supplies the kind.
#include "modeltext/read_write_element.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TMainObject;
struct TRunData;

class TRunIdentifierControl : public TReadWriteElement {
 public:
  using TReadWriteElement::TReadWriteElement;
  // a run starts: the identifier's value is kept
  virtual void RunStarts(TRunData& run) = 0;
  // a step of main starts at Time: the identifier takes its value
  virtual void StepStarts(TMainObject& main, double Time) = 0;
  // the run is over: the kept value goes back
  virtual void RunEnds(TMainObject& main) = 0;
};

}  // namespace qw
