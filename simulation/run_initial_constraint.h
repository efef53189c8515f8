#pragma once
// What the run-time object asks of an initial constraint it keeps: a block
// element that, at the start of a run, sets one coordinate or velocity of a
// subsystem. The output-variable library supplies the kind.
#include "modeltext/read_write_element.h"

namespace qw {

class TRunInitialConstraint : public TReadWriteElement {
 public:
  using TReadWriteElement::TReadWriteElement;
  // the destination takes its value; false when nothing was set
  virtual bool SetValue() = 0;
};

}  // namespace qw
