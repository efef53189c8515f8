#pragma once
// The record of a graphic element kind: the kind's parameters and what the
// kind does with them. Each kind has one file in this folder (its record in
// the header, its statements, text lines, copy, renaming and mesh in the
// source) and one row in the kind table.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/vector3.h"

namespace qw {

class TGraphicElement;
class TQWCustomObject;
struct TGeLineWriter;
struct TGeStatement;
struct TMeshRun;

// kinds of graphic elements (the value of fGrElementType)
namespace ge {
enum Kind : int32_t {
  NONE = -1,
  POLYGON = 0,
  ELLIPSE = 1,
  BAR = 2,
  SPRING = 3,
  ELLIPSOID = 4,
  CYLINDER = 5,
  PARAMETRICAL = 6,
  PROFILED = 7,
  ZPARAMETRICAL = 8,
  SPRING3D = 9,
  LINK = 10,
  PLATE = 11,
  GO = 12,
  ASC = 13,
};
inline constexpr int32_t KindCount = 14;
}  // namespace ge

struct TGrInpRec {
  virtual ~TGrInpRec() = default;

  // the kind (ge::Kind) this record belongs to
  virtual int32_t Kind() const = 0;
  // the kind's defaults on an element that has just taken it; L is the
  // model's object size
  virtual void SetDefaults(TGraphicElement& e, double L) {}
  // one statement of the kind's parameters; false: not a statement of the kind
  virtual bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) = 0;
  // the kind's lines of the text form
  virtual void Write(const TGraphicElement& e, TGeLineWriter& w) const = 0;
  // takes the parameters of a record of the same kind (other kinds: nothing)
  virtual void AssignFrom(TGraphicElement& e, const TGrInpRec& source) = 0;
  // renames an identifier in the parameter texts; the number of replacements
  virtual int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) { return 0; }
  // fills the run's fresh mesh (the element frame, not placed)
  virtual void Generate(TGraphicElement& e, TMeshRun& run) {}
  // the element's model has changed
  virtual void SetElOwner(TQWCustomObject* model) {}
  // adds the kind's own mass properties; false: the element is weighed by its mesh
  virtual bool AddInertia(const TGraphicElement& e, double& Mass, TVector3& Rc, TMatrix3& Inert) const {
    return false;
  }
};

// the record of a kind whose parameters are plain values: a copy is an assignment
template <class R>
void AssignPlainRecord(R& target, const TGrInpRec& source) {
  if (auto* s = dynamic_cast<const R*>(&source)) target = *s;
}

// ---- the kind table (kind_table.cpp) ----

// a fresh record of a kind (0..13); a kind outside the table throws EQWError
std::unique_ptr<TGrInpRec> NewKindRecord(int32_t kind);
// the kind word of the text form, upper case ("POLYGON" .. "ASC"); "" outside the table
std::string GrElementKindName(int32_t kind);
// the kind of a word of the text form (any case); -1 when none
int32_t GrElementKindOfWord(const std::string& word);
// the element offers its mesh vertices as snapping points
bool KindOffersVertices(int32_t kind);

}  // namespace qw
