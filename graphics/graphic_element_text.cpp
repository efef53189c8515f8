// The "with ge;" block of a graphic element: the writer, the statement
// reader, the vertex and face lists read line by line from the reader's
// line list, and the vertex dump of the mesh.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "model/bodies/points.h"
#include "model/contour_text.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/identifiers.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

constexpr int32_t kBadIndex = 3;       // a vertex number outside the point range
constexpr int32_t kBadEnum = 1;        // an enumeration value outside its range
constexpr int32_t kBadXyzKey = 7;      // "xyz<n>" with a rest that is not a number
constexpr int32_t kBadPolyKey = 11;    // "poly<flag>" with a flag other than 0, 1, 2
constexpr int32_t kBadValue = 12;      // a yes/no value that is neither, a refused expression

const char* const kKindWords[ge::KindCount] = {
    "POLYGON", "ELLIPSE", "BAR", "SPRING", "ELLIPSOID", "CYLINDER", "PARAMETRICAL",
    "PROFILED", "ZPARAMETRICAL", "SPRING3D", "LINK", "PLATE", "GO", "ASC"};

// ---- number forms of the writer ----

std::string Fixed12(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%12.4f", v);
  return buf;
}

std::string Width4(int32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4d", static_cast<int>(v));
  return buf;
}

std::string General(double v, int32_t digits) { return FloatToStrGeneral(v, digits); }
std::string Plain(double v) { return FloatToStrGeneral(v, 15); }
std::string Int(int64_t v) { return IntToStr(v); }

// one pending text; emit ends a line
struct TLineWriter {
  std::vector<std::string>& Lines;
  std::string Pending;
  void Append(const std::string& s) { Pending += s; }
  void Emit(const std::string& s) {
    Lines.push_back(Pending + s);
    Pending.clear();
  }
};

// ---- value readers ----

int32_t AbsInt(const std::string& value, int32_t& err) {
  const int32_t v = StrToIntValue(value, err);
  if (v == INT32_MIN) return INT32_MAX;
  return v < 0 ? -v : v;
}

// "yes" or "no"; anything else sets code 12 and leaves the flag
void YesNo(const std::string& value, bool& flag, int32_t& err) {
  const std::string v = LowerCase(Trim(value));
  if (v == "yes") flag = true;
  else if (v == "no") flag = false;
  else err = kBadValue;
}

// the index of a name (any case) or the value as a number; outside
// 0..count-1 gives code 1 and false
template <size_t N>
bool EnumValue(const std::string& value, const std::array<std::string_view, N>& names, int32_t& out,
               int32_t& err) {
  const std::string v = Trim(value);
  for (size_t i = 0; i < N; ++i)
    if (SameText(v, names[i])) {
      out = static_cast<int32_t>(i);
      return true;
    }
  int32_t code = 0;
  const int32_t n = StrToIntValue(v, code);
  if (code != 0 || n < 0 || n >= static_cast<int32_t>(N)) {
    err = kBadEnum;
    return false;
  }
  out = n;
  return true;
}

// a constant expression checked in the model's identifiers: a refused text
// is stored empty and sets code 12
void ValidatedExpression(const std::string& text, TQWCustomObject* model, std::string& target, int32_t& err) {
  CalcErrorStatus.err_code = 0;
  CheckAdvancedConstExpression(text, model, target);
  if (CalcErrorStatus.err_code != 0) err = kBadValue;
  CalcErrorStatus.err_code = 0;
}

// a plain number stored as it stands, else a checked expression
void NumberOrExpression(const std::string& text, TQWCustomObject* model, std::string& target, int32_t& err) {
  CalcErrorStatus.err_code = 0;
  CheckNumberOrExpression(text, model, target);
  if (CalcErrorStatus.err_code != 0) err = kBadValue;
  CalcErrorStatus.err_code = 0;
}

// "x, y, z": each part a number or a checked expression; the third only
// when no further comma follows
void VectorExpressions(const std::string& text, TQWCustomObject* model, std::array<std::string, 3>& target,
                       int32_t& err) {
  std::string s = text;
  auto cut = [&s] {
    const size_t p = s.find(',');
    std::string piece = p == std::string::npos ? std::string() : s.substr(0, p);
    if (p != std::string::npos) s.erase(0, p + 1);
    return Trim(piece);
  };
  NumberOrExpression(cut(), model, target[0], err);
  NumberOrExpression(cut(), model, target[1], err);
  if (s.find(',') == std::string::npos) NumberOrExpression(Trim(s), model, target[2], err);
}

// an expression with free variables of a kind; the text is kept when refused
void KeptExpression(const std::string& text, TExpressionType kind, TQWCustomObject* model, std::string& target,
                    int32_t& err) {
  target = text;
  if (!model) return;
  int32_t pos = 0;
  if (!VerifyExpression(text, kind, model, true, pos)) err = kBadValue;
  CalcErrorStatus.err_code = 0;
}

// the three parts of a vertex line "x, y, z;"; false when a separator is missing
bool SplitVertexLine(const std::string& line, std::array<std::string, 3>& parts) {
  const size_t c1 = line.find(',');
  if (c1 == std::string::npos) return false;
  const size_t c2 = line.find(',', c1 + 1);
  if (c2 == std::string::npos) return false;
  const size_t sc = line.find(';', c2 + 1);
  if (sc == std::string::npos) return false;
  parts[0] = Trim(line.substr(0, c1));
  parts[1] = Trim(line.substr(c1 + 1, c2 - c1 - 1));
  parts[2] = Trim(line.substr(c2 + 1, sc - c2 - 1));
  return true;
}

// the integers of a face line before its ";" (a piece that is no number is 0);
// false when the line has no ";"
bool SplitFaceLine(std::string line, std::vector<int32_t>& numbers) {
  std::replace(line.begin(), line.end(), '\t', ' ');
  const size_t sc = line.find(';');
  if (sc == std::string::npos) return false;
  numbers.clear();
  const std::string body = line.substr(0, sc);
  size_t start = 0;
  for (;;) {
    const size_t c = body.find(',', start);
    const std::string piece = Trim(body.substr(start, c == std::string::npos ? std::string::npos : c - start));
    int v = 0;
    if (!TryStrToInt(piece, v)) v = 0;
    numbers.push_back(v);
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return true;
}

// Takes the list lines from the reader's current line onward, each replaced
// by an empty line; item gets each line until it answers false (the end of
// the list). The reader's index is left on the last line taken.
template <class F>
void ReadListLines(TReadUtil* reader, F item) {
  if (!reader) return;
  while (reader->index >= 0 && static_cast<size_t>(reader->index) < reader->Lines.size()) {
    std::string& slot = reader->Lines[static_cast<size_t>(reader->index)];
    const std::string line = slot;
    slot.clear();
    if (line.find('}') != std::string::npos) return;
    if (!item(line)) return;
    ++reader->index;
  }
}

bool AllInRange(const std::vector<int32_t>& indices, size_t from, size_t to, int32_t count) {
  for (size_t i = from; i < to && i < indices.size(); ++i) {
    const int64_t a = std::llabs(static_cast<int64_t>(indices[i]));
    if (a < 1 || a > count) return false;
  }
  return true;
}

}  // namespace

// ---- writer ----

void TGraphicElement::Save(std::vector<std::string>& Lines) {
  TLineWriter w{Lines, {}};
  const int32_t kind = fGrElementType;
  if (inpelem && kind >= 0 && kind < ge::KindCount)
    w.Emit(std::string("  with ge; type= ") + kKindWords[kind] + ";");
  if (!PartName.empty()) w.Emit("  part=\"" + PartName + "\";");
  if (Hide) w.Emit("  hide=true;");
  if (CannotStretch) {
    w.Append("  cannotstretch = true; ");
    w.Emit(OnTop ? " ontop = true; " : "");
  }

  if (inpelem) {
    if (fGLVisibleSide != vsBoth)
      w.Append(std::string("  VisibleSide=") + (fGLVisibleSide == vsFront ? "vsFront" : "vsBack") + ";");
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
    if (SolidType != stSolid) s += std::string(" SolidType=") + (SolidType == stCaved ? "Caved" : "Wired") + ";";
    if (Density != 0) s += " Density=" + General(Density, 14) + ";";
    if (SurfaceWidth != 0) s += " SurfaceWidth=" + General(SurfaceWidth, 14) + ";";
    if (WireSection != 0) s += " WireSection=" + General(WireSection, 14) + ";";
    if (!s.empty()) w.Emit(" " + s);
    if (fUseContactMaterial) w.Emit("  UseContactMaterial=true; ContactMaterial=" + fContactMaterial + ";");

    // parameters of the kind
    auto p12Lines = [&w](double p1min, double p1max, int32_t np1, double p2min, double p2max, int32_t np2) {
      w.Append("  p1min=" + Fixed12(p1min) + ";");
      w.Append(" p1max=" + Fixed12(p1max) + ";");
      w.Emit(" np1=" + Int(np1) + ";");
      w.Append("  p2min=" + Fixed12(p2min) + ";");
      w.Append(" p2max=" + Fixed12(p2max) + ";");
      w.Emit(" np2=" + Int(np2) + ";");
    };
    auto arcLine = [&w](double f1, double f2) {
      if (std::fabs(f1) + std::fabs(f2) != 0) {
        w.Append("  f1=" + Fixed12(f1) + ";");
        w.Emit(" f2=" + Fixed12(f2) + ";");
      }
    };
    switch (kind) {
      case ge::POLYGON:
        if (auto* r = Inp<IPolyRec>()) {
          w.Emit("  Vertices = {");
          for (int32_t i = 0; i < r->Points.Count(); ++i) {
            const TQW3DPoint* p = r->Points[i];
            w.Emit("  " + p->fPoint[0] + "," + p->fPoint[1] + "," + p->fPoint[2] + ";");
          }
          w.Emit("  };");
          if (r->FaceCount > 0) {
            w.Emit("  Faces = {");
            const int32_t n = std::min<int32_t>(r->FaceCount, static_cast<int32_t>(r->Faces.size()));
            for (int32_t k = 0; k < n; ++k) {
              const IPolyFace& f = r->Faces[static_cast<size_t>(k)];
              std::string line = Int(f.Flag) + ",";
              const int32_t c = std::min<int32_t>(f.Count, static_cast<int32_t>(f.Indices.size()));
              for (int32_t j = 0; j < c; ++j) {
                if (j > 0) line += ",";
                line += Int(f.Indices[static_cast<size_t>(j)]);
              }
              w.Emit(line + ";");
            }
            w.Emit("  };");
          }
        }
        break;
      case ge::ELLIPSE:
        if (auto* r = Inp<IEllRec>()) {
          w.Append("  a=" + r->a + "; b=" + r->b + ";");
          w.Append(r->fill != 0 ? " fill=yes;" : " fill=no;");
          w.Emit(" n=" + Width4(r->n) + ";");
          arcLine(r->f1, r->f2);
        }
        break;
      case ge::BAR:
        if (auto* r = Inp<IBarRec>()) {
          w.Append("  discret=" + Int(r->discret) + ";");
          w.Emit("  box=" + r->box(1) + "," + r->box(2) + "," + r->box(3) + ";");
        }
        break;
      case ge::SPRING:
        if (auto* r = Inp<ISprRec>()) {
          w.Append("  h=" + r->h + "; r=" + r->r + ";");
          w.Append(" n=" + Int(r->n) + ";");
          w.Emit(" np=" + Int(r->np) + ";");
        }
        break;
      case ge::ELLIPSOID:
        if (auto* r = Inp<IEldRec>()) {
          w.Emit("  abc=" + r->abc(1) + "," + r->abc(2) + "," + r->abc(3) + ";");
          w.Append("  nm=" + Int(r->nm) + ";");
          w.Emit(" nl=" + Int(r->nl) + ";");
        }
        break;
      case ge::CYLINDER:
        if (auto* r = Inp<ICylRec>()) {
          w.Emit("  h=" + r->h + "; r1=" + r->r1 + "; r2=" + r->r2 + ";");
          arcLine(r->f1, r->f2);
          w.Append("  npc=" + Int(r->npc) + ";");
          w.Append(" npl=" + Int(r->npl) + ";");
          if (r->Closing != ccsNone)
            w.Append(std::string(" closing=") + (r->Closing == ccsSector ? "Sector" : "Segment") + ";");
          w.Emit("");
        }
        break;
      case ge::PARAMETRICAL:
        if (auto* r = Inp<IParRec>()) {
          static const char* const kLetters[3] = {"x", "y", "z"};
          for (int32_t i = 1; i <= 3; ++i) w.Emit(std::string("  ") + kLetters[i - 1] + "=\"" + r->r(i) + "\";");
          p12Lines(r->p1min, r->p1max, r->np1, r->p2min, r->p2max, r->np2);
          if (r->triangl != 0) w.Emit("  triangl=yes;");
          std::string s2;
          if (r->LidsAreP2const) s2 += " LidsP2=yes;";
          if (r->ShowLid1) s2 += " Lid1=yes;";
          if (r->ShowLid2) s2 += " Lid2=yes;";
          if (r->ShowBottom) s2 += " Bottom=yes;";
          if (!s2.empty()) w.Emit(" " + s2);
        }
        break;
      case ge::PROFILED:
        if (auto* r = Inp<IprfRec>()) {
          w.Append(std::string("  proftype=") + std::string(ProfileTypeNames.at(r->ProfileType)) + ";");
          w.Append(" pscalex=" + General(r->ProfileScaleX, 10) + ";");
          w.Append(" pscaley=" + General(r->ProfileScaleY, 10) + ";");
          w.Append(" nptprof=" + Int(r->ProfileDiscret) + ";");
          w.Emit(std::string(" lids=") + (r->Lids ? "1" : "0") + ";");
          w.Append(std::string("  axistype=") + std::string(AxisTypeNames.at(r->AxisType)) + ";");
          w.Append(" ascalex=" + General(r->AxisScaleX, 10) + ";");
          w.Append(" ascaley=" + General(r->AxisScaleY, 10) + ";");
          w.Emit(" nptaxis=" + Int(r->AxisDiscret) + ";");
          if (r->Plot && r->Plot->Count() > 0) {
            std::string text;
            WriteToString(*r->Plot, text, 4);
            w.Emit("  profplot={\r\n" + text + "  };");
          }
          if (r->AxisPlot && r->AxisPlot->Count() > 0) {
            std::string text;
            WriteToString(*r->AxisPlot, text, 4);
            w.Emit("  axisplot={\r\n" + text + "  };");
          }
          if (!Trim(r->ParamProfile[0] + r->ParamProfile[1]).empty()) {
            w.Emit("  ParProfX=" + r->ParamProfile[0] + ";");
            w.Emit("  ParProfY=" + r->ParamProfile[1] + ";");
            w.Emit("  ParProfPmin=" + General(r->ParProfPmin, 10) + ";");
            w.Emit("  ParProfPmax=" + General(r->ParProfPmax, 10) + ";");
          }
          if (!Trim(r->ParamAxis(1) + r->ParamAxis(2) + r->ParamAxis(3)).empty()) {
            w.Emit("  ParAxisX=" + r->ParamAxis(1) + ";");
            w.Emit("  ParAxisY=" + r->ParamAxis(2) + ";");
            w.Emit("  ParAxisZ=" + r->ParamAxis(3) + ";");
            w.Emit("  ParAxisPmin=" + General(r->ParAxisPmin, 10) + ";");
            w.Emit("  ParAxisPmax=" + General(r->ParAxisPmax, 10) + ";");
          }
          if (r->AxisType == atCurve3D) {
            // a name that named no curve when read is written back as it was
            const std::string name = r->Curve ? r->Curve->GetName() : r->CurveName;
            if (!name.empty()) w.Emit("  curve=\"" + name + "\";");
          }
          if (r->Reverse) w.Emit(" Reverse=yes;");
        }
        break;
      case ge::ZPARAMETRICAL:
        if (auto* r = Inp<IZParRec>()) {
          w.Emit("  functionname=" + r->FunctionName + ";");
          p12Lines(r->p1min, r->p1max, r->np1, r->p2min, r->p2max, r->np2);
        }
        break;
      case ge::SPRING3D:
        if (auto* r = Inp<ISpr3DRec>()) {
          w.Append("  h=" + r->h + "; r=" + r->r + "; d=" + r->d + ";");
          w.Append(" n=" + Int(r->ncoil) + ";");
          w.Append(" n1=" + Int(r->n1) + ";");
          w.Emit(" n2=" + Int(r->n2) + ";");
          if (!r->right) w.Emit(" right=false;");
        }
        break;
      case ge::LINK:
        if (auto* r = Inp<ILinkRec>()) {
          const auto& p = r->Points;
          w.Emit("  x1=" + p[0] + "; y1=" + p[1] + "; z1=" + p[2] + ";");
          w.Emit("  x2=" + p[3] + "; y2=" + p[4] + "; z2=" + p[5] + ";");
          w.Emit("  r=" + r->Radius + "; w=" + r->GeWidth + "; plane = " + Int(r->LocationPlane) + ";");
          w.Emit("");
        }
        break;
      case ge::PLATE:
        if (auto* r = Inp<IPlateRec>()) {
          const auto& p = r->Points;
          w.Emit("  x1=" + p[0] + "; y1=" + p[1] + "; z1=" + p[2] + ";");
          w.Emit("  x2=" + p[3] + "; y2=" + p[4] + "; z2=" + p[5] + ";");
          w.Emit("  x3=" + p[6] + "; y3=" + p[7] + "; z3=" + p[8] + ";");
          w.Emit("  r=" + r->Radius + "; w=" + r->GeWidth + ";");
          w.Emit("");
        }
        break;
      case ge::GO:
        if (auto* r = Inp<IGORec>()) w.Emit(" igo=" + Int(r->igo) + ";");
        break;
      case ge::ASC:
        if (auto* r = Inp<IASCRec>()) {
          w.Emit("  smoothing = " + Plain(r->Smoothing) + ";");
          if (r->CanComputeEdges) {
            w.Emit("  cancomputeedges=true;");
            if (r->ComputeEdges) w.Emit("  computeedges=true;");
          }
          w.Emit("  Vertices = {");
          const int32_t np = std::min<int32_t>(r->PointCount, static_cast<int32_t>(r->Points.size()));
          for (int32_t i = 0; i < np; ++i) {
            const TVector3& v = r->Points[static_cast<size_t>(i)];
            w.Emit("  " + General(v.x, 6) + "," + General(v.y, 6) + "," + General(v.z, 6) + ";");
          }
          w.Emit("  };");
          if (r->FaceCount > 0) {
            w.Emit("  Faces = {");
            const int32_t nf = std::min<int32_t>(r->FaceCount, static_cast<int32_t>(r->Faces.size()));
            for (int32_t k = 0; k < nf; ++k) {
              const Vec3Integer& f = r->Faces[static_cast<size_t>(k)];
              w.Emit(Int(f(1)) + "," + Int(f(2)) + "," + Int(f(3)) + ";");
            }
            w.Emit("  };");
          }
        }
        break;
      default:
        break;
    }
  }

  // edge children
  if (CanSaveEdges() && gEdges)
    for (int32_t i = 0; i < gEdges->Count(); ++i) (*gEdges)[i]->Save(Lines);
}

// ---- reader ----

bool TGraphicElement::ReadParameter(const std::string& s1, const std::string& s2, int32_t& Err_Code) {
  if (TBasicElement::ReadParameter(s1, s2, Err_Code)) return true;
  const std::string v = LowerCase(s2);
  TQWCustomObject* model = fElOwner;
  std::string tmp;

  if (s1 == "type") {
    for (int32_t k = 0; k < ge::KindCount; ++k)
      if (v == LowerCase(kKindWords[k])) {
        SetGrElementType(k);
        return true;
      }
    return false;
  }
  if (s1 == "part") {
    PartName = UnquoteValue(s2, tmp);
    return true;
  }
  if (s1 == "hide") {
    Hide = s2 == "true";
    return true;
  }
  if (s1.starts_with("color")) return true;
  if (s1 == "visibleside") {
    int32_t side = 0;
    if (EnumValue(s2, GLVisibleSideNames, side, Err_Code)) fGLVisibleSide = static_cast<TGLVisibleSide>(side);
    if (fGrElementType == ge::ASC) fGLVisibleSide = vsBoth;
    return true;
  }
  if (s1.starts_with("material")) {
    // diffuse, specular, emission, ambient, shininess, then the alpha
    std::string rest = v;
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
    CoorStr& target = s1 == "shift" ? ElementPosition->ro1 : ElementPosition->ro2;
    VectorExpressions(v, model, target.s, Err_Code);
    return true;
  }
  if (s1 == "shiftx" || s1 == "shifty" || s1 == "shiftz") {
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
      NewPosType = false;
    }
    const int32_t a = axis == "x" ? 1 : axis == "y" ? 2 : axis == "z" ? 3 : 0;
    const int32_t k = geAxesCount() + 1;
    if (a != 0 && k <= 3) {
      ElementPosition->Axes(k) = a;
      ElementPosition->Angles(k) = General(StrToFloatValue(v, Err_Code), 10);
    }
    return true;
  }
  if (s1 == "solidtype") {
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
  if (ElementPosition && ElementPosition->ReadParameter(s1, s2, Err_Code)) return true;
  if (!inpelem) return false;

  switch (fGrElementType) {
    case ge::POLYGON: {
      auto* r = Inp<IPolyRec>();
      if (!r) return false;
      auto addPoint = [&](const std::array<std::string, 3>& parts) {
        auto p = std::make_unique<TQW3DPoint>(model);
        p->SetParent(this);
        for (int32_t i = 1; i <= 3; ++i) {
          std::string text;
          NumberOrExpression(parts[static_cast<size_t>(i - 1)], model, text, Err_Code);
          p->SetCoordExpression(i, text);
        }
        r->Points.Add(std::move(p));
        r->PointCount = r->Points.Count();
      };
      // a face whose vertex numbers all lie in the point range
      auto addFace = [&](uint8_t flag, std::vector<int32_t> indices) {
        if (!AllInRange(indices, 0, indices.size(), r->PointCount)) {
          Err_Code = kBadIndex;
          return;
        }
        IPolyFace f;
        f.Flag = flag;
        f.Count = static_cast<int32_t>(indices.size());
        f.Indices = std::move(indices);
        r->Faces.push_back(std::move(f));
        r->FaceCount = static_cast<int32_t>(r->Faces.size());
      };
      if (s1.starts_with("vertices")) {
        ReadListLines(lReadPtr, [&](const std::string& line) {
          std::array<std::string, 3> parts;
          if (!SplitVertexLine(line, parts)) return false;
          for (std::string& p : parts) p = LowerCase(p);
          addPoint(parts);
          return true;
        });
        return true;
      }
      if (s1.starts_with("xyz")) {
        const std::string rest = s1.substr(3);
        int n = 0;
        if (!rest.empty() && !TryStrToInt(rest, n)) {
          Err_Code = kBadXyzKey;
          return true;
        }
        std::array<std::string, 3> parts;
        std::string s = v;
        for (int32_t i = 0; i < 3; ++i) {
          const size_t c = s.find(',');
          parts[static_cast<size_t>(i)] = Trim(i < 2 && c != std::string::npos ? s.substr(0, c) : s);
          s = i < 2 && c != std::string::npos ? s.substr(c + 1) : std::string();
        }
        addPoint(parts);
        return true;
      }
      if (s1.starts_with("faces")) {
        r->Faces.clear();
        r->FaceCount = 0;
        ReadListLines(lReadPtr, [&](const std::string& line) {
          std::vector<int32_t> numbers;
          if (!SplitFaceLine(line, numbers)) return false;
          const auto flag = static_cast<uint8_t>(numbers.empty() ? 0 : numbers[0]);
          addFace(flag, std::vector<int32_t>(numbers.begin() + (numbers.empty() ? 0 : 1), numbers.end()));
          return true;
        });
        r->Faces.shrink_to_fit();
        return true;
      }
      if (s1.starts_with("poly")) {
        const std::string rest = s1.substr(4);
        int flag = 0;
        if (!rest.empty() && (!TryStrToInt(rest, flag) || flag < 0 || flag > 2)) {
          Err_Code = kBadPolyKey;
          return true;
        }
        std::vector<int32_t> indices;
        for (const std::string& piece : SplitBraceList(v)) {
          int32_t code = 0;
          const int32_t n = StrToIntValue(piece, code);
          if (code != 0) {
            Err_Code = code;
            return true;
          }
          indices.push_back(n == INT32_MIN ? INT32_MAX : std::abs(n));
        }
        addFace(static_cast<uint8_t>(flag), std::move(indices));
        return true;
      }
      return false;
    }
    case ge::ELLIPSE: {
      auto* r = Inp<IEllRec>();
      if (!r) return false;
      if (s1 == "a") ValidatedExpression(v, model, r->a, Err_Code);
      else if (s1 == "b") ValidatedExpression(v, model, r->b, Err_Code);
      else if (s1 == "fill") {
        bool f = r->fill != 0;
        YesNo(v, f, Err_Code);
        r->fill = f ? 1 : 0;
      } else if (s1 == "n") r->n = AbsInt(v, Err_Code);
      else if (s1 == "f1") r->f1 = StrToFloatValue(v, Err_Code);
      else if (s1 == "f2") r->f2 = StrToFloatValue(v, Err_Code);
      else return false;
      return true;
    }
    case ge::BAR: {
      auto* r = Inp<IBarRec>();
      if (!r) return false;
      if (s1 == "box") VectorExpressions(v, model, r->box.s, Err_Code);
      else if (s1 == "discret") r->discret = static_cast<uint8_t>(AbsInt(v, Err_Code));
      else return false;
      return true;
    }
    case ge::SPRING: {
      auto* r = Inp<ISprRec>();
      if (!r) return false;
      if (s1 == "h") ValidatedExpression(v, model, r->h, Err_Code);
      else if (s1 == "r") ValidatedExpression(v, model, r->r, Err_Code);
      else if (s1 == "n") r->n = AbsInt(v, Err_Code);
      else if (s1 == "np") r->np = AbsInt(v, Err_Code);
      else return false;
      return true;
    }
    case ge::ELLIPSOID: {
      auto* r = Inp<IEldRec>();
      if (!r) return false;
      if (s1 == "abc") VectorExpressions(v, model, r->abc.s, Err_Code);
      else if (s1 == "nm") r->nm = AbsInt(v, Err_Code);
      else if (s1 == "nl") r->nl = AbsInt(v, Err_Code);
      else return false;
      return true;
    }
    case ge::CYLINDER: {
      auto* r = Inp<ICylRec>();
      if (!r) return false;
      if (s1 == "h") ValidatedExpression(v, model, r->h, Err_Code);
      else if (s1 == "r1") ValidatedExpression(v, model, r->r1, Err_Code);
      else if (s1 == "r2") ValidatedExpression(v, model, r->r2, Err_Code);
      else if (s1 == "f1") r->f1 = StrToFloatValue(v, Err_Code);
      else if (s1 == "f2") r->f2 = StrToFloatValue(v, Err_Code);
      else if (s1 == "npc") r->npc = AbsInt(v, Err_Code);
      else if (s1 == "npl") r->npl = AbsInt(v, Err_Code);
      else if (s1 == "closing") {
        int32_t c = 0;
        if (EnumValue(s2, CylinderClosingStyleNames, c, Err_Code)) r->Closing = static_cast<TCylinderClosingStyle>(c);
      } else return false;
      return true;
    }
    case ge::PARAMETRICAL: {
      auto* r = Inp<IParRec>();
      if (!r) return false;
      if (s1 == "x" || s1 == "y" || s1 == "z") {
        const int32_t i = s1[0] - 'x' + 1;
        KeptExpression(UnquoteValue(v, tmp), etParGoExpression, model, r->r(i), Err_Code);
      } else if (s1 == "p1min") r->p1min = StrToFloatValue(v, Err_Code);
      else if (s1 == "p1max") r->p1max = StrToFloatValue(v, Err_Code);
      else if (s1 == "p2min") r->p2min = StrToFloatValue(v, Err_Code);
      else if (s1 == "p2max") r->p2max = StrToFloatValue(v, Err_Code);
      else if (s1 == "np1") r->np1 = AbsInt(v, Err_Code);
      else if (s1 == "np2") r->np2 = AbsInt(v, Err_Code);
      else if (s1 == "triangl") {
        bool t = r->triangl != 0;
        YesNo(v, t, Err_Code);
        r->triangl = t ? 1 : 0;
      } else if (s1 == "lidsp2") YesNo(v, r->LidsAreP2const, Err_Code);
      else if (s1 == "lid1") YesNo(v, r->ShowLid1, Err_Code);
      else if (s1 == "lid2") YesNo(v, r->ShowLid2, Err_Code);
      else if (s1 == "bottom") YesNo(v, r->ShowBottom, Err_Code);
      else if (s1 == "npt1" || s1 == "npt2") {
      } else return false;
      return true;
    }
    case ge::PROFILED: {
      auto* r = Inp<IprfRec>();
      if (!r) return false;
      if (s1 == "proftype") {
        int32_t t = 0;
        if (EnumValue(s2, ProfileTypeNames, t, Err_Code)) r->ProfileType = static_cast<TProfileType>(t);
      } else if (s1 == "axistype") {
        int32_t t = 0;
        if (EnumValue(s2, AxisTypeNames, t, Err_Code)) r->AxisType = static_cast<TAxisType>(t);
      } else if (s1 == "pscalex") r->ProfileScaleX = StrToFloatValue(v, Err_Code);
      else if (s1 == "pscaley") r->ProfileScaleY = StrToFloatValue(v, Err_Code);
      else if (s1 == "ascalex") r->AxisScaleX = StrToFloatValue(v, Err_Code);
      else if (s1 == "ascaley") r->AxisScaleY = StrToFloatValue(v, Err_Code);
      else if (s1 == "nptprof") r->ProfileDiscret = AbsInt(v, Err_Code);
      else if (s1 == "nptaxis") r->AxisDiscret = AbsInt(v, Err_Code);
      else if (s1 == "lids") r->Lids = StrToIntValue(v, Err_Code) != 0;
      else if (s1 == "profplot") {
        if (!r->Plot) r->Plot = std::make_unique<TContinuumList>();
        qw::ReadFromString(*r->Plot, s2);
      } else if (s1 == "axisplot") {
        if (!r->AxisPlot) r->AxisPlot = std::make_unique<TCustomContinuum>();
        qw::ReadFromString(*r->AxisPlot, s2);
      } else if (s1 == "parprofx") KeptExpression(v, etCurveExpression, model, r->ParamProfile[0], Err_Code);
      else if (s1 == "parprofy") KeptExpression(v, etCurveExpression, model, r->ParamProfile[1], Err_Code);
      else if (s1 == "paraxisx") KeptExpression(v, etCurveExpression, model, r->ParamAxis(1), Err_Code);
      else if (s1 == "paraxisy") KeptExpression(v, etCurveExpression, model, r->ParamAxis(2), Err_Code);
      else if (s1 == "paraxisz") KeptExpression(v, etCurveExpression, model, r->ParamAxis(3), Err_Code);
      else if (s1 == "parprofpmin") r->ParProfPmin = StrToFloatValue(v, Err_Code);
      else if (s1 == "parprofpmax") r->ParProfPmax = StrToFloatValue(v, Err_Code);
      else if (s1 == "paraxispmin") r->ParAxisPmin = StrToFloatValue(v, Err_Code);
      else if (s1 == "paraxispmax") r->ParAxisPmax = StrToFloatValue(v, Err_Code);
      else if (s1 == "curve") {
        // the name stays even when no curve of the model has it (yet)
        r->CurveName = UnquoteValue(s2, tmp);
        r->Curve = model ? model->GetElementByFullName(etCurve, r->CurveName, false) : nullptr;
      } else if (s1 == "reverse") YesNo(v, r->Reverse, Err_Code);
      else return false;
      return true;
    }
    case ge::ZPARAMETRICAL: {
      auto* r = Inp<IZParRec>();
      if (!r) return false;
      if (s1 == "functionname") r->FunctionName = s2;
      else if (s1 == "p1min") r->p1min = StrToFloatValue(v, Err_Code);
      else if (s1 == "p1max") r->p1max = StrToFloatValue(v, Err_Code);
      else if (s1 == "p2min") r->p2min = StrToFloatValue(v, Err_Code);
      else if (s1 == "p2max") r->p2max = StrToFloatValue(v, Err_Code);
      else if (s1 == "np1") r->np1 = AbsInt(v, Err_Code);
      else if (s1 == "np2") r->np2 = AbsInt(v, Err_Code);
      else return false;
      return true;
    }
    case ge::SPRING3D: {
      auto* r = Inp<ISpr3DRec>();
      if (!r) return false;
      if (s1 == "h") ValidatedExpression(v, model, r->h, Err_Code);
      else if (s1 == "r") ValidatedExpression(v, model, r->r, Err_Code);
      else if (s1 == "d") ValidatedExpression(v, model, r->d, Err_Code);
      else if (s1 == "n") r->ncoil = AbsInt(v, Err_Code);
      else if (s1 == "n1") r->n1 = AbsInt(v, Err_Code);
      else if (s1 == "n2") r->n2 = AbsInt(v, Err_Code);
      else if (s1 == "right") r->right = v == "true";
      else return false;
      return true;
    }
    case ge::LINK:
    case ge::PLATE: {
      std::string* points = nullptr;
      int32_t count = 0;
      std::string *radius = nullptr, *width = nullptr;
      auto* link = Inp<ILinkRec>();
      auto* plate = Inp<IPlateRec>();
      if (link) {
        points = link->Points.data();
        count = 2;
        radius = &link->Radius;
        width = &link->GeWidth;
      } else if (plate) {
        points = plate->Points.data();
        count = 3;
        radius = &plate->Radius;
        width = &plate->GeWidth;
      } else {
        return false;
      }
      // "x1" .. "z3": coordinate of point n
      if (s1.size() == 2 && (s1[0] == 'x' || s1[0] == 'y' || s1[0] == 'z') && s1[1] >= '1' &&
          s1[1] < '1' + count) {
        const int32_t index = 3 * (s1[1] - '1') + (s1[0] - 'x');
        ValidatedExpression(v, model, points[index], Err_Code);
      } else if (s1 == "r") ValidatedExpression(v, model, *radius, Err_Code);
      else if (s1 == "w") ValidatedExpression(v, model, *width, Err_Code);
      else if (s1 == "plane" && link) link->LocationPlane = StrToIntValue(v, Err_Code);
      else return false;
      return true;
    }
    case ge::GO: {
      auto* r = Inp<IGORec>();
      if (!r || s1 != "igo") return false;
      r->igo = StrToIntValue(v, Err_Code);
      return true;
    }
    case ge::ASC: {
      auto* r = Inp<IASCRec>();
      if (!r) return false;
      if (s1.starts_with("cancomputeedges")) r->CanComputeEdges = v == "true";
      else if (s1.starts_with("computeedges")) r->ComputeEdges = v == "true";
      else if (s1.starts_with("smoothing")) r->Smoothing = std::fabs(StrToFloatValue(v, Err_Code));
      else if (s1.starts_with("vertices")) {
        const int32_t expected = lReadPtr ? lReadPtr->DataCount() : 0;
        r->Points.reserve(r->Points.size() + static_cast<size_t>(expected > 0 ? expected : 1000));
        r->Points.resize(static_cast<size_t>(std::max(r->PointCount, 0)));
        ReadListLines(lReadPtr, [&](const std::string& line) {
          std::array<std::string, 3> parts;
          if (!SplitVertexLine(line, parts)) return false;
          TVector3 p{0.0, 0.0, 0.0};
          for (int32_t i = 1; i <= 3; ++i) {
            double x = 0;
            if (!TryStrToFloat(parts[static_cast<size_t>(i - 1)], x)) break;
            p(i) = x;
          }
          r->Points.push_back(p);
          return true;
        });
        r->Points.shrink_to_fit();
        r->PointCount = static_cast<int32_t>(r->Points.size());
      } else if (s1.starts_with("faces")) {
        const int32_t expected = lReadPtr ? lReadPtr->DataCount() : 0;
        r->Faces.resize(static_cast<size_t>(std::max(r->FaceCount, 0)));
        r->Faces.reserve(r->Faces.size() + static_cast<size_t>(expected > 0 ? expected : 1000));
        ReadListLines(lReadPtr, [&](const std::string& line) {
          std::vector<int32_t> numbers;
          if (!SplitFaceLine(line, numbers)) return false;
          if (numbers.size() < 3) return true;
          Vec3Integer f;
          for (int32_t i = 1; i <= 3; ++i) f(i) = numbers[static_cast<size_t>(i - 1)];
          // vertex numbers are 1-based and lie in the point range
          for (int32_t i = 1; i <= 3; ++i)
            if (f(i) < 1 || f(i) > r->PointCount) {
              Err_Code = kBadIndex;
              return true;
            }
          r->Faces.push_back(f);
          return true;
        });
        r->Faces.shrink_to_fit();
        r->FaceCount = static_cast<int32_t>(r->Faces.size());
      } else {
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// ---- vertex dump ----

void TGraphicElement::SaveGOVertex(std::vector<std::string>& List) const {
  if (!datelem) return;
  const DsplRec& m = *datelem;
  List.push_back("  vertices={");
  for (int32_t i = 1; i <= m.npnt && i <= m.apnt.Count(); ++i) {
    const TVector3& p = m.apnt(i);
    List.push_back("    " + Plain(p.x) + "," + Plain(p.y) + "," + Plain(p.z) + ";");
  }
  List.push_back("  };");
  List.push_back("  faces={");
  for (int32_t k = 1; k <= m.npoly && k <= m.apoly.Count(); ++k) {
    const DpolyRec& f = m.apoly(k);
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
