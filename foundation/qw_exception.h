#pragma once
// The project's exception classes: window code throws and shows them.
#include <stdexcept>
#include <string>

namespace qw {

class EQWError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// index errors of lists and arrays ("List index out of bounds (%d)")
class EListError : public EQWError {
 public:
  using EQWError::EQWError;
};

}  // namespace qw
