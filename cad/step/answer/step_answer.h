#pragma once
// The answer of the STEP reader program (qw_step_reader) to one file: the
// document behind the automation interface as the interface answers it
// (parts, sub-assemblies and their placements, the bodies' mass properties,
// the faces' triangles and edges), or why the file gives none. The reader
// writes it into the file it is given; the STEP document reads it back and
// answers from it. Binary, in the machine's own byte order (the reader is a
// program of the same build); every count is checked against the bytes that
// are left, so a damaged answer is an error, never an overrun.
#include <memory>
#include <stdexcept>
#include <string>

#include "cad/solidworks_interface.h"

namespace qw::sw {

// a damaged answer: what did not hold
class TStepAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// the answer of the document: what its interface answers, the mass
// properties at density 1 (the reader of the answer scales mass and inertia
// by the density asked for). Every call of the document is made, so a call
// that throws ends the writing with its exception.
std::string WriteStepAnswer(IDocument& document);
// the answer that there is no document, and why
std::string WriteStepRefusal(const std::string& reason);

// a document read back from an answer: its objects answer the interface's
// calls from what was written (a call that failed when it was written throws
// TCadServerError); the document after it is the one its holder names
class TStepAnswerDocument : public IDocument {
 public:
  IDocument* GetNext() override { return Next; }
  IDocument* Next = nullptr;
};

// an answer read back: the document, or the reason given instead of one
struct TStepAnswer {
  std::unique_ptr<TStepAnswerDocument> Document;
  std::string Refusal;
};
// throws TStepAnswerError when the bytes are not a whole answer
TStepAnswer ReadStepAnswer(const std::string& bytes);

}  // namespace qw::sw
