/*
 * Describes a profile swept along an axis, each of which can come from a named type, a drawn
 * contour or expression texts; the axis can also follow a curve of the model. ReadStatement takes
 * one setting at a time and Write puts them out in a form it can read again. The contours belong
 * to the record, while the curve is only pointed at and its name is kept next to it. Generate
 * passes the complete record to the mesh generator.
 */
#include "graphics/kinds/profiled.h"

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/expression_type.h"
#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"
#include "model/contour_text.h"
#include "model/custom_object.h"

namespace qw {

using namespace getext;

// Both contours exist from the start, empty, but they are still tested for null wherever they are
// used.
IprfRec::IprfRec() : Plot(std::make_unique<TContinuumList>()), AxisPlot(CreateCustomContinuum()) {}

// The header only declares the two contour classes. The unique_ptr members need the full types to
// delete them, so the destructor must stay in this file.
IprfRec::~IprfRec() = default;

void IprfRec::SetDefaults(TGraphicElement& e, double) { e.fGLVisibleSide = vsBoth; }

bool IprfRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& s2 = st.value;
  const std::string& v = st.lower;
  TQWCustomObject* model = e.GetElOwner();
  std::string tmp;
  // Profile and axis counts multiply into one grid, so a new value of either is judged together
  // with the current value of the other. The test reads the fields at the time it is called.
  auto fits = [this] { return MeshGridFits(ProfileDiscret, AxisDiscret); };
  if (s1 == "proftype") {
    int32_t t = 0;
    // The type changes only when EnumValue accepts the name; otherwise the previous type stays.
    if (EnumValue(s2, ProfileTypeNames, t, Err_Code)) ProfileType = static_cast<TProfileType>(t);
  } else if (s1 == "axistype") {
    int32_t t = 0;
    if (EnumValue(s2, AxisTypeNames, t, Err_Code)) AxisType = static_cast<TAxisType>(t);
  } else if (s1 == "pscalex") ProfileScaleX = StrToFloatValue(v, Err_Code);
  else if (s1 == "pscaley") ProfileScaleY = StrToFloatValue(v, Err_Code);
  else if (s1 == "ascalex") AxisScaleX = StrToFloatValue(v, Err_Code);
  else if (s1 == "ascaley") AxisScaleY = StrToFloatValue(v, Err_Code);
  else if (s1 == "nptprof") MeshCount(v, ProfileDiscret, Err_Code, fits);
  else if (s1 == "nptaxis") MeshCount(v, AxisDiscret, Err_Code, fits);
  else if (s1 == "lids") Lids = StrToIntValue(v, Err_Code) != 0;
  else if (s1 == "profplot") {
    // The contour is read into the existing object. It takes the value text, not the lower text
    // used for numbers and expressions.
    if (!Plot) Plot = std::make_unique<TContinuumList>();
    qw::ReadFromString(*Plot, s2);
  } else if (s1 == "axisplot") {
    if (!AxisPlot) AxisPlot = std::make_unique<TCustomContinuum>();
    qw::ReadFromString(*AxisPlot, s2);
  } else if (s1 == "parprofx") KeptExpression(v, etCurveExpression, model, ParamProfile[0], Err_Code);
  else if (s1 == "parprofy") KeptExpression(v, etCurveExpression, model, ParamProfile[1], Err_Code);
  else if (s1 == "paraxisx") KeptExpression(v, etCurveExpression, model, ParamAxis(1), Err_Code);
  else if (s1 == "paraxisy") KeptExpression(v, etCurveExpression, model, ParamAxis(2), Err_Code);
  else if (s1 == "paraxisz") KeptExpression(v, etCurveExpression, model, ParamAxis(3), Err_Code);
  else if (s1 == "parprofpmin") ParProfPmin = StrToFloatValue(v, Err_Code);
  else if (s1 == "parprofpmax") ParProfPmax = StrToFloatValue(v, Err_Code);
  else if (s1 == "paraxispmin") ParAxisPmin = StrToFloatValue(v, Err_Code);
  else if (s1 == "paraxispmax") ParAxisPmax = StrToFloatValue(v, Err_Code);
  else if (s1 == "curve") {
    // the name stays even when no curve of the model has it (yet)
    CurveName = UnquoteValue(s2, tmp);
    // Without a model there is nothing to search, so the pointer is cleared and only the name
    // remains.
    Curve = model ? model->GetElementByFullName(etCurve, CurveName, false) : nullptr;
  } else if (s1 == "reverse") YesNo(v, Reverse, Err_Code);
  else return false;
  // True means the name was recognised, even if its value was faulty; that is reported through
  // Err_Code. False is kept for names this kind does not know.
  return true;
}

// Names such as ParProfX are written in mixed case but compared in lower case by ReadStatement, so
// st.name has to arrive in lower case for the text to be read back.
void IprfRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Append(std::string("  proftype=") + std::string(ProfileTypeNames.at(ProfileType)) + ";");
  w.Append(" pscalex=" + General(ProfileScaleX, 10) + ";");
  w.Append(" pscaley=" + General(ProfileScaleY, 10) + ";");
  w.Append(" nptprof=" + Int(ProfileDiscret) + ";");
  w.Emit(std::string(" lids=") + (Lids ? "1" : "0") + ";");
  w.Append(std::string("  axistype=") + std::string(AxisTypeNames.at(AxisType)) + ";");
  w.Append(" ascalex=" + General(AxisScaleX, 10) + ";");
  w.Append(" ascaley=" + General(AxisScaleY, 10) + ";");
  w.Emit(" nptaxis=" + Int(AxisDiscret) + ";");
  if (Plot && Plot->Count() > 0) {
    std::string text;
    WriteToString(*Plot, text, 4);
    w.Emit("  profplot={\r\n" + text + "  };");
  }
  if (AxisPlot && AxisPlot->Count() > 0) {
    std::string text;
    WriteToString(*AxisPlot, text, 4);
    w.Emit("  axisplot={\r\n" + text + "  };");
  }
  // The texts are joined for one test: if either is more than blanks, both are written, along with
  // their limits. With neither set, the limits are left out too.
  if (!Trim(ParamProfile[0] + ParamProfile[1]).empty()) {
    w.Emit("  ParProfX=" + ParamProfile[0] + ";");
    w.Emit("  ParProfY=" + ParamProfile[1] + ";");
    w.Emit("  ParProfPmin=" + General(ParProfPmin, 10) + ";");
    w.Emit("  ParProfPmax=" + General(ParProfPmax, 10) + ";");
  }
  if (!Trim(ParamAxis(1) + ParamAxis(2) + ParamAxis(3)).empty()) {
    w.Emit("  ParAxisX=" + ParamAxis(1) + ";");
    w.Emit("  ParAxisY=" + ParamAxis(2) + ";");
    w.Emit("  ParAxisZ=" + ParamAxis(3) + ";");
    w.Emit("  ParAxisPmin=" + General(ParAxisPmin, 10) + ";");
    w.Emit("  ParAxisPmax=" + General(ParAxisPmax, 10) + ";");
  }
  // The curve's present name goes first, so a curve renamed after reading is written under its new
  // name. Other axis types write no curve line.
  if (AxisType == atCurve3D) {
    // a name that named no curve when read is written back as it was
    const std::string name = Curve ? Curve->GetName() : CurveName;
    if (!name.empty()) w.Emit("  curve=\"" + name + "\";");
  }
  // Written only when set, since a new record starts with false.
  if (Reverse) w.Emit(" Reverse=yes;");
}

void IprfRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) {
  auto* s = dynamic_cast<const IprfRec*>(&source);
  if (!s) return;
  // The record's own contour objects are set aside and refilled below, so the target keeps its own
  // contours instead of sharing the source's.
  std::unique_ptr<TContinuumList> plot = std::move(Plot);
  std::unique_ptr<TCustomContinuum> axis = std::move(AxisPlot);
  ProfileType = s->ProfileType;
  AxisType = s->AxisType;
  ProfileScaleX = s->ProfileScaleX;
  AxisScaleX = s->AxisScaleX;
  ProfileScaleY = s->ProfileScaleY;
  AxisScaleY = s->AxisScaleY;
  ProfileDiscret = s->ProfileDiscret;
  AxisDiscret = s->AxisDiscret;
  Lids = s->Lids;
  ParProfPmin = s->ParProfPmin;
  ParProfPmax = s->ParProfPmax;
  ParamProfile = s->ParamProfile;
  ParamAxis = s->ParamAxis;
  ParAxisPmin = s->ParAxisPmin;
  ParAxisPmax = s->ParAxisPmax;
  Points = s->Points;
  // Only the pointer is copied. Both records then refer to the same model curve, and neither
  // deletes it.
  Curve = s->Curve;
  CurveName = s->CurveName;
  Reverse = s->Reverse;
  if (!plot) plot = std::make_unique<TContinuumList>();
  if (!axis) axis = CreateCustomContinuum();
  // A source without a contour empties the target's contour, so no old points are left behind.
  if (s->Plot) Assign(*plot, *s->Plot); else plot->Clear();
  if (s->AxisPlot) Assign(*axis, *s->AxisPlot); else axis->Clear();
  Plot = std::move(plot);
  AxisPlot = std::move(axis);
}

int32_t IprfRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  int32_t n = RenameArray(OldSymbol, NewSymbol, ParamProfile);
  // ParamAxis is addressed from 1 elsewhere in this file; its member s gives the whole array for
  // the rename.
  n += RenameArray(OldSymbol, NewSymbol, ParamAxis.s);
  if (Plot && Plot->HasSymbolicPoints())
    for (int32_t i = 0; i < Plot->Count(); ++i)
      if (TCustomContinuum* c = Plot->GetItem(i); c && c->HasSymbolicPoints())
        n += RenameContour(OldSymbol, NewSymbol, *c);
  // The axis contour is renamed only while the axis type is atUser. The profile contours above are
  // renamed whatever the profile type is.
  if (AxisType == atUser && AxisPlot && AxisPlot->HasSymbolicPoints())
    n += RenameContour(OldSymbol, NewSymbol, *AxisPlot);
  return n;
}

void IprfRec::Generate(TGraphicElement& e, TMeshRun& run) { GenerateProfiledMesh(e, run, *this); }

}  // namespace qw
