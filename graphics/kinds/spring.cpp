/*
 * Describes a helix drawn as a line, with height and radius as expression texts and the turns and
 * points per turn as plain counts. Both counts share one vertex limit, and the texts are what a
 * rename touches.
 */
#include "graphics/kinds/spring.h"

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

// The height follows L, but the radius is a fixed text. The element is switched to wire display
// with a line width of 2.
void ISprRec::SetDefaults(TGraphicElement& e, double L) {
  h = General(L, 6);
  r = "0.15";
  n = 5;
  np = 25;
  ColorToGLColor(e.Material.Diffuse, 0x808080);
  e.hWired = true;
  e.LineWidth = 2;
}

bool ISprRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  // The default 5 turns of 25 points need 126 vertices. The product is formed in 64 bits so that
  // large counts cannot wrap round and pass the test.
  TQWCustomObject* model = e.GetElOwner();
  // n turns of np points and the closing point
  auto fits = [this] { return int64_t(n) * np + 1 <= kMaxMeshVertices; };
  if (s1 == "h") ValidatedExpression(v, model, h, Err_Code);
  else if (s1 == "r") ValidatedExpression(v, model, r, Err_Code);
  else if (s1 == "n") MeshCount(v, n, Err_Code, fits);
  else if (s1 == "np") MeshCount(v, np, Err_Code, fits);
  else return false;
  return true;
}

void ISprRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Append("  h=" + h + "; r=" + r + ";");
  w.Append(" n=" + Int(n) + ";");
  w.Emit(" np=" + Int(np) + ";");
}

void ISprRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t ISprRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  return Rename(OldSymbol, NewSymbol, h) + Rename(OldSymbol, NewSymbol, r);
}

void ISprRec::Generate(TGraphicElement&, TMeshRun& run) { GenerateSpringMesh(run, *this); }

}  // namespace qw
