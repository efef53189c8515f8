#pragma once
// A record of values that belong to the run being computed: the process's own
// record until another one is bound (the run data of one run among several).

namespace qw {

template <class T>
class TBoundRecord {
 public:
  T& operator()() { return *fBound; }
  // makes values the bound record (null: the process's own); returns the
  // previous binding, null when it was the process's own
  T* Bind(T* values) {
    T* previous = fBound == &fOwn ? nullptr : fBound;
    fBound = values ? values : &fOwn;
    return previous;
  }

 private:
  T fOwn;
  T* fBound = &fOwn;
};

}  // namespace qw
