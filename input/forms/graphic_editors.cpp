/*
 * Builds and drives the input forms for graphic objects. TGOForm edits one image and holds a
 * TGrEForm, the list of its elements, which in turn creates a form for the kind of the current
 * element; kinds without a form of their own share TGeKindForm, whose controls come from the table
 * made by KindFields. Data come down through ReplaceData, ReplaceCurrentData and SetCurrentData.
 * An edit runs the other way: a handler writes into the record or element, names the changed
 * control and calls SetDataModification. NewDataInit is raised while a form is filled, and the
 * handlers test it so that shown values are not taken for edits.
 */
#include "input/forms/graphic_editors.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QCursor>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/forms/qw_edit.h"
#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_object.h"
#include "input/forms/form_util.h"
#include "input/forms/graphic_kind_forms.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/position_editor.h"
#include "input/forms/wizard_form.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "model/expression_checks.h"
#include "model/identifiers.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

// Row i goes with resource text 1352 + i in cbStdColors, so a row moved here needs its text moved
// as well. The list handler copies the three parts into both the diffuse and the specular colour.
const TStdColor StdColors[14] = {
    {0.91f, 0.76f, 0.65f}, {0.65f, 0.50f, 0.39f}, {0.52f, 0.37f, 0.26f}, {0.72f, 0.45f, 0.20f},
    {0.55f, 0.47f, 0.14f}, {0.90f, 0.91f, 0.98f}, {0.81f, 0.71f, 0.23f}, {0.85f, 0.85f, 0.10f},
    {0.85f, 0.85f, 0.95f}, {0.82f, 0.57f, 0.46f}, {0.71f, 0.65f, 0.26f}, {1.00f, 0.11f, 0.68f},
    {0.52f, 0.39f, 0.39f}, {0.13f, 0.37f, 0.31f},
};

namespace {

// Indexed by the rows of cbMaterial: 0 means no known material, 1 to 4 are the densities that
// MaterialOfDensity recognises. The two functions and the list texts from 3495 on have to keep the
// same order.
constexpr double kDensities[5] = {0.0, 780.0, 2700.0, 7800.0, 8230.0};

// A set of solid types is a bit mask with one bit per enum value, so membership is tested with &
// and sets are joined with |.
constexpr TSolidTypeSet Bit(TSolidType t) { return static_cast<TSolidTypeSet>(1u << t); }
constexpr TSolidTypeSet kSolidOrHollow = Bit(stSolid) | Bit(stCaved);
constexpr TSolidTypeSet kAll = Bit(stSolid) | Bit(stCaved) | Bit(stWired);

// the kind editors: name text, icon and the kind form's object name
struct TKindRow {
  // Resource id of the kind's name. The last row has 0 because NameElementByType gives that kind a
  // fixed name and the type list stops before it.
  int32_t Text;
  int32_t Icon;
  // Object name of the form. TGeKindForm adds "Panel" to it for the name of its data panel.
  const char* Form;
};
// Indexed directly by the ge kind constants, so the rows must stay in the order of those
// constants. A kind of -1 (none chosen yet) has no row, and callers test for it before they index.
constexpr TKindRow kKindRows[ge::KindCount] = {
    {1292, 82, "PolyForm"},   {1293, 83, "EllForm"},      {1294, 84, "BoxForm"},    {1295, 85, "SprForm"},
    {1296, 86, "EldForm"},    {1297, 87, "CylForm"},      {1298, 71, "ParGEForm"},  {1299, 89, "ProfileForm"},
    {1300, 88, "ZGoParForm"}, {1301, 90, "SpringGEForm"}, {1453, 151, "GeLinkForm"}, {1454, 152, "GEPlateForm"},
    {1302, 48, "GeGoForm"},   {0, 18, "ASCForm"},
};

// Gives null when the record is of another type. The field accessors below use the result without
// a test, which holds because the form obtains its record from Record(), and that returns null
// unless the element's kind is the form's kind.
template <class R>
R* As(TGrInpRec* r) {
  return dynamic_cast<R*>(r);
}

// Describes a field whose value is a string in the record. Type and Kind keep the defaults of the
// struct; callers that need others change them afterwards, as Name does with Type and the
// parametric kind does with Kind.
TGeKindField Expr(const char* name, const char* caption, std::function<std::string*(TGrInpRec*)> text) {
  TGeKindField f;
  f.Name = name;
  f.Caption = caption;
  f.Text = std::move(text);
  return f;
}
// Describes a field that travels as a double, whatever the member's own type is. Integers, check
// boxes and choices can thus share one Get and Set pair, and the form converts at the control.
TGeKindField Num(const char* name, const char* caption, TGeKindField::TFieldType type, double lo, double hi,
                 double step, std::function<double(TGrInpRec*)> get, std::function<void(TGrInpRec*, double)> set) {
  TGeKindField f;
  f.Name = name;
  f.Caption = caption;
  f.Type = type;
  f.Min = lo;
  f.Max = hi;
  f.Step = step;
  f.Get = std::move(get);
  f.Set = std::move(set);
  return f;
}

// Uses the same string access as an expression field, but the changed type makes the form create a
// plain line edit bound with BindFunctionNameEdit instead of an expression edit.
TGeKindField Name(const char* name, const char* caption, std::function<std::string*(TGrInpRec*)> text) {
  TGeKindField f = Expr(name, caption, std::move(text));
  f.Type = TGeKindField::ftName;
  return f;
}
// The value is the index of the chosen item, so the range follows from the list: three items give
// 0 to 2. The size is read before the items are moved into the field.
TGeKindField Choice(const char* name, const char* caption, std::vector<std::string> items,
                    std::function<double(TGrInpRec*)> get, std::function<void(TGrInpRec*, double)> set) {
  TGeKindField f = Num(name, caption, TGeKindField::ftChoice, 0, static_cast<double>(items.size()) - 1, 1,
                       std::move(get), std::move(set));
  f.Items = std::move(items);
  return f;
}

// Yields a pointer to the string inside the record itself, so reading and writing through it need
// no copy back.
#define EXPR(R, name, cap, member) Expr(name, cap, [](TGrInpRec* r) { return &As<R>(r)->member; })
// Rounds to the nearest whole number before the cast to the member's own type: 2.6 is stored as 3,
// where a bare cast would cut it to 2.
#define INT(R, name, cap, lo, hi, step, member)                                               \
  Num(name, cap, TGeKindField::ftInt, lo, hi, step,                                         \
      [](TGrInpRec* r) { return static_cast<double>(As<R>(r)->member); },                   \
      [](TGrInpRec* r, double v) { As<R>(r)->member = static_cast<decltype(As<R>(r)->member)>(std::lround(v)); })
#define DBL(R, name, cap, lo, hi, step, member)                                             \
  Num(name, cap, TGeKindField::ftDouble, lo, hi, step, [](TGrInpRec* r) { return As<R>(r)->member; }, \
      [](TGrInpRec* r, double v) { As<R>(r)->member = v; })

// Returns the fields in display order. TGeKindForm builds one control per entry and pairs them by
// index, so the order here sets both the layout and the pairing. Kinds that have a form class of
// their own in SetGEType need no case and get an empty list.
std::vector<TGeKindField> KindFields(int32_t kind) {
  switch (kind) {
    case ge::ELLIPSE:
      return {EXPR(IEllRec, "edA", "a", a), EXPR(IEllRec, "edB", "b", b),
              DBL(IEllRec, "seF1", "f1", -360, 360, 10, f1), DBL(IEllRec, "seF2", "f2", -360, 360, 10, f2),
              INT(IEllRec, "seN", "n", 0, 100, 5, n),
              Num("cbFill", "fill", TGeKindField::ftBool, 0, 1, 1,
                  [](TGrInpRec* r) { return As<IEllRec>(r)->fill ? 1.0 : 0.0; },
                  [](TGrInpRec* r, double v) { As<IEllRec>(r)->fill = v != 0 ? 1 : 0; })};
    case ge::BAR:
      return {EXPR(IBarRec, "edA", "a", box.s[0]), EXPR(IBarRec, "edB", "b", box.s[1]),
              EXPR(IBarRec, "edC", "c", box.s[2])};
    case ge::SPRING:
      return {EXPR(ISprRec, "edR", "r", r), EXPR(ISprRec, "edH", "h", h), INT(ISprRec, "seN", "n", 1, 100, 1, n),
              INT(ISprRec, "seNP", "np", 5, 30, 5, np)};
    case ge::ELLIPSOID:
      return {EXPR(IEldRec, "edA", "a", abc.s[0]), EXPR(IEldRec, "edB", "b", abc.s[1]),
              EXPR(IEldRec, "edC", "c", abc.s[2]), INT(IEldRec, "seLongitude", "nl", 5, 50, 2, nl),
              INT(IEldRec, "seMeridian", "nm", 5, 50, 1, nm)};
    case ge::CYLINDER:
      return {EXPR(ICylRec, "edA", "r1", r1), EXPR(ICylRec, "edB", "r2", r2), EXPR(ICylRec, "edH", "h", h),
              DBL(ICylRec, "seAngle1", "f1", -360, 360, 10, f1), DBL(ICylRec, "seAngle2", "f2", -360, 360, 10, f2),
              INT(ICylRec, "seNC", "npc", 2, 50, 2, npc), INT(ICylRec, "seNl", "npl", 2, 50, 2, npl),
              Choice("cbClosingStyle", "closing", {"none", "sector", "segment"},
                     [](TGrInpRec* r) { return static_cast<double>(As<ICylRec>(r)->Closing); },
                     [](TGrInpRec* r, double v) {
                       // The item index is cast straight to the enum, so the three captions above
                       // must stand in the order of the values of TCylinderClosingStyle.
                       As<ICylRec>(r)->Closing = static_cast<TCylinderClosingStyle>(std::lround(v));
                     })};
    case ge::PARAMETRICAL: {
      std::vector<TGeKindField> f{EXPR(IParRec, "edX", "x", r.s[0]), EXPR(IParRec, "edY", "y", r.s[1]),
                                  EXPR(IParRec, "edZ", "z", r.s[2]),
                                  DBL(IParRec, "seP1Min", "p1 min", -1e6, 1e6, 0.2, p1min),
                                  DBL(IParRec, "seP1Max", "p1 max", -1e6, 1e6, 0.2, p1max),
                                  INT(IParRec, "seNP1", "p1 points", 0, 500, 5, np1),
                                  DBL(IParRec, "seP2Min", "p2 min", -1e6, 1e6, 0.2, p2min),
                                  DBL(IParRec, "seP2Max", "p2 max", -1e6, 1e6, 0.2, p2max),
                                  INT(IParRec, "seNP2", "p2 points", 0, 500, 5, np2)};
      // The three coordinates are functions of the surface parameters, so their edits are given
      // the parametric expression type. cbStandardGOChange verifies the ready-made surfaces with
      // the same type.
      for (auto& x : f)
        if (x.Type == TGeKindField::ftExpr) x.Kind = etParGoExpression;
      // the closing flags have a group of their own (see the form)
      return f;
    }
    case ge::ZPARAMETRICAL:
      return {Name("edIdentifier", "function", [](TGrInpRec* r) { return &As<IZParRec>(r)->FunctionName; }),
              DBL(IZParRec, "seP1Min", "p1 min", -1e6, 1e6, 0.2, p1min),
              DBL(IZParRec, "seP1Max", "p1 max", -1e6, 1e6, 0.2, p1max),
              INT(IZParRec, "seNP1", "p1 points", 0, 500, 5, np1),
              DBL(IZParRec, "seP2Min", "p2 min", -1e6, 1e6, 0.2, p2min),
              DBL(IZParRec, "seP2Max", "p2 max", -1e6, 1e6, 0.2, p2max),
              INT(IZParRec, "seNP2", "p2 points", 0, 500, 5, np2)};
    case ge::SPRING3D:
      return {EXPR(ISpr3DRec, "edR", "r", r), EXPR(ISpr3DRec, "edH", "h", h), EXPR(ISpr3DRec, "edDRod", "d", d),
              INT(ISpr3DRec, "seN", "n", 1, 100, 1, ncoil), INT(ISpr3DRec, "seNP1", "n1", 5, 30, 5, n1),
              INT(ISpr3DRec, "seNP2", "n2", 5, 30, 5, n2),
              Num("grSpringType", "right", TGeKindField::ftBool, 0, 1, 1,
                  [](TGrInpRec* r) { return As<ISpr3DRec>(r)->right ? 1.0 : 0.0; },
                  [](TGrInpRec* r, double v) { As<ISpr3DRec>(r)->right = v != 0; })};
    case ge::LINK: {
      static const char* names[6] = {"edX1", "edY1", "edZ1", "edX2", "edY2", "edZ2"};
      static const char* caps[6] = {"x1", "y1", "z1", "x2", "y2", "z2"};
      std::vector<TGeKindField> f;
      // The index is captured by value because the accessor is called long after this loop has
      // ended.
      for (size_t i = 0; i < 6; ++i)
        f.push_back(Expr(names[i], caps[i], [i](TGrInpRec* r) { return &As<ILinkRec>(r)->Points[i]; }));
      f.push_back(EXPR(ILinkRec, "edRadius", "r", Radius));
      f.push_back(EXPR(ILinkRec, "edWidth", "w", GeWidth));
      // The check box stands for two of the possible values: on writes 3, off writes 1. Any other
      // stored value, say 2, is shown as off and stays as it is until the user toggles the box.
      f.push_back(Num("chkAdditionalLinkRotation", "plane", TGeKindField::ftBool, 0, 1, 1,
                      [](TGrInpRec* r) { return As<ILinkRec>(r)->LocationPlane == 3 ? 1.0 : 0.0; },
                      [](TGrInpRec* r, double v) { As<ILinkRec>(r)->LocationPlane = v != 0 ? 3 : 1; }));
      return f;
    }
    case ge::PLATE: {
      static const char* names[9] = {"edX1", "edY1", "edZ1", "edX2", "edY2", "edZ2", "edX3", "edY3", "edZ3"};
      static const char* caps[9] = {"x1", "y1", "z1", "x2", "y2", "z2", "x3", "y3", "z3"};
      std::vector<TGeKindField> f;
      // Nine strings in a row, three coordinates to a point: index 4 is "y2", the second
      // coordinate of the second point. Names, captions and Points must keep that order.
      for (size_t i = 0; i < 9; ++i)
        f.push_back(Expr(names[i], caps[i], [i](TGrInpRec* r) { return &As<IPlateRec>(r)->Points[i]; }));
      f.push_back(EXPR(IPlateRec, "edRadius", "r", Radius));
      f.push_back(EXPR(IPlateRec, "edWidth", "w", GeWidth));
      return f;
    }
    default:
      return {};
  }
}

#undef EXPR
#undef INT
#undef DBL

}  // namespace

// Finds the material for a density within a tolerance, so a slightly different value still shows
// its name. The bounds are strict: 2750 gives 2, but 2800 is exactly 100 away and gives 0. The
// accepted ranges (580 to 980, 2600 to 2800, 7700 to 7900, 8130 to 8330) do not overlap, so the
// order of the tests does not matter.
int32_t MaterialOfDensity(double d) {
  if (std::fabs(d - 780.0) < 200.0) return 1;
  if (std::fabs(d - 2700.0) < 100.0) return 2;
  if (std::fabs(d - 7800.0) < 100.0) return 3;
  if (std::fabs(d - 8230.0) < 100.0) return 4;
  return 0;
}

double DensityOfMaterial(int32_t Item) { return Item >= 1 && Item <= 4 ? kDensities[Item] : 0.0; }

// Takes the lowest free number, so gaps left by removed names are filled again: with prefix "GE"
// and the list GE0, GE2 the result is GE1, and an empty list gives GE0. The comparison is case
// sensitive. The search ends because a finite list cannot hold all numbers.
std::string UniqueNameInList(const std::string& Prefix, const std::vector<std::string>& List) {
  for (int n = 0;; ++n) {
    const std::string s = Prefix + std::to_string(n);
    if (std::find(List.begin(), List.end(), s) == List.end()) return s;
  }
}

// ---------------------------------------------------------------- standard surfaces

IParRec StandardSurface(int32_t Index) {
  constexpr double pi2 = 1.5707963267948966, twoPi = 6.283185307179586, tenPi = 31.41592653589793,
                   pi = 3.141592653589793;
  // Shared pieces of the formulas below. Names such as mdeg, rgear or bgear are identifiers of the
  // model, not C++ variables; StandardSurfacePreset holds starting values for them.
  const std::string M = "(abs(cos(p1)*cos(p2))^mdeg+abs(cos(p1)*sin(p2))^mdeg+abs(sin(p1))^mdeg)";
  // The 0.000001 keeps the divisor from becoming zero when rgear is 0. With the preset values
  // (rgear 0.1, hgear 0.02, zgear 15, tgear 0) the first factor is 1 and the radius swings between
  // 0.09 and 0.11 fifteen times per turn.
  const std::string gearR = "(1-p2*wgear/(rgear+0.000001)*tgear)*(rgear+hgear*0.5*cos(zgear*p1))";
  const std::string wheel = "sqrt((bgear*cos(p1))^2+(agear*sin(p1))^2)";
  struct Row {
    std::string x, y, z;
    double p1min, p1max;
    int32_t np1;
    double p2min, p2max;
    int32_t np2;
    bool closed;
  };
  // The order follows the list texts from 3576 on, because cbStandardGO passes its item index
  // straight to this table. A new row also needs StandardSurfaceCount raised and a text added. In
  // the last two rows p2 runs from -0.5 to 0.5 and x is p2*wgear, so the preset wgear of 0.02
  // gives a body from -0.01 to 0.01.
  const Row rows[StandardSurfaceCount] = {
      {"aplane*p1", "bplane*p2", "", -0.5, 0.5, 2, -0.5, 0.5, 2, false},
      {"aellipsoid*cos(p1)*cos(p2)", "bellipsoid*cos(p1)*sin(p2)", "cellipsoid*sin(p1)", -pi2, pi2, 10, 0, twoPi, 20,
       false},
      {"p1*sin(p2)", "p1*cos(p2)", "0", 0.5, 1, 5, 0, twoPi, 20, false},
      {"(rmaxtorus+rmintorus*cos(p1))*cos(p2)", "(rmaxtorus+rmintorus*cos(p1))*sin(p2)", "rmintorus*sin(p1)", 0, twoPi,
       15, 0, twoPi, 25, false},
      {"0.3*(1-0.2*p1)*cos(p2)", "0.5*(1-0.2*p1)*sin(p2)", "p1", 0, 1, 5, 0, twoPi, 20, false},
      {"p1*cos(p2)", "p1*sin(p2)", "0.8*p1*p1", 0, 1, 10, 0, twoPi, 20, false},
      {"(0.2+0.02*cos(p1))*cos(p2)", "(0.2+0.02*cos(p1))*sin(p2)", "0.02*sin(p1)+0.03183*p2", 0, twoPi, 5, 0, tenPi,
       100, false},
      {"(1+0.3*cos(p1))*cos(p2)+1", "(1+0.3*sin(p1))*cos(p2)+1", "sin(p2)", 0, twoPi, 15, 1.7, pi, 15, false},
      {M + "*cos(p1)*cos(p2)", M + "*cos(p1)*sin(p2)", M + "*sin(p1)", -1.57, 1.57, 30, 0, 6.2831, 30, false},
      {M + "^(-1/mdeg)*cos(p1)*cos(p2)", M + "^(-1/mdeg)*cos(p1)*sin(p2)", M + "^(-1/mdeg)*sin(p1)", -1.57, 1.57, 30, 0,
       6.2831, 30, false},
      {"p2*wgear", gearR + "*sin(p1)", gearR + "*cos(p1)", 0, 6.2831, 200, -0.5, 0.5, 2, true},
      {"p2*wgear", "agear*cos(p1)+sqrt(agear^2-bgear^2)+htooth*sin(p1*ntooth)*bgear*cos(p1)/" + wheel,
       "bgear*sin(p1)+htooth*sin(p1*ntooth)*agear*sin(p1)/" + wheel, 0, 6.2831, 200, -0.5, 0.5, 2, true},
  };
  IParRec r;
  // An index outside the table returns the record as default constructed.
  if (Index < 0 || Index >= StandardSurfaceCount) return r;
  const Row& w = rows[Index];
  // The call form r(k) counts from 1, while the field table reaches the same strings as s[0] to
  // s[2].
  r.r(1) = w.x;
  r.r(2) = w.y;
  r.r(3) = w.z;
  r.p1min = w.p1min;
  r.p1max = w.p1max;
  r.np1 = w.np1;
  r.p2min = w.p2min;
  r.p2max = w.p2max;
  r.np2 = w.np2;
  // One table flag drives four record flags. The closed rows are those whose open ends lie at the
  // two limits of p2, which is why the lids are put at constant p2 together with showing both lids
  // and the bottom.
  r.LidsAreP2const = r.ShowLid1 = r.ShowLid2 = r.ShowBottom = w.closed;
  return r;
}

// Looks up the starting value and the text id of the comment for an identifier used by the
// standard surfaces. Value and Comment are left untouched when the name is not in the table, so
// the caller must test the result.
bool StandardSurfacePreset(const std::string& Name, double& Value, int32_t& Comment) {
  static const struct {
    const char* name;
    double value;
    int32_t comment;
  } presets[] = {
      {"aellipsoid", 0.1, 619}, {"bellipsoid", 0.2, 620}, {"cellipsoid", 0.3, 621}, {"aplane", 0.1, 622},
      {"bplane", 0.2, 623},     {"rmintorus", 0.2, 625},  {"rmaxtorus", 0.5, 602},  {"rgear", 0.1, 604},
      {"tgear", 0, 617},        {"ntooth", 30, 615},      {"zgear", 15, 606},       {"wgear", 0.02, 603},
      {"hgear", 0.02, 605},     {"rfm", 0.5, 607},        {"rfp", 0.3, 608},        {"rfa", 1.0, 609},
      {"mdeg", 3.5, 610},       {"agear", 0.25, 613},     {"bgear", 0.2, 614},      {"htooth", 0.015, 616},
  };
  // The table holds lower-case names, so "RGear " with a capital or a stray blank still finds
  // rgear.
  const std::string n = LowerCase(Trim(Name));
  for (const auto& p : presets)
    if (n == p.name) {
      Value = p.value;
      Comment = p.comment;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- kind forms

TGeKindForm::TGeKindForm(TWizardForm* Wizard, TGrEForm* Owner, int32_t Kind)
    : TDataForm(Wizard, Owner), fKind(Kind), Fields(KindFields(Kind)), fGrE(Owner) {
  // The controls below are made from Fields, one per entry and in the same order, so Controls[i]
  // edits Fields[i]. Handlers capture the index and fetch the record anew with Record() at the
  // time of the edit, because the form is reused for other elements of the same kind.
  OwnerForm = Owner;
  setObjectName(kKindRows[Kind].Form);
  PanelData->setObjectName(QStr(std::string(kKindRows[Kind].Form) + "Panel"));
  auto* layout = new QFormLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  if (Kind == ge::PARAMETRICAL) {
    cbStandardGO = new QComboBox(PanelData);
    cbStandardGO->setObjectName("cbStandardGO");
    for (int32_t i = 0; i < StandardSurfaceCount; ++i) cbStandardGO->addItem(ResQ(3576 + i));
    // No surface is shown as chosen, since the record does not say which one it came from. The
    // handler is tied to activated, which Qt emits for a choice by the user and not for this call;
    // choosing the same row again applies the surface again.
    cbStandardGO->setCurrentIndex(-1);
    layout->addRow(cbStandardGO);
    connect(cbStandardGO, &QComboBox::activated, this, [this](int i) { cbStandardGOChange(i); });
  }
  for (size_t i = 0; i < Fields.size(); ++i) {
    const TGeKindField& f = Fields[i];
    QWidget* c = nullptr;
    switch (f.Type) {
      case TGeKindField::ftExpr: {
        auto* e = new TQwEdit(PanelData);
        e->SetExpressionType(f.Kind);
        BindExpressionEdit(e, [this, i](const std::string& text) {
          // Without a matching record the text is dropped. The binding itself belongs to
          // BindExpressionEdit; this function is the place where the text reaches the record.
          if (TGrInpRec* r = Record()) *Fields[i].Text(r) = text;
        });
        c = e;
        break;
      }
      case TGeKindField::ftInt: {
        auto* s = new QSpinBox(PanelData);
        s->setRange(static_cast<int>(f.Min), static_cast<int>(f.Max));
        s->setSingleStep(static_cast<int>(f.Step));
        connect(s, &QSpinBox::valueChanged, this, [this, i](int v) {
          TGrInpRec* r = Record();
          // valueChanged is also emitted when code sets the value, so both the fill flag and the
          // comparison with the stored value are needed to keep a mere display from counting as an
          // edit.
          if (NewDataInit || !r || Fields[i].Get(r) == v) return;
          Fields[i].Set(r, v);
          SetDataModification(true);
          // The point counts of a parametric surface decide whether the closing group is visible.
          // For other kinds the call returns at once.
          ShowClosing();
        });
        c = s;
        break;
      }
      case TGeKindField::ftDouble: {
        auto* s = new QDoubleSpinBox(PanelData);
        s->setRange(f.Min, f.Max);
        s->setSingleStep(f.Step);
        s->setDecimals(4);
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
          TGrInpRec* r = Record();
          if (NewDataInit || !r || Fields[i].Get(r) == v) return;
          Fields[i].Set(r, v);
          if (fKind == ge::CYLINDER) {
            // equal angles would give an empty sector
            auto* c = As<ICylRec>(r);
            // Nudges the second angle off the first: 90 and 90 become 90 and 90.0000000001, which
            // the four decimals of the box do not show. Two zeros are left alone because they
            // stand for the full turn that ApplySolidSet looks for.
            if (c->f1 == c->f2 && c->f1 != 0.0) c->f2 = c->f1 + 1e-10;
          }
          {
            // a sector may change the solid types the kind allows; one change in all
            const forms::TFlagGuard quiet(fGrE->NewDataInit);
            // With the owner's flag raised, SetSolidSet may still correct the element's solid type
            // but does not report it. The single SetDataModification after the block covers both
            // the number and the type.
            ApplySolidSet();
          }
          SetDataModification(true);
        });
        c = s;
        break;
      }
      case TGeKindField::ftName: {
        // a name of an external function, not an expression
        auto* e = new QLineEdit(PanelData);
        BindFunctionNameEdit(e, [this, i](const std::string& name) {
          if (TGrInpRec* r = Record()) *Fields[i].Text(r) = name;
        });
        c = e;
        break;
      }
      case TGeKindField::ftChoice: {
        auto* b = new QComboBox(PanelData);
        for (const std::string& item : f.Items) b->addItem(QStr(item));
        connect(b, &QComboBox::activated, this, [this, i](int item) {
          TGrInpRec* r = Record();
          // activated is emitted even when the user picks the row already shown, so the comparison
          // keeps that from counting as a change.
          if (NewDataInit || !r || item < 0 || Fields[i].Get(r) == item) return;
          Fields[i].Set(r, item);
          SetModifiedControl(Controls[i]);
          {
            // the record shown again; the solid types follow in the same step
            const forms::TFlagGuard quiet(fGrE->NewDataInit);
            // Must run while the owner's flag is raised: showing the record again ends in
            // ApplySolidSet, which could otherwise report a second change.
            ReplaceCurrentData(fData);
          }
          SetDataModification(true);
        });
        c = b;
        break;
      }
      case TGeKindField::ftBool: {
        auto* b = new QCheckBox(QStr(f.Caption), PanelData);
        connect(b, &QCheckBox::toggled, this, [this, i](bool on) {
          TGrInpRec* r = Record();
          // The stored number is turned into a truth value first, so any nonzero value counts as
          // checked when it is compared with the box.
          if (NewDataInit || !r || (Fields[i].Get(r) != 0) == on) return;
          Fields[i].Set(r, on ? 1 : 0);
          SetDataModification(true);
          // Shows the record again because a check box can change the allowed solid types:
          // clearing the fill of an ellipse leaves the wired type as the only one.
          ReplaceCurrentData(fData);
        });
        c = b;
        break;
      }
    }
    c->setObjectName(QStr(f.Name));
    // a typed number counts once it is complete (Enter or leaving the box)
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(c)) spin->setKeyboardTracking(false);
    // Has to happen for each field, whatever its type, or the indexes of Controls and Fields would
    // drift apart.
    Controls.push_back(c);
    // A check box carries its caption itself and takes the whole row; the other controls get a
    // separate label.
    if (f.Type == TGeKindField::ftBool) {
      layout->addRow(c);
    } else {
      auto* label = new QLabel(QStr(f.Caption), PanelData);
      label->setObjectName(QStr("Label" + f.Name));
      label->setBuddy(c);
      layout->addRow(label, c);
    }
  }
  if (Kind == ge::PARAMETRICAL) {
    // the lids at the ends of one parameter's range and the bottom
    gbClosing = new QGroupBox(QStringLiteral("closing"), PanelData);
    gbClosing->setObjectName("gbClosing");
    auto* g = new QVBoxLayout(gbClosing);
    auto* lids = new QGroupBox(gbClosing);
    lids->setObjectName("rgLids");
    auto* lidRow = new QHBoxLayout(lids);
    rgLids = new QButtonGroup(this);
    const char* lidNames[2] = {"rbLidsP1", "rbLidsP2"};
    const char* lidCaptions[2] = {"ends at p1 = const", "ends at p2 = const"};
    for (int k = 0; k < 2; ++k) {
      auto* rb = new QRadioButton(QString::fromLatin1(lidCaptions[k]), lids);
      rb->setObjectName(lidNames[k]);
      // The button ids are the stored flag: 0 for lids at constant p1, 1 for lids at constant p2.
      // ShowClosing and rgLidsClick rely on this.
      rgLids->addButton(rb, k);
      lidRow->addWidget(rb);
    }
    g->addWidget(lids);
    connect(rgLids, &QButtonGroup::idClicked, this, [this](int item) { rgLidsClick(item); });
    cbClosed = new QCheckBox(QStringLiteral("closed"), gbClosing);
    cbClosed->setObjectName("cbClosed");
    g->addWidget(cbClosed);
    connect(cbClosed, &QCheckBox::clicked, this, [this] { cbClosedClick(); });
    // Ties each box to the form member that will point to it and to the record flag it edits, so
    // that one loop can create all three.
    struct TLid {
      QCheckBox** box;
      const char* name;
      const char* caption;
      bool IParRec::*flag;
    };
    const TLid lidBoxes[3] = {{&cbShowLid1, "cbShowLid1", "lid 1", &IParRec::ShowLid1},
                              {&cbShowLid2, "cbShowLid2", "lid 2", &IParRec::ShowLid2},
                              {&cbShowBottom, "cbShowBottom", "bottom", &IParRec::ShowBottom}};
    for (const TLid& l : lidBoxes) {
      auto* b = new QCheckBox(QString::fromLatin1(l.caption), gbClosing);
      b->setObjectName(l.name);
      *l.box = b;
      g->addWidget(b);
      // The box and the flag are captured by value, since the table of lids is local to this
      // constructor. The signal is clicked rather than toggled, so checks set from code do not
      // reach the handler.
      connect(b, &QCheckBox::clicked, this, [this, b, flag = l.flag] {
        auto* r = As<IParRec>(Record());
        if (NewDataInit || !r || r->*flag == b->isChecked()) return;
        r->*flag = b->isChecked();
        SetModifiedControl(b);
        SetDataModification(true);
        ReplaceCurrentData(fData);
      });
    }
    layout->addRow(gbClosing);
  }
}

void TGeKindForm::ShowClosing() {
  // Safe to call for any kind of form: anything but a parametric surface with a record and a built
  // closing group leaves here.
  auto* r = fKind == ge::PARAMETRICAL ? As<IParRec>(Record()) : nullptr;
  if (!r || !gbClosing) return;
  // The former value is put back at the end instead of false, because this also runs in the middle
  // of SetCurrentData, where a fill may still be going on.
  const bool old = NewDataInit;
  NewDataInit = true;
  rgLids->button(r->LidsAreP2const ? 1 : 0)->setChecked(true);
  cbShowLid1->setChecked(r->ShowLid1);
  cbShowLid2->setChecked(r->ShowLid2);
  cbShowBottom->setChecked(r->ShowBottom);
  // "Closed" is not stored. It is derived from the two lids and the bottom, and is checked when
  // all three are shown.
  cbClosed->setChecked(r->ShowLid1 && r->ShowLid2 && r->ShowBottom);
  NewDataInit = old;
  // lids need a surface of at least two rows and two columns
  gbClosing->setVisible(r->np1 >= 2 && r->np2 > 1);
}

void TGeKindForm::rgLidsClick(int Item) {
  auto* r = As<IParRec>(Record());
  // A click on the button already chosen changes nothing and is not reported.
  if (NewDataInit || !r || r->LidsAreP2const == (Item == 1)) return;
  r->LidsAreP2const = Item == 1;
  SetModifiedControl(rgLids->button(Item));
  SetDataModification(true);
}

void TGeKindForm::cbClosedClick() {
  auto* r = As<IParRec>(Record());
  if (NewDataInit || !r) return;
  // The box already has its new state here, while the record still has the old one. Turning it on
  // with one lid shown sets all three flags; turning it off from the fully closed state clears all
  // three.
  const bool on = cbClosed->isChecked();
  const bool all = r->ShowLid1 && r->ShowLid2 && r->ShowBottom;
  if (on) {
    if (all) return;
    r->ShowLid1 = r->ShowLid2 = r->ShowBottom = true;
  } else {
    // clearing opens a closed surface; a partly closed one keeps its flags
    if (!all) {
      // The record stays as it is, so the form is filled again to bring the box back in line with
      // it.
      ReplaceCurrentData(fData);
      return;
    }
    r->ShowLid1 = r->ShowLid2 = r->ShowBottom = false;
  }
  SetModifiedControl(cbClosed);
  {
    // Closing or opening the surface changes the allowed solid types: an element of type stSolid
    // becomes stCaved once the surface is open. The guard keeps that follow-up from being reported
    // apart from the click.
    const forms::TFlagGuard quiet(fGrE->NewDataInit);
    ReplaceCurrentData(fData);
  }
  SetDataModification(true);
}

void TGeKindForm::cbStandardGOChange(int Index) {
  auto* r = As<IParRec>(Record());
  if (NewDataInit || !r || Index < 0 || Index >= StandardSurfaceCount) return;
  const IParRec standard = StandardSurface(Index);
  // Copied field by field, so whatever else the record holds is kept.
  r->r = standard.r;
  r->p1min = standard.p1min;
  r->p1max = standard.p1max;
  r->np1 = standard.np1;
  r->p2min = standard.p2min;
  r->p2max = standard.p2max;
  r->np2 = standard.np2;
  r->LidsAreP2const = standard.LidsAreP2const;
  r->ShowLid1 = standard.ShowLid1;
  r->ShowLid2 = standard.ShowLid2;
  r->ShowBottom = standard.ShowBottom;
  // names the surface uses that the model lacks become new identifiers
  TQWCustomObject* model = fDataOwner;
  // The checks are run for their side effect on the model's list of new identifiers; neither the
  // result nor the position is used.
  for (int32_t k = 1; k <= 3; ++k) {
    int32_t position = 0;
    VerifyExpression(r->r(k), etParGoExpression, model, false, position);
  }
  InputError = false;
  if (model && model->IdentifierList && model->IdentifierList->NewIdentifiers.Count() > 0) {
    TOOList<TIdentifier>& fresh = model->IdentifierList->NewIdentifiers;
    std::string names;
    // Joins the names with commas for the message, for example "rmaxtorus, rmintorus" for a torus
    // in a model that has neither.
    for (int32_t i = 0; i < fresh.Count(); ++i) names += (i ? ", " : "") + fresh.Items(i)->Name;
    AppMessageDlg(FormatOneString(GetResText(624), names), mtInformation, mbOK);
    for (int32_t i = 0; i < fresh.Count(); ++i) {
      TIdentifier* id = fresh.Items(i);
      double value = 0;
      int32_t comment = 0;
      // A name without a preset stays as the check left it. For a torus, rmaxtorus gets 0.5 with
      // comment text 602 and rmintorus gets 0.2 with text 625.
      if (!StandardSurfacePreset(id->Name, value, comment)) continue;
      // Expression and value are set together so that the text and the number of the identifier
      // agree from the start.
      id->SetExpression(FloatToStrShort(value));
      id->SetValue(value);
      id->comment = GetResText(comment);
    }
    // Comes after the loop so that the identifiers are handed over with their starting values and
    // comments already in place.
    if (fWizardForm) fWizardForm->AddNewIdentifiers(true);
  }
  SetModifiedControl(cbStandardGO);
  ReplaceCurrentData(fData);
  SetDataModification(true);
}

// Returns the input record of the current element, or null when there is no element or its kind is
// not the kind this form was built for. The pointer belongs to the element, so it is used within
// one handler and not kept.
TGrInpRec* TGeKindForm::Record() const {
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (!e || e->GetGrElementType() != fKind) return nullptr;
  return e->inpelem.get();
}

// Fills the controls from the record. The casts depend on the constructor having made exactly this
// control class for each field type, so a change in one switch needs the same change in the other.
// The solid types come last, when the record is known to exist.
void TGeKindForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TGrInpRec* r = Record();
  if (!r) return;
  for (size_t i = 0; i < Fields.size(); ++i) {
    const TGeKindField& f = Fields[i];
    switch (f.Type) {
      case TGeKindField::ftExpr: static_cast<TQwEdit*>(Controls[i])->setText(QStr(*f.Text(r))); break;
      case TGeKindField::ftInt: static_cast<QSpinBox*>(Controls[i])->setValue(static_cast<int>(f.Get(r))); break;
      case TGeKindField::ftDouble: static_cast<QDoubleSpinBox*>(Controls[i])->setValue(f.Get(r)); break;
      case TGeKindField::ftBool: static_cast<QCheckBox*>(Controls[i])->setChecked(f.Get(r) != 0); break;
      case TGeKindField::ftName: {
        auto* e = static_cast<QLineEdit*>(Controls[i]);
        e->setText(QStr(*f.Text(r)));
        // The remembered old text has to follow the record too, or it would still hold the name
        // from the element shown before.
        e->setProperty("qwOldText", e->text());
        break;
      }
      case TGeKindField::ftChoice:
        static_cast<QComboBox*>(Controls[i])->setCurrentIndex(static_cast<int>(f.Get(r)));
        break;
    }
  }
  ShowClosing();
  ApplySolidSet();
}

// Tells the owner which solid types suit the record's present values. The callers have made sure
// that there is a record. It has to run after any change of a value tested here: the fill of an
// ellipse, the lids of a surface, the angles or closing of a cylinder.
void TGeKindForm::ApplySolidSet() {
  TGrInpRec* r = Record();
  switch (fKind) {
    // A filled ellipse is a thin plate and an unfilled one a line, so in both cases a single type
    // remains and SetSolidSet can move the element to it.
    case ge::ELLIPSE: fGrE->SetSolidSet(As<IEllRec>(r)->fill ? Bit(stCaved) : Bit(stWired)); break;
    case ge::BAR:
    case ge::ELLIPSOID: fGrE->SetSolidSet(kSolidOrHollow); break;
    case ge::SPRING: fGrE->SetSolidSet(Bit(stWired)); break;
    case ge::PARAMETRICAL: {
      // only a closed surface holds a volume
      auto* p = As<IParRec>(r);
      fGrE->SetSolidSet(p->ShowLid1 && p->ShowLid2 && p->ShowBottom ? kSolidOrHollow : Bit(stCaved));
      break;
    }
    case ge::CYLINDER: {
      auto* c = As<ICylRec>(r);
      // Both angles at zero mean the whole turn. Such a cylinder may be solid without a closing;
      // one from 0 to 90 with closing "none" may only be stCaved, and with "sector" it may be
      // solid again.
      const bool full = c->f1 == 0.0 && c->f2 == 0.0;
      fGrE->SetSolidSet(c->Closing != ccsNone || full ? kSolidOrHollow : Bit(stCaved));
      break;
    }
    default: fGrE->SetSolidSet(kAll); break;
  }
}

// ---------------------------------------------------------- element list

TGrEForm::TGrEForm(TWizardForm* Wizard, TDataForm* Owner) : TDataListForm(Wizard, Owner) {
  OwnerForm = Owner;
  setObjectName("GrEForm");
  PanelData->setObjectName("GrEFormPanel");
  StdName = "GE";
  // The list form uses this factory to make a new element for the given model.
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> {
    return std::make_unique<TGraphicElement>(m);
  };
  // Elements are named after their kind by NameElementByType, so there is no name for the user to
  // edit.
  edName->setVisible(false);
  lbName->setVisible(false);
  CanNameVisible = false;

  auto* outer = new QVBoxLayout(PanelForData);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* typeRow = new QHBoxLayout;
  lbElementType = new QLabel(ResQ(3480), PanelForData);
  lbElementType->setObjectName("lbElementType");
  cbGETypeEx = new QComboBox(PanelForData);
  cbGETypeEx->setObjectName("cbGETypeEx");
  // Stops at ge::GO, so the ASC kind cannot be chosen by hand. The list index equals the kind
  // number, which cbGETypeChange depends on.
  for (int32_t k = 0; k <= ge::GO; ++k) cbGETypeEx->addItem(ResQ(kKindRows[k].Text));
  cbGETypeEx->setPlaceholderText(ResQ(723));
  typeRow->addWidget(lbElementType);
  typeRow->addWidget(cbGETypeEx, 1);
  outer->addLayout(typeRow);
  connect(cbGETypeEx, &QComboBox::activated, this, [this](int) { cbGETypeChange(); });

  PanelForStretchKey = new QWidget(PanelForData);
  PanelForStretchKey->setObjectName("PanelForStretchKey");
  auto* sk = new QHBoxLayout(PanelForStretchKey);
  chkNotStretch = new QCheckBox(ResQ(3481), PanelForStretchKey);
  chkNotStretch->setObjectName("chkNotStretch");
  chkTop = new QCheckBox(ResQ(3482), PanelForStretchKey);
  chkTop->setObjectName("chkTop");
  sk->addWidget(chkNotStretch);
  sk->addWidget(chkTop);
  outer->addWidget(PanelForStretchKey);
  PanelForStretchKey->setVisible(false);

  pcGE = new QTabWidget(PanelForData);
  pcGE->setObjectName("pcGE");
  outer->addWidget(pcGE, 1);
  tsParameters = new QWidget;
  tsParameters->setObjectName("tsParameters");
  // The page owns this layout. SetGEType later puts the panel of the kind form into it.
  new QVBoxLayout(tsParameters);
  pcGE->addTab(tsParameters, ResQ(3483));

  // colours and drawing
  tsColors = new QWidget;
  tsColors->setObjectName("tsColors");
  auto* col = new QFormLayout(tsColors);
  cbStdColors = new QComboBox(tsColors);
  cbStdColors->setObjectName("cbStdColors");
  for (int i = 0; i < 14; ++i) cbStdColors->addItem(ResQ(1352 + i));
  col->addRow(ResQ(3484), cbStdColors);
  ScrollBarShininess = new QSpinBox(tsColors);
  ScrollBarShininess->setObjectName("ScrollBarShininess");
  ScrollBarShininess->setRange(0, 255);
  col->addRow(ResQ(3485), ScrollBarShininess);
  auto* sides = new QWidget(tsColors);
  auto* sidesRow = new QHBoxLayout(sides);
  rgVisibleSide = new QButtonGroup(this);
  const char* sideNames[3] = {"rbBothSides", "rbFrontSide", "rbBackSide"};
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(ResQ(3486 + i), sides);
    rb->setObjectName(sideNames[i]);
    rgVisibleSide->addButton(rb, i);
    sidesRow->addWidget(rb);
  }
  col->addRow(sides);
  chkWired = new QCheckBox(ResQ(3489), tsColors);
  chkWired->setObjectName("chkWired");
  seLineWidth = new QSpinBox(tsColors);
  seLineWidth->setObjectName("seLineWidth");
  seLineWidth->setRange(0, 20);
  seLineWidth->setValue(1);
  col->addRow(chkWired, seLineWidth);
  chkHide = new QCheckBox(ResQ(3490), tsColors);
  chkHide->setObjectName("chkHide");
  col->addRow(chkHide);
  auto* panels = new QWidget(tsColors);
  auto* panelRow = new QHBoxLayout(panels);
  panelRow->setContentsMargins(0, 0, 0, 0);
  const char* panelNames[4] = {"PanelDiffuse", "PanelSpecular", "PanelEmissive", "PanelAmbient"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QToolButton(panels);
    b->setObjectName(panelNames[i]);
    b->setText(ResQ(3566 + i));
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    ColorPanels[static_cast<size_t>(i)] = b;
    panelRow->addWidget(b);
    // The tags run from 1: diffuse, specular, emissive, ambient. MaterialColor uses the same
    // numbers, and 5 is kept for the shininess, which is no colour.
    connect(b, &QToolButton::clicked, this, [this, i] { PanelColorClick(i + 1); });
    connect(b, &QToolButton::customContextMenuRequested, this, [this, i] {
      // With fewer than two elements there is nothing to pass the value on to, so no menu appears.
      if (FDataList.Count() < 2) return;
      AssignTag = i + 1;
      puAssignToAll->popup(QCursor::pos());
    });
  }
  col->addRow(panels);
  ScrollBarShininess->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ScrollBarShininess, &QSpinBox::customContextMenuRequested, this, [this] {
    if (FDataList.Count() < 2) return;
    AssignTag = 5;
    puAssignToAll->popup(QCursor::pos());
  });
  btnAssignColorToAll = new QToolButton(tsColors);
  btnAssignColorToAll->setObjectName("btnAssignColorToAll");
  btnAssignColorToAll->setText(ResQ(3571));
  col->addRow(btnAssignColorToAll);
  connect(btnAssignColorToAll, &QToolButton::clicked, this, [this] { btnAssignColorToAllClick(); });
  ColorDialogCAC = new QColorDialog(this);
  ColorDialogCAC->setObjectName("ColorDialogCAC");
  ColorDialogCAC->setOption(QColorDialog::DontUseNativeDialog);
  puAssignToAll = new QMenu(this);
  puAssignToAll->setObjectName("puAssignToAll");
  QAction* assign = puAssignToAll->addAction(ResQ(3570));
  assign->setObjectName("miAssignToAll");
  connect(assign, &QAction::triggered, this, [this] { miAssignToAllClick(); });
  pcGE->addTab(tsColors, ResQ(3491));

  // the element's position in the image
  tsPosition = new QWidget;
  tsPosition->setObjectName("tsPosition");
  auto* posLayout = new QVBoxLayout(tsPosition);
  PositionForm = new TPositionForm(Wizard, this);
  PositionForm->btnFromImage->hide();
  posLayout->addWidget(PositionForm->PanelData);
  btnApplyToAllASC = new QToolButton(tsPosition);
  btnApplyToAllASC->setObjectName("btnApplyToAllASC");
  btnApplyToAllASC->setText(ResQ(3588));
  btnApplyToAllASC->setVisible(false);
  posLayout->addWidget(btnApplyToAllASC);
  connect(btnApplyToAllASC, &QToolButton::clicked, this, [this] { btnApplyToAllASCClick(); });
  posLayout->addStretch(1);
  // Called when the position form reports a change. The position lies in an object of the element,
  // so the element is marked here before the change is passed on.
  PositionForm->FONRefresh = [this] {
    if (TGraphicElement* e = Element()) {
      e->SetModified(true);
      SetModifiedControl(GetEditedControl());
      SetDataModification(true);
    }
  };
  pcGE->addTab(tsPosition, ResQ(3565));

  // material and mass model
  tsMaterial = new QWidget;
  tsMaterial->setObjectName("tsMaterial");
  auto* mat = new QFormLayout(tsMaterial);
  rbSolid = new QRadioButton(ResQ(3492), tsMaterial);
  rbSolid->setObjectName("rbSolid");
  rbFlat = new QRadioButton(ResQ(3493), tsMaterial);
  rbFlat->setObjectName("rbFlat");
  rbWired = new QRadioButton(ResQ(3494), tsMaterial);
  rbWired->setObjectName("rbWired");
  ceWidth = new QDoubleSpinBox(tsMaterial);
  ceWidth->setObjectName("ceWidth");
  ceWidth->setRange(0, 1e6);
  ceSection = new QDoubleSpinBox(tsMaterial);
  ceSection->setObjectName("ceSection");
  ceSection->setRange(0, 1e6);
  mat->addRow(rbSolid);
  mat->addRow(rbFlat, ceWidth);
  mat->addRow(rbWired, ceSection);
  cbMaterial = new QComboBox(tsMaterial);
  cbMaterial->setObjectName("cbMaterial");
  for (int i = 0; i < 5; ++i) cbMaterial->addItem(ResQ(3495 + i));
  mat->addRow(ResQ(3500), cbMaterial);
  ceDensity = new QDoubleSpinBox(tsMaterial);
  ceDensity->setObjectName("ceDensity");
  ceDensity->setRange(0, 1e6);
  ceDensity->setDecimals(1);
  mat->addRow(ResQ(3501), ceDensity);
  pcGE->addTab(tsMaterial, ResQ(3502));

  // the outward normals of an image used as a Z-surface
  tsExternalNormal = new QWidget;
  tsExternalNormal->setObjectName("tsExternalNormal");
  auto* en = new QVBoxLayout(tsExternalNormal);
  cbInvertedNormal = new QCheckBox(ResQ(3573), tsExternalNormal);
  cbInvertedNormal->setObjectName("cbInvertedNormal");
  btnExtNormalUpdate = new QToolButton(tsExternalNormal);
  btnExtNormalUpdate->setObjectName("btnExtNormalUpdate");
  btnExtNormalUpdate->setText(ResQ(3574));
  en->addWidget(cbInvertedNormal);
  en->addWidget(btnExtNormalUpdate);
  en->addStretch(1);
  pcGE->addTab(tsExternalNormal, ResQ(3572));
  // The page is hidden until SetCurrentData finds that the image is used as a Z-surface.
  pcGE->setTabVisible(pcGE->indexOf(tsExternalNormal), false);
  connect(cbInvertedNormal, &QCheckBox::clicked, this, [this](bool on) {
    TGraphicElement* e = Element();
    if (NewDataInit || !e) return;
    if (e->datelem) {
      e->NegNormal = on;
      SetProjectModified(true);
    }
    if (fWizardForm) fWizardForm->RepaintAnimation();
  });
  connect(btnExtNormalUpdate, &QToolButton::clicked, this, [this] {
    if (fGrObject) fGrObject->InitNRZSData();
  });
  // the normals are drawn while their page is shown
  connect(pcGE, &QTabWidget::currentChanged, this, [this](int) {
    const bool show = pcGE->currentWidget() == tsExternalNormal;
    // Moving between two other pages leaves the flag as it is and costs no repaint.
    if (ShowExternalNormals == show) return;
    ShowExternalNormals = show;
    if (fWizardForm) fWizardForm->RepaintAnimation();
  });

  // the handlers write into the element, each one change
  auto writeBool = [this](QCheckBox* box, std::function<bool&(TGraphicElement*)> field) {
    connect(box, &QCheckBox::toggled, this, [this, box, field](bool on) {
      Write([&](TGraphicElement* e) {
        if (field(e) == on) return false;
        field(e) = on;
        return true;
      }, box);
    });
  };
  writeBool(chkHide, [](TGraphicElement* e) -> bool& { return e->Hide; });
  writeBool(chkTop, [](TGraphicElement* e) -> bool& { return e->OnTop; });
  connect(chkNotStretch, &QCheckBox::toggled, this, [this](bool on) {
    Write([&](TGraphicElement* e) {
      if (e->CannotStretch == on) return false;
      e->CannotStretch = on;
      return true;
    }, chkNotStretch);
    // Stands outside Write, so the second box follows the first even while the form is being
    // filled.
    chkTop->setVisible(on);
  });
  connect(chkWired, &QCheckBox::toggled, this, [this](bool on) {
    Write([&](TGraphicElement* e) {
      if (e->fWired == on) return false;
      e->fWired = on;
      // Turning the wire drawing off also clears hWired, except for a spring, which keeps it.
      if (!on && e->GetGrElementType() != ge::SPRING) e->hWired = false;
      return true;
    }, chkWired);
  });
  connect(seLineWidth, &QSpinBox::valueChanged, this, [this](int v) {
    if (NewDataInit) return;
    if (v < 1) {
      // a width below one is drawn as one
      seLineWidth->setValue(1);
      return;
    }
    Write([&](TGraphicElement* e) {
      if (e->LineWidth == v) return false;
      e->LineWidth = v;
      return true;
    }, seLineWidth);
  });
  connect(rgVisibleSide, &QButtonGroup::idClicked, this, [this](int id) {
    Write([&](TGraphicElement* e) {
      if (e->fGLVisibleSide == static_cast<TGLVisibleSide>(id)) return false;
      // The button ids 0 to 2 are cast to the enum, so the order of the radio buttons must match
      // the values of TGLVisibleSide.
      e->fGLVisibleSide = static_cast<TGLVisibleSide>(id);
      return true;
    }, rgVisibleSide->button(id));
  });
  connect(cbStdColors, &QComboBox::activated, this, [this](int i) {
    if (i < 0 || i >= 14) return;
    Write([&](TGraphicElement* e) {
      SetGLColor(e->Material.Diffuse, StdColors[i].r, StdColors[i].g, StdColors[i].b, 1.0f);
      e->Material.Specular = e->Material.Diffuse;
      // There is no comparison with the old colour, so choosing a row counts as a change even if
      // the material already had that colour.
      return true;
    }, cbStdColors);
  });
  connect(ScrollBarShininess, &QSpinBox::valueChanged, this, [this](int v) {
    Write([&](TGraphicElement* e) {
      if (e->Material.Shininess == v) return false;
      e->Material.Shininess = v;
      return true;
    }, ScrollBarShininess);
  });
  auto solid = [this](QRadioButton* rb, TSolidType t) {
    connect(rb, &QRadioButton::toggled, this, [this, rb, t](bool on) {
      // A change of choice toggles two buttons, one off and one on; the one going off is ignored
      // so that there is one write.
      if (!on) return;
      Write([&](TGraphicElement* e) {
        if (e->SolidType == t) return false;
        e->SolidType = t;
        return true;
      }, rb);
      // Showing the element again enables the width or the section box that belongs to the new
      // type. The test keeps SetCurrentData, which checks a button itself, from calling back into
      // itself.
      if (!NewDataInit) ReplaceCurrentData(fData);
    });
  };
  solid(rbSolid, stSolid);
  solid(rbFlat, stCaved);
  solid(rbWired, stWired);
  auto number = [this](QDoubleSpinBox* s, std::function<double&(TGraphicElement*)> field) {
    connect(s, &QDoubleSpinBox::valueChanged, this, [this, s, field](double v) {
      Write([&](TGraphicElement* e) {
        if (field(e) == v) return false;
        field(e) = v;
        return true;
      }, s);
    });
  };
  number(ceWidth, [](TGraphicElement* e) -> double& { return e->SurfaceWidth; });
  number(ceSection, [](TGraphicElement* e) -> double& { return e->WireSection; });
  number(ceDensity, [](TGraphicElement* e) -> double& { return e->Density; });
  // A second handler on the same box, which Qt runs after the writing one because it was connected
  // later. It brings the material list in line with the typed density.
  connect(ceDensity, &QDoubleSpinBox::valueChanged, this, [this](double) {
    if (!NewDataInit) SetCurrentDensityText();
  });
  connect(cbMaterial, &QComboBox::activated, this, [this](int i) {
    // Choosing row 2 sets the box to 2700; the box's handlers then store that density and select
    // row 2 again. Row 0 leaves the density alone.
    if (i >= 1 && i <= 4) ceDensity->setValue(DensityOfMaterial(i));  // writes the density
  });
  for (QAbstractSpinBox* spin : PanelData->findChildren<QAbstractSpinBox*>()) spin->setKeyboardTracking(false);
  pcGE->setVisible(false);
  cbGETypeEx->setVisible(false);
  // an element picked in the single view shows in this list
  if (TInpAnimationWindow* w = Wizard ? Wizard->InputWindow() : nullptr) {
    fView = w;
    // The window may already show a single element, in which case no mode change will come and the
    // handler is installed at once.
    if (!w->fDrawFull) DrawModeChanged();
    // The window can outlive this form, so the callback holds a guarded pointer that becomes null
    // when the form is deleted.
    QPointer<TGrEForm> self(this);
    w->fonDrawModeChanged = [self] {
      if (self) self->DrawModeChanged();
    };
    // Lets the destructor see whether the callback in the window is still its own. If another form
    // has installed one since, that one must stay.
    w->fDrawModeChangedOwner = this;
  }
}

TGrEForm::~TGrEForm() {
  // Set first, so that a change reported while the child form is being taken down no longer
  // touches the element.
  fDestroying = true;
  ShowExternalNormals = false;
  // the model's picks go back to the wizard by themselves (the handler asks for this form);
  // the view's mode changes go to no one
  if (fView && fView->fDrawModeChangedOwner == this) {
    fView->fonDrawModeChanged = nullptr;
    fView->fDrawModeChangedOwner = nullptr;
  }
  if (CurrentForm) {
    // The child is told before it is deleted, the same order as in SetGEType.
    CurrentForm->SetDestroying(true);
    delete CurrentForm;
    CurrentForm = nullptr;
  }
}

void TGrEForm::ShowActiveElement(TBasicElement* E) {
  // An element picked in the view is selected here if it is in this list and not yet current.
  // Anything else, including an element of another image, is passed on to the wizard. The
  // selection runs with the fill flag raised, so it is not taken for an edit.
  const int32_t i = E && FDataList ? FDataList.IndexOf(E) : -1;
  if (i >= 0 && E != fData) {
    const forms::TFlagGuard filling(NewDataInit);
    SetActiveData(i);
    return;
  }
  if (fWizardForm) fWizardForm->ShowActiveElement(E);
}

void TGrEForm::DrawModeChanged() {
  TInpAnimationWindow* view = fView;
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  // The handler is installed just for the view of a single element; with the full drawing the
  // model's present handler is left as it is.
  if (!view || view->fDrawFull || !m) return;
  QPointer<TGrEForm> self(this);
  QPointer<TWizardForm> wizard(fWizardForm);
  // Both targets are guarded: when this form is gone the pick goes to the wizard, and when both
  // are gone it is dropped.
  m->fonShowActiveElement = [self, wizard](TBasicElement* e) {
    if (self)
      self->ShowActiveElement(e);
    else if (wizard)
      wizard->ShowActiveElement(e);
  };
}

// Common path for the element's own controls. Change writes the value and returns false if the
// element already had it; in that case nothing is marked. On a real change the control is named
// before SetDataModification runs.
void TGrEForm::Write(const std::function<bool(TGraphicElement*)>& Change, QWidget* Control) {
  TGraphicElement* e = Element();
  if (NewDataInit || !e) return;
  if (!Change(e)) return;
  SetModifiedControl(Control);
  e->SetModified(true);
  SetDataModification(true);
}

void TGrEForm::SetDataModification(bool Value) {
  // With a kind of -1 the element has no shape to compute. The base method is called in all cases,
  // so the report goes on even when the element is not touched.
  if (Value && !NewDataInit && !fDestroying && fGEType != -1)
    if (TGraphicElement* e = Element()) {
      e->SetModified(true);
      e->GetDataGraphElem(true);
      // The shape of an element may be part of a surface built from the whole image, so that is
      // marked as out of date as well.
      if (fGrObject) fGrObject->fNeedRecalcZSurfaces = true;
    }
  TDataListForm::SetDataModification(Value);
}

void TGrEForm::InitData(TBasicElement* E) {
  TDataListForm::InitData(E);
  if (auto* e = dynamic_cast<TGraphicElement*>(E)) {
    // A new element must know its image before it is used, and it gets a name at once because its
    // tab shows one.
    e->FGrObjectOwner = fGrObject;
    NameElementByType(e);
  }
}

void TGrEForm::AfterAdd() {
  cbGETypeEx->setVisible(true);
  edName->setVisible(false);
}

int32_t TGrEForm::GetChildType(int32_t i) {
  auto* e = dynamic_cast<TGraphicElement*>(FDataList.Item(i));
  // The kind is tested before the table is read, since a new element with kind -1 would index in
  // front of the first row.
  if (!e || e->GetGrElementType() < 0) return 0;
  return kKindRows[e->GetGrElementType()].Icon;
}

void TGrEForm::ReplaceData(const TEditList& L) {
  TDataListForm::ReplaceData(L);
  RefreshTabCaptions();
}

// Without a kind form there is no pending input to check, so the answer is true.
bool TGrEForm::GetCurrentData() { return CurrentForm ? CurrentForm->GetCurrentData() : true; }

void TGrEForm::NameElementByType(TGraphicElement* E) {
  if (!E) return;
  const int32_t k = E->GetGrElementType();
  std::string name;
  // This kind has text id 0 in the table and so needs its own branch. An element without a kind
  // gets text 722 instead.
  if (k == ge::ASC)
    name = "ASC";
  else if (k >= 0)
    name = GetResText(kKindRows[k].Text);
  else
    name = GetResText(722);
  E->SetName(name);
}

void TGrEForm::RefreshTabCaptions() {
  if (!FDataList) return;
  for (int32_t i = 0; i < FDataList.Count(); ++i)
    NameElementByType(dynamic_cast<TGraphicElement*>(FDataList.Item(i)));
  // While the tabs and the list differ in number, an index would point to the wrong tab. The names
  // have been renewed by then, and the captions are left for a later call.
  if (tcDataList->count() != FDataList.Count()) return;
  for (int32_t i = 0; i < FDataList.Count(); ++i)
    tcDataList->setTabText(i, QStr(FDataList.Item(i)->GetName()));
}

// Sets which solid types the element may have, and moves the element to an allowed one if needed.
// The order is solid, caved, wired: a wired element whose set becomes solid or caved turns solid,
// and a solid one with only wired left turns wired.
void TGrEForm::SetSolidSet(TSolidTypeSet S) {
  if (S == FSolidSet) return;
  FSolidSet = S;
  rbSolid->setEnabled(S & Bit(stSolid));
  rbFlat->setEnabled(S & Bit(stCaved));
  rbWired->setEnabled(S & Bit(stWired));
  TGraphicElement* e = Element();
  if (!e || (S & Bit(e->SolidType))) return;
  for (TSolidType t : {stSolid, stCaved, stWired})
    if (S & Bit(t)) {
      e->SolidType = t;
      break;
    }
  // Quiet during a fill and inside a TFlagGuard of the kind form, where the caller reports the
  // change itself.
  if (!NewDataInit) SetDataModification(true);
}

void TGrEForm::SetGeForBilink(bool B) {
  fGeForBilink = B;
  PanelForStretchKey->setVisible(B);
}

void TGrEForm::SetCurrentDensityText() {
  const bool old = NewDataInit;
  NewDataInit = true;
  // Setting the row from code does not emit activated, so a density of 2750 shows the material of
  // row 2 without being changed to 2700.
  cbMaterial->setCurrentIndex(MaterialOfDensity(ceDensity->value()));
  NewDataInit = old;
}

void TGrEForm::SetGEType(int32_t K) {
  TGraphicElement* e = Element();
  // Kept because fGEType is overwritten below, and the later test has to know whether the kind
  // form still fits.
  const int32_t previous = fGEType;
  if (K != fGEType) {
    if (fGEType >= 0 && CurrentForm) {
      // The old form goes before the element changes its kind, as its fields belong to a record of
      // the former kind.
      CurrentForm->SetDestroying(true);
      delete CurrentForm;
      CurrentForm = nullptr;
    }
    fGEType = K;
  }
  {
    const bool old = NewDataInit;
    NewDataInit = true;
    // A kind beyond the list, such as ASC, shows as no choice.
    cbGETypeEx->setCurrentIndex(K >= 0 && K <= ge::GO ? K : -1);
    NewDataInit = old;
  }
  pcGE->setVisible(K >= 0);
  PanelForData->setVisible(true);
  if (e) {
    e->SetGrElementType(K);
    if (K >= 0) {
      // The form is reused when the next element is of the same kind, so stepping through several
      // boxes only fills the same controls anew.
      if (K != previous || !CurrentForm) {
        if (CurrentForm) {
          CurrentForm->SetDestroying(true);
          delete CurrentForm;
          CurrentForm = nullptr;
        }
        TDataForm* f = nullptr;
        switch (K) {
          case ge::POLYGON: f = new TPolyForm(fWizardForm, this); break;
          case ge::PROFILED: f = new TProfileForm(fWizardForm, this); break;
          case ge::GO: f = new TGeGoForm(fWizardForm, this); break;
          case ge::ASC: f = new TASCForm(fWizardForm, this); break;
          default: f = new TGeKindForm(fWizardForm, this, K); break;
        }
        tsParameters->layout()->addWidget(f->PanelData);
        CurrentForm = f;
      }
      CurrentForm->ReplaceCurrentData(e);
      NameElementByType(e);
      const int32_t i = GetDataIndex();
      if (i >= 0 && i < tcDataList->count()) tcDataList->setTabText(i, QStr(e->GetName()));
      // the element's node in the tree takes the kind's name and icon
      SetNodeChildren();
      SyncChildNode();
      // An element without computed data has just received its kind, and that counts as a change.
      // An element that is merely shown has its data already and is not marked.
      if (!e->datelem) {
        SetModifiedControl(cbGETypeEx);
        SetDataModification(true);
      }
    }
  } else {
    cbGETypeEx->setVisible(false);
  }
  if (K >= 0 && CurrentForm) CurrentForm->HideData(false);
}

void TGrEForm::cbGETypeChange() {
  TGraphicElement* e = Element();
  if (!e) return;
  const int32_t item = cbGETypeEx->currentIndex();
  // The question is asked when there is input to lose, that is, when a record exists and the kind
  // really differs. A new element without a record takes its first kind without a question.
  if (e->inpelem && (item != fGEType || item != e->GetGrElementType())) {
    if (AppMessageDlg(GetResText(720), mtConfirmation, mbYes | mbCancel) != mrYes) {
      const bool old = NewDataInit;
      NewDataInit = true;
      // On refusal the list goes back to the kind still in use; the element has not been touched.
      cbGETypeEx->setCurrentIndex(fGEType);
      NewDataInit = old;
      return;
    }
    SetModifiedControl(cbGETypeEx);
    e->SetGrElementType(item);
  }
  SetGEType(item);
}

void TGrEForm::SetCurrentData(TBasicElement* E) {
  TDataListForm::SetCurrentData(E);
  edName->setVisible(false);
  lbName->setVisible(false);
  auto* e = dynamic_cast<TGraphicElement*>(E);
  if (e) {
    if (OwnerForm) geOwner = OwnerForm->fData;
    cbGETypeEx->setVisible(true);
    // Comes before the other controls are filled, because creating and filling the kind form may
    // correct the solid type. The radio buttons below then show the corrected one.
    SetGEType(e->GetGrElementType());
    const bool old = NewDataInit;
    NewDataInit = true;
    chkHide->setChecked(e->Hide);
    SetGeForBilink(fGrObject && fGrObject->goForBiLink);
    seLineWidth->setValue(e->LineWidth);
    // The stored value is cast to a button id, so a value without a button gives null and leaves
    // the choice as it is.
    if (QAbstractButton* b = rgVisibleSide->button(static_cast<int>(e->fGLVisibleSide))) b->setChecked(true);
    chkWired->setChecked(e->fWired);
    ScrollBarShininess->setValue(e->Material.Shininess);
    ceDensity->setValue(e->Density);
    SetCurrentDensityText();
    (e->SolidType == stSolid ? rbSolid : e->SolidType == stCaved ? rbFlat : rbWired)->setChecked(true);
    ceWidth->setValue(e->SurfaceWidth);
    // The thickness has a meaning for a surface and the section for a wire, so each box is open
    // just for its own type.
    ceWidth->setEnabled(e->SolidType == stCaved);
    ceSection->setValue(e->WireSection);
    ceSection->setEnabled(e->SolidType == stWired);
    chkNotStretch->setChecked(e->CannotStretch);
    chkTop->setVisible(e->CannotStretch);
    chkTop->setChecked(e->OnTop);
    cbInvertedNormal->setChecked(e->NegNormal);
    pcGE->setTabVisible(pcGE->indexOf(tsExternalNormal), fGrObject && fGrObject->IsUsedAsZSurface());
    ShowColorPanels();
    PositionForm->SetPosition(e->ElementPosition.get());
    btnApplyToAllASC->setVisible(e->GetGrElementType() == ge::ASC);
    NewDataInit = old;
    RefreshTabCaptions();
    SetNodeChildren();
    SyncChildNode();
  } else {
    // Without an element the page controls are hidden through a kind of -1, which also removes the
    // kind form.
    btnApplyToAllASC->setVisible(false);
    SetGEType(-1);
    SetGeForBilink(false);
  }
}

void TGrEForm::btnApplyToAllASCClick() {
  TGraphicElement* e = Element();
  auto* model = dynamic_cast<TQWMBSObject*>(e ? e->GetElOwner() : nullptr);
  if (NewDataInit || !e || !model || e->GetGrElementType() != ge::ASC || !e->ElementPosition) return;
  // Brings the position up to date before it is read. Shift and turn are copied here because the
  // position is reset further down.
  e->ElementPosition->Refresh();
  const TVector3 shift = e->ElementPosition->GetPosition();
  const TMatrix3 turn = e->ElementPosition->GetOrientation();
  model->ApplyTransformationToASC(shift, turn);
  // the surface data hold the place now: the element sits at the image's origin
  TMatrix3 identity;
  Mat3Identity(identity);
  // The transformation now sits in the model's surface data. Leaving it in the element as well
  // would apply it twice.
  e->ElementPosition->SetPosition({0.0, 0.0, 0.0});
  e->ElementPosition->SetOrientation(identity);
  e->SetModified(true);
  e->GetDataGraphElem(true);
  ReplaceCurrentData(e);
  SetModifiedControl(btnApplyToAllASC);
  SetDataModification(true);
}

void TGrEForm::ShowColorPanels() {
  TGraphicElement* e = Element();
  if (!e) return;
  // The order is that of the panels and of the tags: diffuse, specular, emission, ambient.
  const TGLColor* colors[4] = {&e->Material.Diffuse, &e->Material.Specular, &e->Material.Emission,
                               &e->Material.Ambient};
  for (size_t i = 0; i < 4; ++i) {
    const TColor c = GLColorToColor(*colors[i]);
    // A TColor holds red in its lowest byte, so 0x804020 gives red 0x20, green 0x40, blue 0x80 and
    // the style text "#204080". The colour is also kept as a property, from which the click
    // handlers read it back.
    const QColor q(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    ColorPanels[i]->setProperty("qwColor", q);
    ColorPanels[i]->setStyleSheet(QString("background-color: %1;").arg(q.name()));
  }
}

namespace {
// Tag 1 and any value not listed select the diffuse colour. The result is a reference into the
// element, so assigning to it changes the material.
TGLColor& MaterialColor(TGraphicElement* e, int32_t Tag) {
  switch (Tag) {
    case 2: return e->Material.Specular;
    case 3: return e->Material.Emission;
    case 4: return e->Material.Ambient;
    default: return e->Material.Diffuse;
  }
}
// The reverse of the unpacking in ShowColorPanels: red 0x20, green 0x40, blue 0x80 give 0x804020.
TColor ColorOf(const QColor& q) { return q.red() | (q.green() << 8) | (q.blue() << 16); }
}  // namespace

void TGrEForm::PanelColorClick(int32_t Tag) {
  TGraphicElement* e = Element();
  if (NewDataInit || !e || Tag < 1 || Tag > 4) return;
  QToolButton* panel = ColorPanels[static_cast<size_t>(Tag - 1)];
  ColorDialogCAC->setCurrentColor(panel->property("qwColor").value<QColor>());
  // Cancelling leaves the element and the panel as they were and reports nothing.
  if (ColorDialogCAC->exec() != QDialog::Accepted) return;
  const QColor chosen = ColorDialogCAC->selectedColor();
  if (!chosen.isValid()) return;
  ColorToGLColor(MaterialColor(e, Tag), ColorOf(chosen));
  ShowColorPanels();
  SetModifiedControl(panel);
  SetDataModification(true);
}

void TGrEForm::miAssignToAllClick() {
  // AssignTag was set when the menu was opened, by a panel (1 to 4) or by the shininess box (5).
  if (NewDataInit || AssignTag < 1 || AssignTag > 5 || FDataList.Count() == 0) return;
  const TColor color = ColorOf(ColorDialogCAC->currentColor());
  for (int32_t i = 0; i < FDataList.Count(); ++i) {
    auto* e = dynamic_cast<TGraphicElement*>(FDataList.Item(i));
    if (!e) continue;
    if (AssignTag == 5)
      e->Material.Shininess = ScrollBarShininess->value();
    else
      ColorToGLColor(MaterialColor(e, AssignTag), color);
  }
  ShowColorPanels();
  SetModifiedControl(AssignTag == 5 ? static_cast<QWidget*>(ScrollBarShininess)
                                    : ColorPanels[static_cast<size_t>(AssignTag - 1)]);
  SetDataModification(true);
}

void TGrEForm::btnAssignColorToAllClick() {
  TGraphicElement* e = Element();
  if (NewDataInit || !e || !fGrObject) return;
  auto color = [this](size_t i) { return ColorOf(ColorPanels[i]->property("qwColor").value<QColor>()); };
  // The four colours are taken from the panels in their display order, so that order must match
  // the parameters of SetMaterial.
  fGrObject->SetMaterial(color(0), color(1), color(2), color(3), ScrollBarShininess->value(), 100);
  SetModifiedControl(btnAssignColorToAll);
  SetDataModification(true);
}

// ---------------------------------------------------------- graphic objects

TGOForm::TGOForm(TWizardForm* Wizard) : TDataListForm(Wizard) {
  setObjectName("GOForm");
  StdName = "GO";
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> {
    return std::make_unique<TGraphicObject>(m);
  };
  DrawObjectType = awtGO;
  auto* top = new QVBoxLayout(PanelForData);
  top->setContentsMargins(0, 0, 0, 0);
  pcGO = new QTabWidget(PanelForData);
  pcGO->setObjectName("pcGO");
  top->addWidget(pcGO);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* outer = new QVBoxLayout(TabSheet1);
  outer->setContentsMargins(0, 0, 0, 0);
  pcGO->addTab(TabSheet1, ResQ(3575));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  auto* pos = new QVBoxLayout(TabSheet2);
  PositionForm = new TPositionForm(Wizard, this);
  PositionForm->btnFromImage->hide();
  pos->addWidget(PositionForm->PanelData);
  pos->addStretch(1);
  PositionForm->FONRefresh = [this] {
    SetModifiedControl(GetEditedControl());
    SetDataModification(true);
  };
  pcGO->addTab(TabSheet2, ResQ(3565));
  btnGoForBilink = new QToolButton(PanelForData);
  btnGoForBilink->setObjectName("btnGoForBilink");
  btnGoForBilink->setCheckable(true);
  btnGoForBilink->setText(ResQ(3503));
  outer->addWidget(btnGoForBilink);
  auto* files = new QHBoxLayout;
  btnOpen = new QToolButton(PanelForData);
  btnOpen->setObjectName("btnOpen");
  btnOpen->setText(ResQ(3589));
  btnSave = new QToolButton(PanelForData);
  btnSave->setObjectName("btnSave");
  btnSave->setText(ResQ(3590));
  files->addWidget(btnOpen);
  files->addWidget(btnSave);
  files->addStretch(1);
  outer->addLayout(files);
  btnOpen->setVisible(false);
  btnSave->setVisible(false);
  connect(btnOpen, &QToolButton::clicked, this, [this] { btnOpenClick(); });
  connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
  tsGOLength = new QWidget(PanelForData);
  tsGOLength->setObjectName("tsGOLength");
  auto* len = new QFormLayout(tsGOLength);
  // Makes one expression edit with its row. The setter is a pointer to a member function and is
  // captured by value, since the edit uses it after the constructor has returned.
  auto expr = [&](const char* name, int32_t caption, void (TGraphicObject::*set)(const std::string&)) {
    auto* e = new TQwEdit(tsGOLength);
    e->setObjectName(name);
    e->SetExpressionType(etConstant);
    len->addRow(ResQ(caption), e);
    BindExpressionEdit(e, [this, set](const std::string& text) {
      if (auto* g = dynamic_cast<TGraphicObject*>(fData)) (g->*set)(text);
    });
    return e;
  };
  edGOLength = expr("edGOLength", 3504, &TGraphicObject::SetGoLength);
  edBottom = expr("edBottom", 3505, &TGraphicObject::SetStretchBottom);
  edTop = expr("edTop", 3506, &TGraphicObject::SetStretchTop);
  outer->addWidget(tsGOLength);
  tsGOLength->setVisible(false);
  connect(btnGoForBilink, &QToolButton::toggled, this, [this](bool on) {
    auto* g = dynamic_cast<TGraphicObject*>(fData);
    // Filling the form also toggles the button; the flag and the comparison keep that from being
    // reported.
    if (NewDataInit || !g || g->goForBiLink == on) return;
    g->goForBiLink = on;
    tsGOLength->setVisible(on);
    SetModifiedControl(btnGoForBilink);
    SetDataModification(true);
    if (GrEForm) GrEForm->SetGeForBilink(on);
  });
  // Comes last because it needs the layout of TabSheet1, and so that the element list stands below
  // the other controls.
  CreateGEForm();
}

// Also called after btnDeleteClick has removed the list form. GrEForm, CurrentForm and ChildForm
// all point to the same form, so whoever removes it has to clear all three.
void TGOForm::CreateGEForm() {
  GrEForm = new TGrEForm(fWizardForm, this);
  TabSheet1->layout()->addWidget(GrEForm->PanelData);
  CurrentForm = GrEForm;
  ChildForm = GrEForm;
}

void TGOForm::SetCurrentData(TBasicElement* E) {
  TDataListForm::SetCurrentData(E);
  if (!GrEForm) CreateGEForm();
  auto* g = dynamic_cast<TGraphicObject*>(E);
  // Set before the element list is replaced, because TGrEForm::SetCurrentData asks the image
  // whether it is stretched and whether it serves as a Z-surface.
  GrEForm->fGrObject = g;
  btnGoForBilink->setEnabled(g != nullptr);
  const bool old = NewDataInit;
  NewDataInit = true;
  if (g) {
    tsGOLength->setVisible(g->goForBiLink);
    edGOLength->setText(QStr(g->GetGoLength()));
    edBottom->setText(QStr(g->GetStretchBottom()));
    edTop->setText(QStr(g->GetStretchTop()));
    btnGoForBilink->setChecked(g->goForBiLink);
    PositionForm->SetPosition(g->sPosition.get());
    GrEForm->ReplaceData(TEditList::Of(g->GEList));
    GrEForm->SetGeForBilink(g->goForBiLink);
  } else {
    GrEForm->ReplaceData(TEditList());
  }
  NewDataInit = old;
}

namespace {
// the folder of image files last used; at first "graph" under the program folder
std::string& ImageFileFolder() {
  // Set on first use instead of at program start, so ProgramFolder is read when it is first
  // needed. The caller gets a reference and stores a new folder through it.
  static std::string folder;
  if (folder.empty()) folder = ProgramFolder + "/graph";
  return folder;
}
}  // namespace

void TGOForm::btnOpenClick() {
  auto* g = dynamic_cast<TGraphicObject*>(fData);
  if (!g) return;
  std::string folder = ImageFileFolder(), name;
  // The dialog works on a copy of the folder, so cancelling does not change the remembered one.
  if (!ChooseOpenFile(folder, name, "*.qwi")) return;
  ImageFileFolder() = folder;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // the image's own elements are set aside while the file is read
  std::vector<std::unique_ptr<TGraphicElement>> own;
  while (g->GEList.Count() > 0) own.push_back(g->GEList.Extract(g->GEList[0]));
  // The list form must not show elements that have left the image, so it is emptied before the
  // file is read.
  if (GrEForm) GrEForm->ReplaceData(TEditList());
  const bool read = g->ReadFromFile(folder + "/" + name);
  // Expressions in the file may use names the model lacks; these are passed to the wizard before
  // the image is refreshed.
  if (fWizardForm && fWizardForm->fWizardProject && fWizardForm->fWizardProject->IdentifierList &&
      fWizardForm->fWizardProject->IdentifierList->NewIdentifiers.Count() > 0)
    fWizardForm->AddNewIdentifiers(true);
  // the own elements come first again, in their order
  for (size_t i = 0; i < own.size(); ++i) {
    own[i]->FGrObjectOwner = g;
    // Inserting at 0, 1 and so on pushes the elements from the file back: own A and B with C from
    // the file become A, B, C.
    g->GEList.Insert(static_cast<int32_t>(i), std::move(own[i]));
  }
  QApplication::restoreOverrideCursor();
  g->SetForcedModified();
  g->Refresh();
  SetModifiedControl(btnOpen);
  // After a failed reading the own elements are back in place, and no change is reported.
  if (read) SetDataModification(true);
  ReplaceCurrentData(g);
}

void TGOForm::btnSaveClick() {
  auto* g = dynamic_cast<TGraphicObject*>(fData);
  // An image without elements has nothing to write, so no dialog is opened.
  if (!g || g->GEList.Count() == 0) return;
  std::string folder = ImageFileFolder(), name = "UserGO";
  if (!ChooseSaveFile(folder, name, "*.qwi")) return;
  ImageFileFolder() = folder;
  g->SaveToFile(folder + "/" + name);
}

void TGOForm::SetDataModification(bool Value) {
  // The image is refreshed before the base method passes the change on, so that what is informed
  // there sees the new state.
  if (auto* g = dynamic_cast<TGraphicObject*>(fData); g && Value && !NewDataInit) g->Refresh();
  TDataListForm::SetDataModification(Value);
}

void TGOForm::AfterAdd() {
  // The list form may have been removed when the last image was deleted; the new image needs one
  // again.
  if (!GrEForm) CreateGEForm();
}

void TGOForm::btnDeleteClick(QObject* Sender) {
  // the wizard may close this form when its list becomes empty
  const QPointer<TGOForm> self(this);
  const QPointer<TGrEForm> list(GrEForm);
  TDataListForm::btnDeleteClick(Sender);
  // When the form itself has been deleted, no member may be touched any more, not even to clear a
  // pointer.
  if (!self) return;
  if (!list) GrEForm = nullptr;
  if (FDataList.Count() == 0 && GrEForm) {
    // the next image starts with a fresh element list
    if (ChildForm == GrEForm) ChildForm = nullptr;
    if (CurrentForm == GrEForm) CurrentForm = nullptr;
    GrEForm->SetDestroying(true);
    // The panel had been placed in the tab page. Giving it back to its form takes it off the page
    // and lets it be destroyed together with the form.
    GrEForm->PanelData->setParent(GrEForm);
    // Deletion waits for the event loop, since the click that led here may still be running
    // through this form's widgets.
    GrEForm->deleteLater();
    GrEForm = nullptr;
  }
}

void TGOForm::SetElementTypeByIndex(int32_t Index) {
  // the caller has added the image: it starts with one element of the kind
  if (!GrEForm || Index < 0) return;
  GrEForm->btnAddClick();
  GrEForm->cbGETypeEx->setCurrentIndex(Index);
  // Setting the index from code does not emit activated, so the handler has to be called directly.
  // It works on the element that btnAddClick has just made current.
  GrEForm->cbGETypeChange();
}

}  // namespace qw
