/*
 * Describes a coil spring with a surface, using three expression texts for its size and three
 * counts for its grid. ReadStatement checks each count against the other two through one shared
 * test, and Generate passes the record to the mesh generator.
 */
#include "graphics/kinds/spring3d.h"

#include <algorithm>

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

// L is not used here: the sizes keep the texts given in the header, and only the colour is set.
void ISpr3DRec::SetDefaults(TGraphicElement& e, double) { ColorToGLColor(e.Material.Diffuse, 0x808080); }

bool ISpr3DRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  // The defaults make a grid of 20 * 5 = 100 by 10. A coil count below 1 is taken as 1, so that n1
  // and n2 are still tested against each other.
  TQWCustomObject* model = e.GetElOwner();
  // n1 points per coil along the wire, n2 round it
  auto fits = [this] { return MeshGridFits(int64_t(n1) * std::max(ncoil, 1), n2); };
  if (s1 == "h") ValidatedExpression(v, model, h, Err_Code);
  else if (s1 == "r") ValidatedExpression(v, model, r, Err_Code);
  else if (s1 == "d") ValidatedExpression(v, model, d, Err_Code);
  else if (s1 == "n") MeshCount(v, ncoil, Err_Code, fits);
  else if (s1 == "n1") MeshCount(v, n1, Err_Code, fits);
  else if (s1 == "n2") MeshCount(v, n2, Err_Code, fits);
  else if (s1 == "right") right = v == "true";
  else return false;
  return true;
}

void ISpr3DRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Append("  h=" + h + "; r=" + r + "; d=" + d + ";");
  w.Append(" n=" + Int(ncoil) + ";");
  w.Append(" n1=" + Int(n1) + ";");
  w.Emit(" n2=" + Int(n2) + ";");
  // Right-handed is the default, so only the other case is written. On reading, "true" alone gives
  // right; other texts give false without an error.
  if (!right) w.Emit(" right=false;");
}

void ISpr3DRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t ISpr3DRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  return Rename(OldSymbol, NewSymbol, h) + Rename(OldSymbol, NewSymbol, r) + Rename(OldSymbol, NewSymbol, d);
}

void ISpr3DRec::Generate(TGraphicElement&, TMeshRun& run) { GenerateSpring3DMesh(run, *this); }

}  // namespace qw
