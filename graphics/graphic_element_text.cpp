// The "with ge;" block of a graphic element: the statements every kind
// shares (the kind's own go to its record), and the vertex dump of the mesh.
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"

namespace qw {

using namespace getext;

// ---- writer ----

void TGraphicElement::Save(std::vector<std::string>& Lines) {
  TGeLineWriter w{Lines, {}};
  TGrInpRec* record = KindRecord();
  // The type comes first because the reader's SetGrElementType has to run before the kind's own
  // statements can reach their record.
  if (record) w.Emit("  with ge; type= " + GrElementKindName(record->Kind()) + ";");
  if (!PartName.empty()) w.Emit("  part=\"" + PartName + "\";");
  if (Hide) w.Emit("  hide=true;");
  if (CannotStretch) {
    w.Append("  cannotstretch = true; ");
    w.Emit(OnTop ? " ontop = true; " : "");
  }

  // An element without a record gets only the statements above and its edges, since colours,
  // position and mass model are written for a known kind alone.
  if (record) {
    if (fGLVisibleSide != vsBoth)
      w.Append(std::string("  VisibleSide=") + (fGLVisibleSide == vsFront ? "vsFront" : "vsBack") + ";");
    // The reader takes these six values by position: diffuse, specular, emission, ambient,
    // shininess, alpha. A change of order here has to be made in ReadParameter as well.
    w.Emit("  material=" + Int(GLColorToColor(Material.Diffuse)) + "," + Int(GLColorToColor(Material.Specular)) +
           "," + Int(GLColorToColor(Material.Emission)) + "," + Int(GLColorToColor(Material.Ambient)) + "," +
           Int(Material.Shininess) + "," + Plain(Material.Alpha) + ";");
    if (ElementPosition) ElementPosition->Save(Lines);
    TBasicElement::Save(Lines);
    if (fWired) w.Emit("  wired=true;");
    if (NegNormal) w.Emit("  inversenormal=true;");
    w.Emit("  width=" + Int(LineWidth) + ";");

    // mass model
    std::string s;
    // Mass values at their defaults (solid, zero) are left out. The others gather in s so that
    // they share one line.
    if (SolidType != stSolid) s += std::string(" SolidType=") + (SolidType == stCaved ? "Caved" : "Wired") + ";";
    if (Density != 0) s += " Density=" + General(Density, 14) + ";";
    if (SurfaceWidth != 0) s += " SurfaceWidth=" + General(SurfaceWidth, 14) + ";";
    if (WireSection != 0) s += " WireSection=" + General(WireSection, 14) + ";";
    if (!s.empty()) w.Emit(" " + s);
    if (fUseContactMaterial) w.Emit("  UseContactMaterial=true; ContactMaterial=" + fContactMaterial + ";");

    // parameters of the kind
    record->Write(*this, w);
  }

  // edge children
  if (CanSaveEdges() && gEdges)
    for (int32_t i = 0; i < gEdges->Count(); ++i) (*gEdges)[i]->Save(Lines);
}

// ---- reader ----

bool TGraphicElement::ReadParameter(const std::string& s1, const std::string& s2, int32_t& Err_Code) {
  // The base class gets every statement first, so a key it accepts never reaches the branches
  // below.
  if (TBasicElement::ReadParameter(s1, s2, Err_Code)) return true;
  // v is the lower-cased value for keywords, numbers and expressions; names such as the part are
  // taken from s2 to keep their case.
  const std::string v = LowerCase(s2);
  TQWCustomObject* model = fElOwner;
  std::string tmp;

  if (s1 == "type") {
    const int32_t kind = GrElementKindOfWord(s2);
    // An unknown kind word is answered with false, as a statement that was not accepted, and the
    // element keeps its present kind.
    if (kind == ge::NONE) return false;
    SetGrElementType(kind);
    return true;
  }
  if (s1 == "part") {
    PartName = UnquoteValue(s2, tmp);
    return true;
  }
  if (s1 == "hide") {
    Hide = s2 == "true";
    return true;
  }
  // Accepted without effect: the colours are taken from the material statement.
  if (s1.starts_with("color")) return true;
  if (s1 == "visibleside") {
    int32_t side = 0;
    if (EnumValue(s2, GLVisibleSideNames, side, Err_Code)) fGLVisibleSide = static_cast<TGLVisibleSide>(side);
    // An ASC element shows both sides whatever the text says, which works only if its type was
    // read before this statement.
    if (fGrElementType == ge::ASC) fGLVisibleSide = vsBoth;
    return true;
  }
  if (s1.starts_with("material")) {
    // diffuse, specular, emission, ambient, shininess, then the alpha
    std::string rest = v;
    // Cuts the next field off the front of rest and gives an empty string once nothing is left.
    // From "255,0,0,255,10,0.5" five calls take 255, 0, 0, 255 and 10, leaving "0.5" for the
    // alpha.
    auto part = [&rest] {
      const size_t c = rest.find(',');
      std::string p = c == std::string::npos ? rest : rest.substr(0, c);
      rest = c == std::string::npos ? std::string() : rest.substr(c + 1);
      return p;
    };
    TGLColor* colours[4] = {&Material.Diffuse, &Material.Specular, &Material.Emission, &Material.Ambient};
    for (TGLColor* c : colours) ColorToGLColor(*c, StrToIntValue(part(), Err_Code));
    Material.Shininess = StrToIntValue(part(), Err_Code);
    Material.SetAlpha(static_cast<float>(StrToFloatValue(rest, Err_Code)));
    return true;
  }
  // The comma operator makes the assignment first and then returns true. Any value but "true"
  // switches the flag off.
  if (s1 == "cannotstretch") return CannotStretch = v == "true", true;
  if (s1 == "ontop") return OnTop = v == "true", true;
  if (s1 == "wired") return fWired = v == "true", true;
  if (s1 == "inversenormal") return NegNormal = v == "true", true;
  if (s1 == "width") {
    // a value that is no integer is an error of the statement, not of the reading
    int32_t code = 0;
    const int32_t width = StrToIntValue(s2, code);
    if (code != 0) Err_Code = code;
    else LineWidth = width;
    return true;
  }
  if (s1 == "shift" || s1 == "shift2") {
    // "shift" fills the first shift vector and "shift2" the second, three expressions at a time.
    CoorStr& target = s1 == "shift" ? ElementPosition->ro1 : ElementPosition->ro2;
    VectorExpressions(v, model, target.s, Err_Code);
    return true;
  }
  if (s1 == "shiftx" || s1 == "shifty" || s1 == "shiftz") {
    // The last letter gives the component: "shifty" yields 'y' - 'x' + 1 = 2. The single
    // components belong to the second shift, ro2.
    const int32_t i = s1.back() - 'x' + 1;
    ValidatedExpression(v, model, ElementPosition->ro2(i), Err_Code);
    return true;
  }
  if (s1.starts_with("rot")) {
    std::string axis;
    if (s1.starts_with("rotation")) {
      axis = s1.substr(8);
    } else {
      axis = s1.substr(3);
      // The short form "rotx" marks the older order of rotations, while "rotationx" leaves
      // NewPosType alone.
      NewPosType = false;
    }
    const int32_t a = axis == "x" ? 1 : axis == "y" ? 2 : axis == "z" ? 3 : 0;
    // Rotations fill the slots in the order they are read: with one axis set, k is 2. A fourth
    // rotation is accepted but dropped.
    const int32_t k = geAxesCount() + 1;
    if (a != 0 && k <= 3) {
      ElementPosition->Axes(k) = a;
      ElementPosition->Angles(k) = General(StrToFloatValue(v, Err_Code), 10);
    }
    return true;
  }
  if (s1 == "solidtype") {
    // The index found is cast to TSolidType, so the names have to stay in the order of that
    // enumeration.
    static constexpr std::array<std::string_view, 3> kSolidNames{"Solid", "Caved", "Wired"};
    int32_t t = 0;
    if (EnumValue(s2, kSolidNames, t, Err_Code)) SolidType = static_cast<TSolidType>(t);
    return true;
  }
  if (s1 == "density") return Density = StrToFloatValue(v, Err_Code), true;
  if (s1 == "surfacewidth") return SurfaceWidth = StrToFloatValue(v, Err_Code), true;
  if (s1 == "wiresection") return WireSection = StrToFloatValue(v, Err_Code), true;
  // the contact material that the writer puts out
  if (s1 == "usecontactmaterial") return fUseContactMaterial = v == "true", true;
  if (s1 == "contactmaterial") {
    fContactMaterial = UnquoteValue(s2, tmp);
    return true;
  }
  // The position and then the kind's record see only what no branch above has taken, so a kind
  // cannot give its own meaning to a key handled here.
  if (ElementPosition && ElementPosition->ReadParameter(s1, s2, Err_Code)) return true;
  TGrInpRec* record = KindRecord();
  if (!record) return false;
  return record->ReadStatement(*this, TGeStatement{s1, s2, v}, Err_Code);
}

// ---- vertex dump ----

void TGraphicElement::SaveGOVertex(std::vector<std::string>& List) const {
  if (!datelem) return;
  const DsplRec& m = *datelem;
  List.push_back("  vertices={");
  // Both the stated count and the length of the array bound the loop, so a mesh whose count runs
  // ahead of its array is not read past its end.
  for (int32_t i = 1; i <= m.npnt && i <= m.apnt.Count(); ++i) {
    const TVector3& p = m.apnt(i);
    List.push_back("    " + Plain(p.x) + "," + Plain(p.y) + "," + Plain(p.z) + ";");
  }
  List.push_back("  };");
  List.push_back("  faces={");
  for (int32_t k = 1; k <= m.npoly && k <= m.apoly.Count(); ++k) {
    const DpolyRec& f = m.apoly(k);
    // Each face line starts with a 0 before its vertex numbers: a triangle of vertices 1, 2, 3
    // becomes "0,1,2,3;".
    std::string line = "    0";
    for (int32_t j = 1; j <= f.d_npntp && j <= f.d_apntp.Count(); ++j) {
      if (f.d_apntp(j) == 0) {
        // a face with the vertex number 0 ends the dump
        List.push_back("  };");
        return;
      }
      line += "," + Int(f.d_apntp(j));
    }
    List.push_back(line + ";");
  }
  List.push_back("  };");
}

}  // namespace qw
