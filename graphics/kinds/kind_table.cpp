// The kinds of graphic elements: the word of the text form, the record and
// whether the mesh vertices are offered as snapping points.
#include <memory>

#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "model/bodies/points.h"  // the polygon record owns its points

namespace qw {

namespace {

template <class R>
std::unique_ptr<TGrInpRec> Make() {
  return std::make_unique<R>();
}

struct TKindRow {
  const char* word;
  std::unique_ptr<TGrInpRec> (*make)();
  bool offersVertices;
};

// in the order of ge::Kind
const TKindRow kKinds[ge::KindCount] = {
    {"POLYGON", Make<IPolyRec>, true},
    {"ELLIPSE", Make<IEllRec>, false},
    {"BAR", Make<IBarRec>, true},
    {"SPRING", Make<ISprRec>, false},
    {"ELLIPSOID", Make<IEldRec>, false},
    {"CYLINDER", Make<ICylRec>, false},
    {"PARAMETRICAL", Make<IParRec>, true},
    {"PROFILED", Make<IprfRec>, true},
    {"ZPARAMETRICAL", Make<IZParRec>, true},
    {"SPRING3D", Make<ISpr3DRec>, false},
    {"LINK", Make<ILinkRec>, false},
    {"PLATE", Make<IPlateRec>, false},
    {"GO", Make<IGORec>, false},
    {"ASC", Make<IASCRec>, false},
};

bool InTable(int32_t kind) { return kind >= 0 && kind < ge::KindCount; }

}  // namespace

std::unique_ptr<TGrInpRec> NewKindRecord(int32_t kind) {
  if (!InTable(kind)) throw EQWError("graphic element kind " + std::to_string(kind) + " does not exist");
  std::unique_ptr<TGrInpRec> r = kKinds[kind].make();
  if (r->Kind() != kind) throw EQWError("the record of graphic element kind " + std::to_string(kind) + " is of another kind");
  return r;
}

std::string GrElementKindName(int32_t kind) { return InTable(kind) ? kKinds[kind].word : ""; }

int32_t GrElementKindOfWord(const std::string& word) {
  for (int32_t k = 0; k < ge::KindCount; ++k)
    if (SameText(word, kKinds[k].word)) return k;
  return ge::NONE;
}

bool KindOffersVertices(int32_t kind) { return InTable(kind) && kKinds[kind].offersVertices; }

}  // namespace qw
