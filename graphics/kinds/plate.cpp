/*
 * Keeps a plate as nine coordinate texts, a radius and a width, and passes the real work to shared
 * helpers. ReadStatement fills the texts, Write puts them out three coordinates to a line, and
 * Generate hands the whole record to the plate mesh generator.
 */
#include "graphics/kinds/plate.h"

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void IPlateRec::SetDefaults(TGraphicElement& e, double L) {
  // With L = 2, y2 and z3 become 2, and radius and width become 0.2. The other seven coordinate
  // texts are left as they are.
  Points[4] = General(L, 6);  // y2
  Points[8] = General(L, 6);  // z3
  Radius = GeWidth = General(0.1 * L, 6);
  e.fGLVisibleSide = vsFront;
}

bool IPlateRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  return ReadPointTexts(st, e.GetElOwner(), Points.data(), 3, Radius, GeWidth, Err_Code);
}

void IPlateRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  const auto& p = Points;
  w.Emit("  x1=" + p[0] + "; y1=" + p[1] + "; z1=" + p[2] + ";");
  w.Emit("  x2=" + p[3] + "; y2=" + p[4] + "; z2=" + p[5] + ";");
  w.Emit("  x3=" + p[6] + "; y3=" + p[7] + "; z3=" + p[8] + ";");
  w.Emit("  r=" + Radius + "; w=" + GeWidth + ";");
  w.Emit("");
}

void IPlateRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t IPlateRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  const int32_t n = RenameArray(OldSymbol, NewSymbol, Points);
  return n + Rename(OldSymbol, NewSymbol, GeWidth) + Rename(OldSymbol, NewSymbol, Radius);
}

void IPlateRec::Generate(TGraphicElement& e, TMeshRun& run) { GeneratePlateMesh(e, run, *this); }

}  // namespace qw
