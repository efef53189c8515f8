// The ADAMS data file: statements, arguments, numbers, units, and the model
// built from the statements (parts, markers, joints, gravity, forces).
#include "cad/adams_import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cad/services.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/material.h"
#include "graphics/kinds/asc.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/cylinder.h"
#include "graphics/kinds/ellipse.h"
#include "graphics/kinds/ellipsoid.h"
#include "graphics/kinds/link.h"
#include "graphics/kinds/plate.h"
#include "graphics/kinds/polygon.h"
#include "graphics/kinds/profiled.h"
#include "graphics/kinds/spring3d.h"
#include "foundation/contours/continuum_list.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/contacts/contact.h"
#include "model/custom_object.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/curves/curve.h"
#include "model/joints/joint_data_kinds.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/symbolic_position.h"
#include "model/variables.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"

namespace qw {
namespace adams {

namespace {

constexpr double kPi = std::numbers::pi;

bool StartsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// an id as ADAMS writes it (an integer that fits the tag)
bool ReadId(const std::string& text, int32_t& id) {
  // On a text that is no integer, id keeps the value it had. ReadCurve and ReadMatrix count on
  // this: a bad ORDER leaves the default 4, and bad ROWS or COLUMNS leave 0, which then keeps
  // VALUES from being read.
  int v = 0;
  if (!TryStrToInt(Trim(text), v)) return false;
  id = v;
  return true;
}

// Infinite and not-a-number values are refused like plain garbage, so they cannot spread through
// the unit factors into the model. The exception is caught per argument in the readers that have
// their own try block, else per statement in Dispatch or per command in ReadCommandFile.
double ReadNumber(const std::string& text) {
  double v = 0;
  if (!TryStrToFloat(Trim(text), v) || !std::isfinite(v)) throw EQWError("'" + text + "' is not a valid floating point value");
  return v;
}

// Numbers enter the model as expression text, and digits is the precision asked for, 6 to 15 in
// this file. Where the exact value matters, as in unit factors inside expressions, ExactText is
// used instead.
std::string Sig(double v, int32_t digits) { return FloatToStrGeneral(v, digits); }

// The matrix is indexed from 1. Column 3 of a marker's orientation is the marker's z axis in the
// axes of its part, which is the axis ADAMS joints turn or slide about.
TVector3 Column(const TMatrix3& m, int32_t c) { return {m(1, c), m(2, c), m(3, c)}; }

TMatrix3 Identity() {
  TMatrix3 m;
  Mat3Identity(m);
  return m;
}

TMatrix3 Mul(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  Mat3Mul(a, b, r);
  return r;
}

TMatrix3 Transposed(const TMatrix3& a) {
  TMatrix3 r;
  Mat3Transpose(a, r);
  return r;
}

TVector3 Apply(const TMatrix3& m, const TVector3& v) {
  TVector3 r;
  Mat3MulVec(m, v, false, r);
  return r;
}

// rotation from three body-fixed angles about z, x, z (radians)
TMatrix3 Euler313(double a1, double a2, double a3) {
  // The callers must hand over radians, while ReadNumberList returns degrees, so ReadPart
  // multiplies by kPi / 180 first. Markers do not come through here: ReadMarker gives its degrees
  // straight to SetAngle with the same axis order 3, 1, 3.
  TMatrix3 m = Identity();
  ElementaryRotation(3, m, true, a1);
  ElementaryRotation(1, m, true, a2);
  ElementaryRotation(3, m, true, a3);
  return m;
}

// a statement's keyword removed and its id cut off
bool Head(const std::string& s, size_t keyword, int32_t& id, std::string& rest) {
  // keyword is the length of the statement word with its slash. For "part/3,mass=2" and keyword 5
  // the argument read is "3", id becomes 3 and rest is "mass=2". False means the id is no integer;
  // the callers then log message 4103 and make nothing.
  const TArgument a = NextArgument(s.substr(keyword), rest, false);
  return ReadId(a.Value, id);
}

}  // namespace

// ---------------------------------------------------------------- text level

TArgument NextArgument(const std::string& text, std::string& rest, bool skipLeadingComma) {
  // Cuts at the first comma, then at the first "=" inside that piece. "qg=1,2,3" gives Name "qg",
  // Value "1" and rest "2,3", so the further values of a list are left for ReadNumberList.
  // Brackets are not looked at: "function=step(time,0,0,1,1)" gives the value "step(time", and the
  // readers of FUNCTION join value and rest again with a comma.
  std::string t = text;
  if (skipLeadingComma && !t.empty() && t[0] == ',') t.erase(0, 1);
  const size_t comma = t.find(',');
  std::string arg = comma == std::string::npos ? t : t.substr(0, comma);
  rest = comma == std::string::npos ? std::string() : t.substr(comma + 1);
  TArgument a;
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) {
    a.Value = Trim(arg);
  } else {
    a.Name = Trim(arg.substr(0, eq));
    a.Value = Trim(arg.substr(eq + 1));
  }
  return a;
}

namespace {
// The degree mark has to go before ReadNumber sees the text, which would reject "90d". One mark is
// removed per value, upper or lower case.
void DeleteFirstD(std::string& v) {
  const size_t d = v.find_first_of("dD");
  if (d != std::string::npos) v.erase(d, 1);
}
}  // namespace

namespace {
// the unnamed values that follow in Text, up to the next named argument (Rest
// from there on); one pass over the text
template <class F>
void ForUnnamedValues(const std::string& text, std::string& rest, F take) {
  // text and rest must be two different strings, since rest is emptied before text is read. With
  // "2,3,reuler=0,0,0" the values 2 and 3 go to take, and rest becomes "reuler=0,0,0". Empty
  // places between commas are passed over, and rest stays empty when no named argument follows.
  rest.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t comma = text.find(',', pos);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    const std::string_view arg(text.data() + pos, end - pos);
    if (arg.find('=') != std::string_view::npos) {
      rest = text.substr(pos);
      return;
    }
    const std::string value = Trim(arg);
    if (!value.empty()) take(value);
    pos = comma == std::string::npos ? text.size() : comma + 1;
  }
}
}  // namespace

std::vector<double> ReadNumberList(const std::string& text, const std::string& first, bool angles,
                                   std::string& rest) {
  // first is the value NextArgument has already cut off with the name, and text is what follows
  // it. With angles set the result is in degrees whatever the file used. The mark on the first
  // value decides for the list: "90d,0,0" stays 90, 0, 0, while "1.5,0,0" is taken as radians and
  // becomes about 85.94, 0, 0.
  std::vector<double> values;
  std::string v = first;
  bool degrees = false;
  if (angles && v.find_first_of("dD") != std::string::npos) degrees = true;
  DeleteFirstD(v);
  values.push_back(ReadNumber(v));
  ForUnnamedValues(text, rest, [&](const std::string& a) {
    // A number list that is too long is an error, because a shortened one would pass for complete
    // data. ReadNameList, in contrast, drops the names beyond the same bound.
    if (values.size() >= kMaxListValues) throw EQWError("too many values in a list");
    std::string w = a;
    DeleteFirstD(w);
    values.push_back(ReadNumber(w));
  });
  if (angles && !degrees)
    for (double& x : values) x = x * 180.0 / kPi;
  return values;
}

std::vector<std::string> ReadNameList(const std::string& text, const std::string& first, std::string& rest) {
  std::vector<std::string> names;
  // An empty first value is left out, so "marker_name=,a,b" gives the two names a and b. The count
  // matters to the caller: a plate is filled when there are exactly three.
  if (!first.empty()) names.push_back(first);
  ForUnnamedValues(text, rest, [&](const std::string& a) {
    if (names.size() < kMaxListValues) names.push_back(a);
  });
  return names;
}

std::string ExactText(double value) {
  // the shortest text that reads back to the value
  char b[64];
  // to_chars writes no terminating zero, so the text ends at the returned pointer. The shortest
  // form of a double fits well within 64 characters, and no locale is involved, so the decimal
  // sign is a point.
  const auto r = std::to_chars(b, b + sizeof b, value);
  return std::string(b, r.ptr);
}

std::string ScaleValueText(const std::string& text, double factor) {
  // A plain number is multiplied at once, while any other text is kept as an expression and
  // wrapped. With factor 1000, "2" becomes "2000" and "k1" becomes "(k1)*1000"; the brackets keep
  // a sum such as "a+b" together.
  double v = 0;
  if (TryStrToFloat(Trim(text), v)) return ExactText(v * factor);
  return "(" + text + ")*" + ExactText(factor);
}

// the exact factors of the units (NIST SP 811), not the rounded ones of older readers
void ReadUnits(const std::string& text, TUnit& unit, std::vector<std::string>* unknown) {
  // Each factor takes a value from the file's unit to newton, kilogram, metre or second. The
  // derived ones agree with each other: pound_force is 0.45359237 * 9.80665 = 4.4482216152605,
  // ounce_force is a sixteenth of that, and poundal is 0.45359237 * 0.3048.
  static const std::map<std::string, double> force = {
      {"newton", 1},          {"kilogram_force", 9.80665}, {"knewton", 1000},         {"dyne", 1e-05},
      {"ounce_force", 0.27801385095378125}, {"pound_force", 4.4482216152605}, {"kpound_force", 4448.2216152605}, {"millinewton", 0.001},
      {"centinewton", 0.01},  {"paundal", 0.138254954376}, {"poundal", 0.138254954376}};
  static const std::map<std::string, double> mass = {{"kilogram", 1},      {"kg", 1},          {"gram", 0.001},
                                                     {"ounce_mass", 0.028349523125}, {"pound_mass", 0.45359237},
                                                     {"kpound_mass", 453.59237}, {"tonne", 1000}};
  static const std::map<std::string, double> length = {{"millimeter", 0.001}, {"mm", 0.001}, {"centimeter", 0.01},
                                                       {"cm", 0.01},         {"meter", 1},    {"kilometer", 1000},
                                                       {"inch", 0.0254},     {"foot", 0.3048}, {"mile", 1609.344}};
  static const std::map<std::string, double> time = {
      {"second", 1}, {"sec", 1}, {"millisecond", 0.001}, {"minute", 60}, {"hour", 3600}};
  std::string t = text;
  // The loop takes "name=value" pairs, in any order. skipLeadingComma is set because the text may
  // begin with a comma where a continuation line was joined on.
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, true);
    t = rest;
    const std::string name = LowerCase(a.Name), value = LowerCase(a.Value);
    // A unit word that is not in the table leaves the factor as it was. It is reported when the
    // caller gave a list, as Dispatch does; the property file readers give none and go on with the
    // factor they had.
    auto set = [&](const std::map<std::string, double>& table, double& factor) {
      const auto it = table.find(value);
      if (it != table.end())
        factor = it->second;
      else if (unknown)
        unknown->push_back(name + " = " + value);
    };
    // The angle unit has no table: "degrees" and "deg" give pi / 180, and any other word gives 1,
    // which means radians.
    if (name == "force") set(force, unit.ForceFactor);
    else if (name == "mass") set(mass, unit.MassFactor);
    else if (name == "length") set(length, unit.LengthFactor);
    else if (name == "time") set(time, unit.TimeFactor);
    else if (name == "angle") unit.AngleFactor = (value == "degrees" || value == "deg") ? 0.017453292519943295 : 1.0;
  }
}

// ---------------------------------------------------------------- the import

// what one pass keeps from statement to statement
struct TAdamsImport::TState {
  // Set by Dispatch from the view name that NextStatement puts in front of a statement, and
  // cleared at the start of each of the three passes. A statement with no view name leaves it as
  // it was. The readers use it to name what they make, and fall back on a name made from the id
  // when it is empty.
  std::string CurrentName;
  // Id of the centre-of-mass marker named by the last CM argument. ReadMarker compares its own id
  // with it; the smallest int32 is the start value, so that an ordinary marker id does not match
  // before a CM was read.
  int32_t CurrentCM = std::numeric_limits<int32_t>::min();
  int32_t Line = 0;  // 1-based first line of the statement being read
  // the placement of each part as the data file gives it
  std::map<TBody*, std::pair<TVector3, TMatrix3>> Placement;
  // the parts by id
  std::map<int32_t, TBody*> PartById;
  // the markers by id (every point carries a tag of its own making, so the
  // tag alone does not tell a marker)
  std::map<int32_t, TQW3dOrientedPoint*> MarkerById;
  // the principal moments given for a part whose centre-of-mass marker is read later
  std::map<TBody*, std::array<double, 6>> Inertia;
  std::map<TBody*, int32_t> InertiaCount;
  std::set<std::string> SkippedKinds;
  // the displacement of the I marker from the J marker along the axis of each
  // translational or cylindrical joint whose markers start apart
  std::map<TJoint*, double> SliderOffset;
  // the images made by the command file, per body, and the element made last
  std::map<TBody*, std::unique_ptr<TGraphicObject>> Images;
  // Not owned: the element belongs to an image in Images, or later in the model. GeometryCreate
  // clears it on entry and sets it once the element has joined an image, so ApplyAttributes has
  // nothing to change after a geometry that failed.
  TGraphicElement* CurrentGE = nullptr;
  // the element and variable of the last variable-modify command, and the stops' clearances
  std::string PropertyElement, PropertyVariable;
  // Clearance text by full element name, still in the file's length unit. VariableModify stores it
  // and SetStopDistanceType scales it.
  std::map<std::string, std::string> Clearance;
  // the lookups by name and by id, built when first asked and kept up to date
  // as elements are added (the import only adds): full names of the markers
  // (".model.part.marker") and of the elements of each kind, exact and with
  // dots as underscores, for the model name they were built with; the first
  // element of a name or id wins, as a search from the start would find it
  struct TNameIndex {
    // The default empty name differs from any model name that was read, so the first lookup with a
    // named model starts a fresh index.
    explicit TNameIndex(std::string model = {}) : Model(std::move(model)) {}
    std::string Model;
    // How many elements the index already covers. A lookup compares it with the present count to
    // find out what is new.
    size_t Count = 0;
    std::unordered_map<std::string, TBasicElement*> Exact, Under;
  };
  TNameIndex MarkerNames;
  // Raised by ReadMarker for each marker made. FindMarkerByName compares it with the count of its
  // index, which is cheaper than adding up the markers of all bodies at each lookup.
  size_t MarkersMade = 0;
  std::map<int32_t, TNameIndex> ElementNames;
  struct TIdIndex {
    size_t Count = 0;
    std::unordered_map<int32_t, TBasicElement*> ById;
  };
  std::map<int32_t, TIdIndex> ElementIds;
  // the statement being read is beyond the bound of one statement
  bool TooLong = false;
  // the parts read since the model's body lists were last built
  bool BodiesChanged = false;
  // the names of the bodies (lower case, trimmed) and the next number to try
  // after "Body": the first free standard name, as the model gives it, without
  // a search over all bodies for each new one
  std::unordered_set<std::string> BodyNames;
  // It is not advanced when a name is handed out: the caller takes the name with TakeBodyName, and
  // the next search then steps past it. Since taken names are not given back, the number need not
  // go down again.
  int32_t NextBodyNumber = 1;
  // Names are compared without regard to case or outer blanks, so a part called "BODY1" in the
  // file keeps "Body1" from being given out again.
  void TakeBodyName(const std::string& name) { BodyNames.insert(LowerCase(Trim(name))); }
  std::string FreeBodyName() {
    // The first unnamed part gets "Body", the next ones "Body1", "Body2" and so on, with taken
    // names passed over. If the file names a part "Body2", the sequence goes from "Body1" to
    // "Body3".
    if (!BodyNames.count("body")) return "Body";
    for (; NextBodyNumber < std::numeric_limits<int32_t>::max(); ++NextBodyNumber) {
      std::string name = "Body" + std::to_string(NextBodyNumber);
      if (!BodyNames.count(LowerCase(name))) return name;
    }
    return "Body";
  }
};

TAdamsImport::TAdamsImport() : fState(std::make_unique<TState>()) {}
// The destructor stands here, not in the header, because unique_ptr needs the full definition of
// TState to delete it.
TAdamsImport::~TAdamsImport() = default;

void TAdamsImport::Note(const std::string& text) { Log.push_back(text); }

// The line number is that of the statement or command being read, taken from the state, so Line
// must be set before a reader runs.
void TAdamsImport::Skipped(int32_t messageId, const std::string& what) {
  // the message's "%s" places take the line and the text
  std::string text = GetResText(messageId);
  // Without a text for the message id the log entry still tells the line and the subject.
  if (text.empty()) text = "line %s: %s";
  // The first "%s" takes the line number, the second the text. The search may start from the
  // beginning for the second one too, because a number brings in no new "%s". A message with fewer
  // places leaves the remaining arguments out.
  for (const std::string& arg : {std::to_string(fState->Line), what}) {
    const size_t at = text.find("%s");
    if (at == std::string::npos) break;
    text.replace(at, 2, arg);
  }
  Note(text);
}

// index is the last line already consumed, -1 before the first call, and moves to the last line of
// the statement returned. An empty result means the end of the file, and ForStatements stops on
// it.
std::string TAdamsImport::NextStatement(int32_t& index) {
  const int32_t n = static_cast<int32_t>(ADMFile.size());
  std::string viewName;
  // comment lines (and empty lines) before the statement; the last comment
  // that names an ADAMS/View element names the statement's element
  while (index + 1 < n) {
    // The next line is looked at before index moves, so the first line of a statement is not
    // swallowed by the comment loop.
    const std::string l = Trim(ADMFile[static_cast<size_t>(index + 1)]);
    if (!l.empty() && l[0] != '!') break;
    ++index;
    if (!l.empty()) {
      // A comment without "adams_view_name" clears a name found earlier, so what counts is the
      // last comment before the statement; empty lines in between do no harm. substr(1) drops the
      // "!".
      const std::string low = LowerCase(l);
      viewName = low.find("adams_view_name") != std::string::npos ? Trim(low.substr(1)) : std::string();
    }
  }
  if (index + 1 >= n) return {};
  // The name travels as a first argument: "!adams_view_name='arm'" followed by "PART/2" becomes
  // "adams_view_name='arm', part/2". Dispatch takes it off again.
  std::string result = viewName.empty() ? std::string() : viewName + ", ";
  ++index;
  fState->Line = index + 1;
  fState->TooLong = false;
  const std::string& first = ADMFile[static_cast<size_t>(index)];
  // a statement beyond the bound (one line or its continuation lines) is
  // skipped whole: its head is kept for the log
  size_t length = first.size();
  // The first 40 characters are enough to tell in the log which statement was dropped.
  auto head = [&] { return LowerCase(Trim(first.substr(0, 40))); };
  if (length > kMaxStatementLength) fState->TooLong = true;
  else result += LowerCase(Trim(first));
  // continuation lines begin with ","; a line that does not starts the next statement
  for (size_t lines = 1; index + 1 < n && lines < kMaxStatementLines; ++lines) {
    // Blanks and control characters before the comma are allowed. The cast to unsigned char keeps
    // bytes from 0x80 up, which are negative in a signed char, from counting as blanks.
    const std::string& next = ADMFile[static_cast<size_t>(index + 1)];
    size_t at = 0;
    while (at < next.size() && static_cast<unsigned char>(next[at]) <= ' ') ++at;
    if (at == next.size() || next[at] != ',') break;
    ++index;
    // The length is summed even when the text is no longer kept. A statement that grows past the
    // bound is still consumed to its last continuation line, within the bound on lines, so reading
    // goes on at the next statement and not in the middle of this one.
    length += next.size();
    if (length > kMaxStatementLength) fState->TooLong = true;
    if (!fState->TooLong) result += LowerCase(Trim(next));
  }
  if (fState->TooLong) return head();
  return result;
}

// Runs one statement in one of three passes over the same file: pass 1 builds parts, markers,
// joints and what has no function text, pass 2 the variables, pass 3 the forces and motions whose
// functions may refer to those variables. A statement kind that belongs to another pass is passed
// over without a log entry.
void TAdamsImport::Dispatch(const std::string& statement, int32_t pass) {
  if (fState->TooLong) {
    // The same statement comes by in three passes; logging in the first keeps the entry single.
    if (pass == 1) Skipped(4143, UpperCase(statement));
    return;
  }
  std::string s = statement;
  // From here on the text has no blanks, so the readers can compare words and names directly.
  RemoveWhiteSpace(s);
  if (StartsWith(s, "adams_view_name")) {
    std::string rest;
    TArgument a = NextArgument(s, rest, false);
    std::string v = a.Value;
    // Quotes become blanks and are trimmed off with the others: "'left_arm'" gives left_arm.
    std::replace(v.begin(), v.end(), '\'', ' ');
    fState->CurrentName = Trim(v);
    s = rest;
  }
  if (s.empty()) return;
  // the readers take up to so many named arguments: those after them are cut
  // off here, and said so
  {
    // The count is of "=" signs. At the first one beyond kMaxArguments the text is cut at the
    // comma before it, so the argument is removed with its name and the one before it stays whole.
    size_t named = 0;
    for (size_t at = s.find('='); at != std::string::npos; at = s.find('=', at + 1))
      if (++named > kMaxArguments) {
        const size_t comma = s.rfind(',', at);
        if (pass == 1) Skipped(4144, UpperCase(s.substr(0, std::min<size_t>(s.find(','), 40))));
        s.erase(comma == std::string::npos ? at : comma);
        break;
      }
  }
  try {
    // the body lists of the model for what follows the parts and their markers
    if (fState->BodiesChanged && !StartsWith(s, "part/") && !StartsWith(s, "marker/")) {
      // Building the body lists after each part would cost a pass over the bodies each time. A run
      // of PART and MARKER statements therefore just sets the flag, and the first other statement
      // pays once. The flag is cleared before the call.
      fState->BodiesChanged = false;
      QWObject->OnBodyListChanged(false, false);
    }
    if (pass == 1) {
      // 20 is the length of "adams/viewmodelname:". The name goes into the full names that
      // FindMarkerByName and FindElementByName compare with.
      if (StartsWith(s, "adams/viewmodelname:")) ModelName = s.substr(20);
      else if (StartsWith(s, "units/")) {
        // The factors are applied while a statement is read, not afterwards. In pass 1 a UNITS
        // statement therefore counts for the statements after it, and passes 2 and 3 see the
        // factors as they stand at the end of the file.
        std::vector<std::string> unknown;
        ReadUnits(s.substr(6), GUnit, &unknown);
        for (const std::string& u : unknown) Skipped(4106, u);
      } else if (StartsWith(s, "part/")) ReadPart(s);
      else if (StartsWith(s, "marker/")) ReadMarker(s);
      else if (StartsWith(s, "joint/")) ReadJoint(s);
      else if (StartsWith(s, "accgrav/")) ReadAccGrav(s);
      else if (StartsWith(s, "springdamper/")) ReadSpringDamper(s);
      else if (StartsWith(s, "jprim/")) ReadJPrim(s);
      else if (StartsWith(s, "bushing/")) ReadBushing(s, false);
      else if (StartsWith(s, "field/")) ReadBushing(s, true);
      else if (StartsWith(s, "matrix/")) ReadMatrix(s);
      else if (StartsWith(s, "curve/")) ReadCurve(s);
      else if (StartsWith(s, "ptcv/")) ReadPointCurve(s);
      else if (StartsWith(s, "flex_body/")) {
        // statements this import knows but does not build
        const std::string kind = s.substr(0, s.find('/'));
        // insert tells whether the kind is new, so a file with a thousand statements of one kind
        // gives one log entry.
        if (fState->SkippedKinds.insert(kind).second) Skipped(4101, UpperCase(kind));
      } else if (!StartsWith(s, "sforce/") && !StartsWith(s, "motion/") && !StartsWith(s, "variable/") &&
                 !StartsWith(s, "diff/") && s != "end") {
        // A statement without a slash is named in the log by its first 20 characters.
        const size_t slash = s.find('/');
        const std::string kind = slash == std::string::npos ? s.substr(0, 20) : s.substr(0, slash);
        if (fState->SkippedKinds.insert(kind).second) Skipped(4101, UpperCase(kind));
      }
    } else if (pass == 2) {
      // With ConvertVariables off no variable is made, and references to them in forces stay as
      // calls by id.
      if (ConvertVariables && StartsWith(s, "variable/")) ReadVariable(s, false);
      else if (ConvertVariables && StartsWith(s, "diff/")) ReadVariable(s, true);
    } else if (pass == 3) {
      if (StartsWith(s, "sforce/")) ReadSForce(s);
      else if (StartsWith(s, "motion/")) ReadMotion(s);
    }
  } catch (const std::exception& e) {
    // A reader that throws costs its own statement; what it had already added to the model stays
    // there, and the import goes on with the next statement.
    Skipped(4102, s.substr(0, 60) + ": " + e.what());
  }
}

namespace {
// the user stopped the import (the progress hook said so)
struct TImportStopped : std::exception {
  const char* what() const noexcept override { return "stopped"; }
};

// the progress after a statement; the import ends when the user stopped it
void Progress(size_t done, size_t total) {
  const auto& progress = CadServices().AdamsImportProgress;
  if (!progress || total == 0) return;
  if (!progress(static_cast<int32_t>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(total)))))
    throw TImportStopped();
}

template <class F>
void ForStatements(TAdamsImport& im, F f) {
  im.ADMIndex = -1;
  // A statement takes at least one line, so one round per line and one for the empty result are
  // enough. The bound also ends the loop should index stop moving.
  for (size_t n = 0; n < im.ADMFile.size() + 1; ++n) {
    const std::string s = im.NextStatement(im.ADMIndex);
    if (s.empty()) break;
    f(s);
    Progress(static_cast<size_t>(im.ADMIndex + 1), im.ADMFile.size());
  }
}
}  // namespace

void TAdamsImport::ReadDataFile() {
  fState->CurrentName.clear();
  ForStatements(*this, [&](const std::string& s) { Dispatch(s, 1); });
  // A file that ends with parts and markers has no later statement to trigger the build of the
  // body lists, so it is done here.
  if (fState->BodiesChanged) QWObject->OnBodyListChanged(false, false);
  fState->BodiesChanged = false;
}

void TAdamsImport::ReadVariables() {
  fState->CurrentName.clear();
  // While this is false, ConvertExpression leaves DIF and VARVAL as calls by id, because the
  // variable meant may stand further down in the file.
  fVariablesRead = false;
  ForStatements(*this, [&](const std::string& s) { Dispatch(s, 2); });
  fVariablesRead = true;
  // references to variables further on in the file resolve now (the
  // measures were put in the file's units by the first conversion)
  struct TRescan {
    // The guard clears fRescan on every way out, including an exception from ConvertExpression. If
    // it stayed set, the forces read next would have their measures left in metres beside numbers
    // in the file's units.
    bool& f;
    ~TRescan() { f = false; }
  } rescan{fRescan};
  fRescan = true;
  for (TQWVariable* v : QWObject->VarList) {
    std::string e = v->GetExpression();
    // Just the text inside is converted, and the call is put back around it. "integral(" has 9
    // characters and the closing bracket one more, hence the length less 10: "integral(x)" has 11
    // characters and gives "x".
    const bool integral = StartsWith(e, "integral(") && !e.empty() && e.back() == ')';
    if (integral) e = e.substr(9, e.size() - 10);
    e = ConvertExpression(e);
    v->SetExpression(integral ? "integral(" + e + ")" : e);
  }
}

void TAdamsImport::ReadForcesAndMotions() {
  // This pass comes last, when the joints and variables exist: a MOTION looks up its joint by id,
  // and a function finds the variables it names.
  fState->CurrentName.clear();
  ForStatements(*this, [&](const std::string& s) { Dispatch(s, 3); });
}

// ---------------------------------------------------------------- lookups

TQW3dOrientedPoint* TAdamsImport::FindMarkerById(int32_t id) const {
  if (!QWObject) return nullptr;
  // The first marker read with an id keeps it, since ReadMarker uses emplace. An unknown id gives
  // null, which the callers log as 4107 or skip.
  const auto it = fState->MarkerById.find(id);
  return it == fState->MarkerById.end() ? nullptr : it->second;
}

namespace {
// The command file may write a name with dots where the model has underscores, or the other way
// round. Turning both sides into underscores makes ".m.arm.tip" and "_m_arm_tip" meet.
std::string Under(std::string s) {
  std::replace(s.begin(), s.end(), '.', '_');
  return s;
}
}  // namespace

TQW3dOrientedPoint* TAdamsImport::FindMarkerByName(const std::string& name) const {
  if (!QWObject) return nullptr;
  auto& index = fState->MarkerNames;
  // Full names contain the model name, so an index built under another name is useless.
  // ReadCommandFile can still set ModelName after lookups have begun.
  if (index.Model != ModelName) index = TState::TNameIndex(ModelName);
  // the markers of the bodies, in the bodies' order (the index is built again
  // when the marker count changed)
  const size_t count = fState->MarkersMade;
  if (count != index.Count) {
    index = TState::TNameIndex(ModelName);
    // The whole index is rebuilt, since new markers may belong to any body. emplace keeps the
    // first marker of a name. The exact spelling is tried before the one with underscores, so two
    // names that differ in a dot and an underscore are told apart when the text matches one of
    // them.
    for (TBody* b : QWObject->BodyList)
      for (TQW3dOrientedPoint* p : b->OrientedPoints) {
        const std::string full = "." + ModelName + "." + b->GetName() + "." + p->GetName();
        index.Exact.emplace(full, p);
        index.Under.emplace(Under(full), p);
      }
    index.Count = count;
  }
  auto it = index.Exact.find(name);
  if (it == index.Exact.end()) it = index.Under.find(Under(name));
  return it == index.Under.end() ? nullptr : static_cast<TQW3dOrientedPoint*>(it->second);
}

TBasicElement* TAdamsImport::FindElementById(int32_t kind, int32_t id) const {
  if (!QWObject) return nullptr;
  const auto k = static_cast<TElementType>(kind);
  // There is one index per element kind, because ids are unique within a kind and not across them:
  // joint 3 and variable 3 may both exist.
  auto& index = fState->ElementIds[kind];
  // the elements added since the last lookup join the index
  const int32_t n = QWObject->ElementCount(k, false, false);
  // A count below the indexed one means elements were removed, and the positions no longer agree,
  // so the index starts over.
  if (static_cast<size_t>(std::max(n, 0)) < index.Count) index = TState::TIdIndex();
  // The tag is read once, when the element joins the index. An element must therefore have its
  // QWTag before the first lookup of its kind that follows its addition; a tag changed later would
  // not be found.
  for (int32_t i = static_cast<int32_t>(index.Count); i < n; ++i)
    if (TBasicElement* e = QWObject->GetElement(i, k, false)) index.ById.emplace(e->QWTag, e);
  index.Count = static_cast<size_t>(std::max(n, 0));
  const auto it = index.ById.find(id);
  return it == index.ById.end() ? nullptr : it->second;
}

TBasicElement* TAdamsImport::FindElementByName(int32_t kind, const std::string& name) const {
  if (!QWObject) return nullptr;
  const auto k = static_cast<TElementType>(kind);
  auto& index = fState->ElementNames[kind];
  const int32_t n = QWObject->ElementCount(k, false, false);
  // As in FindElementById, but a changed model name also makes the index start over, since it is
  // part of each key.
  if (index.Model != ModelName || static_cast<size_t>(std::max(n, 0)) < index.Count) index = TState::TNameIndex(ModelName);
  for (int32_t i = static_cast<int32_t>(index.Count); i < n; ++i)
    if (TBasicElement* e = QWObject->GetElement(i, k, false)) {
      // Names are indexed as they are at this moment, so an element has to be named before the
      // first lookup by name after it was added.
      const std::string full = "." + ModelName + "." + e->GetName();
      index.Exact.emplace(full, e);
      index.Under.emplace(Under(full), e);
    }
  index.Count = static_cast<size_t>(std::max(n, 0));
  auto it = index.Exact.find(name);
  if (it != index.Exact.end()) return it->second;
  it = index.Under.find(Under(name));
  return it == index.Under.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- parts and markers

void TAdamsImport::ReadPart(const std::string& s) {
  int32_t id = 0;
  std::string t;
  // 5 is the length of "part/".
  if (!Head(s, 5, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  // The raw pointer is taken before the list becomes the owner; it is used for the rest of the
  // statement.
  auto made = std::make_unique<TBody>(QWObject.get());
  TBody* body = made.get();
  QWObject->BodyList.Add(std::move(made));
  std::string name = fState->CurrentName;
  if (name.empty()) name = fState->FreeBodyName();
  // The name is recorded even when it came from the file, so that the names made up for later
  // parts avoid it.
  fState->TakeBodyName(name);
  body->SetName(name);
  body->CreateBodyJoint();
  // a free part turns by Cardan angles, regular at the part's start
  if (auto* bj = dynamic_cast<TJoint*>(body->BodyJoint.get()))
    if (auto* six = dynamic_cast<T6DofJoint*>(bj->JointData.get())) six->SetAnglesTypeIndex(1);
  body->QWTag = id;
  // The last part read with an id wins here, unlike a marker, where the first one does.
  fState->PartById[id] = body;
  auto& placement = fState->Placement[body];
  // Written before the arguments are read, so a part without QG and REULER still has an entry: the
  // origin with no turn.
  placement = {TVector3{0.0, 0.0, 0.0}, Identity()};
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    // The try stands inside the loop: a bad argument is logged and the ones after it are still
    // read.
    try {
      // The ground part is tied to the base body by a joint of one etTC element and no etRV or
      // etTV element, so the joint gives it no coordinate to move along. Ground keeps a plain
      // pointer; the model owns the body.
      if (a.Name.empty() && a.Value == "ground") {
        Ground = body;
        auto joint = std::make_unique<TJoint>(QWObject.get());
        TJoint* j = joint.get();
        QWObject->JointList.Add(std::move(joint));
        j->SetName("jGround");
        j->SetElementType(jkComm);
        j->SetBody1(BaseBody.get());
        j->SetBody2(body);
        j->GeneralData()->AppendET(etTC);
        fState->PartById[id] = body;
      } else if (a.Name == "qg") {
        // a.Value is the first number and t holds the rest of the statement, so the list is read
        // from both. rest then starts at the next named argument and t must be set again, or the
        // loop would walk over the second and third number as unnamed arguments.
        const std::vector<double> v = ReadNumberList(t, a.Value, false, rest);
        t = rest;
        placement.first = v.size() == 3 ? TVector3{v[0] * GUnit.LengthFactor, v[1] * GUnit.LengthFactor,
                                                   v[2] * GUnit.LengthFactor}
                                        : TVector3{0.0, 0.0, 0.0};
        body->SetPosition(placement.first);
      } else if (a.Name == "reuler") {
        // The degrees are turned into radians for Euler313. The result goes to the body and to
        // Placement, where ReadJoint and FinishModel take the part's attitude as the data file
        // gives it.
        const std::vector<double> v = ReadNumberList(t, a.Value, true, rest);
        t = rest;
        placement.second =
            v.size() == 3 ? Euler313(v[0] * kPi / 180, v[1] * kPi / 180, v[2] * kPi / 180) : Identity();
        body->SetOrientation(placement.second);
      } else if (a.Name == "mass") {
        body->SetMassBody(Sig(GUnit.MassFactor * ReadNumber(a.Value), 10));
      } else if (a.Name == "cm") {
        int32_t cm = 0;
        // Just the id is kept, because the marker itself is read later. ReadMarker copies its
        // coordinates to the body when the ids match.
        if (!ReadId(a.Value, cm)) throw EQWError("'" + a.Value + "' is not a valid integer value");
        fState->CurrentCM = cm;
      } else if (a.Name == "ip") {
        const std::vector<double> v = ReadNumberList(t, a.Value, false, rest);
        t = rest;
        // The order is the three moments about x, y, z, then the products xy, xz, yz. The missing
        // ones count as 0 in the stored array. The products are written to the body when all six
        // are given.
        if (v.size() >= 3 && v.size() <= 6) {
          const double f = GUnit.Inertia();
          std::array<double, 6> i{};
          for (size_t k = 0; k < v.size(); ++k) i[k] = v[k] * f;
          // The values are also kept by body, as ReadMarker has to turn them when the
          // centre-of-mass marker has axes other than the part's.
          fState->Inertia[body] = i;
          fState->InertiaCount[body] = static_cast<int32_t>(v.size());
          body->SetIXBody(Sig(i[0], 10));
          body->SetIYBody(Sig(i[1], 10));
          body->SetIZBody(Sig(i[2], 10));
          if (v.size() == 6) {
            body->SetIXYBody(Sig(i[3], 10));
            body->SetIXZBody(Sig(i[4], 10));
            body->SetIYZBody(Sig(i[5], 10));
          }
        } else {
          Skipped(4104, "IP");
        }
      }
    } catch (const std::exception& e) {
      Skipped(4104, a.Name + " = " + a.Value);
    }
  }
  // the model's body lists are built once the parts (and their markers) are read
  fState->BodiesChanged = true;
}

void TAdamsImport::ReadMarker(const std::string& s) {
  int32_t id = 0;
  std::string t;
  // 7 is the length of "marker/".
  if (!Head(s, 7, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  TQW3dOrientedPoint* marker = nullptr;
  TBody* body = nullptr;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    try {
      // PART creates the marker, and arguments in front of it are passed over because there is
      // nothing yet to store them in. A second PART is ignored, as marker is then set.
      if (a.Name == "part" && !marker) {
        // the part named, else the last one read
        int32_t part = 0;
        body = QWObject->BodyList.Count() ? QWObject->BodyList.Last() : nullptr;
        // An id that is a number but belongs to no part gives no body and drops the marker, while
        // a value that is no number falls back on the last body in the list.
        if (ReadId(a.Value, part)) {
          const auto it = fState->PartById.find(part);
          if (it != fState->PartById.end()) body = it->second;
          else body = nullptr;
        }
        if (!body) {
          Skipped(4105, "MARKER/" + std::to_string(id) + ", PART = " + a.Value);
          return;
        }
        auto made = std::make_unique<TQW3dOrientedPoint>(QWObject.get());
        marker = made.get();
        if (!fState->CurrentName.empty()) marker->SetName(fState->CurrentName);
        else marker->SetName("marker_" + std::to_string(id));
        marker->SetParent(body);
        marker->QWTag = id;
        // MarkersMade must go up with each marker: FindMarkerByName rebuilds its index when that
        // count has changed.
        fState->MarkerById.emplace(id, marker);
        ++fState->MarkersMade;
        // A marker without QP sits at the origin of its part; the expressions must still hold a
        // value, since joints and forces copy their text.
        for (int32_t j = 1; j <= 3; ++j) marker->SetCoordExpression(j, "0");
        body->OrientedPoints.Add(std::move(made));
      } else if (!marker) {
        continue;
      } else if (a.Name == "qp") {
        const std::vector<double> v = ReadNumberList(t, a.Value, false, rest);
        t = rest;
        if (v.size() < 3) throw EQWError("three coordinates expected");
        TVector3 p;
        for (int32_t j = 1; j <= 3; ++j) {
          p(j) = GUnit.LengthFactor * v[static_cast<size_t>(j - 1)];
          // The expression keeps ten digits, while the numeric value set below keeps the full one.
          // It is set by hand because ReadJoint and GeometryCreate use it before the model need
          // have evaluated the expressions.
          marker->SetCoordExpression(j, Sig(p(j), 10));
        }
        marker->NumericValue = p;
      } else if (a.Name == "reuler") {
        const std::vector<double> v = ReadNumberList(t, a.Value, true, rest);
        t = rest;
        if (v.size() < 3) throw EQWError("three angles expected");
        // The turns are about z, x and z, so k = 1, 2, 3 gives the axes 3, 1, 3. The angles stay
        // in degrees, as ReadNumberList returns them.
        for (int32_t k = 1; k <= 3; ++k) {
          marker->SetAxis(k, k == 2 ? 1 : 3);
          marker->SetAngle(k, v[static_cast<size_t>(k - 1)]);
        }
      }
    } catch (const std::exception& e) {
      Skipped(4104, a.Name + " = " + a.Value);
    }
  }
  if (!marker) {
    Skipped(4105, "MARKER/" + std::to_string(id));
    return;
  }
  // the centre of mass of its part, with the inertia given in the marker's axes
  if (id == fState->CurrentCM && body) {
    for (int32_t j = 1; j <= 3; ++j) body->BodyData->SetCenterExpression(j, marker->GetCoordExpression(j));
    const auto it = fState->Inertia.find(body);
    if (it != fState->Inertia.end() && !Mat3IsIdentity(marker->Orientation)) {
      const std::array<double, 6>& i = it->second;
      TMatrix3 local;
      local(1, 1) = i[0];
      local(2, 2) = i[1];
      local(3, 3) = i[2];
      local(1, 2) = local(2, 1) = i[3];
      local(1, 3) = local(3, 1) = i[4];
      local(2, 3) = local(3, 2) = i[5];
      const TMatrix3 R = marker->Orientation;
      // The moments are given in the marker's axes and the body needs them in its own: J = R *
      // local * transposed R. With the marker turned 90 degrees about z, moments 1 and 2 about its
      // x and y axes become 2 and 1 about those of the part.
      const TMatrix3 J = Mul(Mul(R, local), Transposed(R));
      // Rounding leaves tiny products where the exact result is zero. Values below 1e-14 of the
      // sum of the moments are set to 0, so with moments 1, 2 and 3 the limit is 6e-14.
      auto clean = [](double v, double scale) { return std::fabs(v) < 1e-14 * scale ? 0.0 : v; };
      const double scale = std::fabs(i[0]) + std::fabs(i[1]) + std::fabs(i[2]);
      body->SetIXBody(Sig(clean(J(1, 1), scale), 10));
      body->SetIYBody(Sig(clean(J(2, 2), scale), 10));
      body->SetIZBody(Sig(clean(J(3, 3), scale), 10));
      body->SetIXYBody(Sig(clean(J(1, 2), scale), 10));
      body->SetIXZBody(Sig(clean(J(1, 3), scale), 10));
      body->SetIYZBody(Sig(clean(J(2, 3), scale), 10));
    }
  }
}

// ---------------------------------------------------------------- joints

namespace {

// the frame of a marker in the model frame, from the data file's part placements
struct TFrame {
  // p is the marker's origin and the columns of R are its axes, both in the model frame.
  TVector3 p;
  TMatrix3 R;
};

// Adds a constant shift to the chain of a general joint. With negate set, "0.5" becomes "-(0.5)",
// and the brackets keep a sum such as "a+b" right; an empty or zero text becomes plain "0".
void AppendTC(TGeneralizedJoint& g, const std::array<std::string, 3>& texts, bool negate) {
  TET* tc = g.AppendET(etTC);
  for (int32_t j = 1; j <= 3; ++j) {
    const std::string s = Trim(texts[static_cast<size_t>(j - 1)]);
    tc->TC()->SetCoordExpression(j, negate ? (s.empty() || s == "0" ? std::string("0") : "-(" + s + ")") : s);
  }
}

void AppendRC(TGeneralizedJoint& g, const TMatrix3& rotation) {
  // A turn that changes nothing is left out, so a joint between markers parallel to their parts
  // has no constant turns in its chain.
  if (Mat3IsIdentity(rotation)) return;
  TET* rc = g.AppendET(etRC);
  static_cast<TETrc*>(rc->ETData.get())->SetFromOrientation(Transposed(rotation));
}

std::array<std::string, 3> Coords(TQW3dOrientedPoint* m) {
  return {m->GetCoordExpression(1), m->GetCoordExpression(2), m->GetCoordExpression(3)};
}

}  // namespace

// Three ways lead to a joint: revolute and translational ones become joints with one coordinate,
// given by points and axes; convel has its own kind; the others become a general joint, a chain of
// shifts and turns. The markers must have been read before, since they are looked up by id at
// once.
void TAdamsImport::ReadJoint(const std::string& s) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, 6, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  // Done once, before the first joint is added, so that the bodies and their markers have
  // positions when the joint is fitted between them.
  if (!ComputedPosition) {
    QWObject->OnBodyListChanged(false, true);
    QWObject->CalcSystemPosition(true);
    ComputedPosition = true;
  }
  std::string kindWord;
  TQW3dOrientedPoint *mi = nullptr, *mj = nullptr;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t m = 0;
    if (a.Name.empty()) {
      // The first word without a name is the kind of joint; later ones are left unread.
      if (kindWord.empty()) kindWord = a.Value;
    } else if (a.Name == "i" || a.Name == "j") {
      TQW3dOrientedPoint* p = ReadId(a.Value, m) ? FindMarkerById(m) : nullptr;
      if (!p) Skipped(4107, "JOINT/" + std::to_string(id) + ", " + UpperCase(a.Name) + " = " + a.Value);
      (a.Name == "i" ? mi : mj) = p;
    }
  }
  static const std::set<std::string> kinds = {"revolute", "translational", "cylindrical", "hooke",
                                              "universal", "spherical",     "fixed",       "convel"};
  // A kind outside the set is logged and skipped before the joint is created, so no half-made
  // joint joins the model.
  if (!kinds.count(kindWord)) {
    Skipped(4108, "JOINT/" + std::to_string(id) + ", " + UpperCase(kindWord));
    return;
  }
  // a joint needs both its markers: without one it would join nothing
  if (!mi || !mj) {
    Skipped(4112, "JOINT/" + std::to_string(id));
    return;
  }
  auto made = std::make_unique<TJoint>(QWObject.get());
  TJoint* joint = made.get();
  QWObject->JointList.Add(std::move(made));
  // The ADAMS name is kept as the comment of the joint; the id goes into QWTag, by which
  // ReadMotion finds it.
  joint->SetComments(fState->CurrentName);
  joint->QWTag = id;
  // The weight lasts for the time of the import: FinishModel sets it to 0 for the joints before
  // the model is refreshed.
  joint->UserWeight = 100000.0;
  TBody* b1 = mi ? mi->ParentBody() : nullptr;
  TBody* b2 = mj ? mj->ParentBody() : nullptr;

  // the frames of the markers in the model frame as the data file places the parts
  auto frame = [&](TQW3dOrientedPoint* m) {
    TFrame f{{0.0, 0.0, 0.0}, Identity()};
    if (!m) return f;
    const auto it = fState->Placement.find(m->ParentBody());
    const TVector3 p0 = it == fState->Placement.end() ? TVector3{0.0, 0.0, 0.0} : it->second.first;
    const TMatrix3 S = it == fState->Placement.end() ? Identity() : it->second.second;
    TVector3 q = Apply(S, m->NumericValue);
    f.p = {p0.x + q.x, p0.y + q.y, p0.z + q.z};
    f.R = Mul(S, m->Orientation);
    return f;
  };
  const TFrame fi = frame(mi), fj = frame(mj);

  if (kindWord == "revolute" || kindWord == "translational") {
    const int32_t kind = kindWord == "revolute" ? jkRotat : jkTransl;
    joint->SetElementType(kind);
    joint->AutoPos = true;
    // The cast relies on SetElementType having just made the data for a revolute or sliding joint.
    auto* data = static_cast<T1dofJoint*>(joint->JointData.get());
    // ADAMS turns or slides about the z axes of the two markers
    if (b1) joint->SetBody1(b1);
    if (b2) joint->SetBody2(b2);
    for (int32_t side = 1; side <= 2; ++side) {
      TQW3dOrientedPoint* m = side == 1 ? mi : mj;
      if (!m) continue;
      for (int32_t j = 1; j <= 3; ++j) {
        joint->SetPointExpression(side, j, m->GetCoordExpression(j));
        data->SetPointExpression(side, j, m->GetCoordExpression(j));
      }
      data->JointVectors[static_cast<size_t>(side - 1)] = Column(m->Orientation, 3);
    }
    data->JointModification();
    if (b1 && b2) {
      // a slider whose markers stand apart along the axis: its coordinate is
      // set once the tree is known (the model finish)
      if (kind == jkTransl) {
        const TVector3 d{fi.p.x - fj.p.x, fi.p.y - fj.p.y, fi.p.z - fj.p.z};
        const double along = Vec3Dot(d, Column(fi.R, 3));
        if (along != 0) fState->SliderOffset[joint] = along;
      }
      joint->CalcRelativePosition(true, false);
    }
  } else if (kindWord == "convel") {
    joint->SetElementType(jkConVel);
    if (b1) joint->SetBody1(b1);
    if (b2) joint->SetBody2(b2);
    for (int32_t side = 1; side <= 2; ++side)
      if (TQW3dOrientedPoint* m = side == 1 ? mi : mj) {
        // A convel joint takes the two points, and no axis is set for it.
        for (int32_t j = 1; j <= 3; ++j) {
          joint->SetPointExpression(side, j, m->GetCoordExpression(j));
          if (joint->JointData) static_cast<TBiLinkElement*>(joint->JointData.get())->SetPointExpression(side, j, m->GetCoordExpression(j));
        }
      }
  } else {
    // a chain in the markers' frames: the I frame, the joint's turns (and
    // slide) about its axes, the turn of the J frame left at the start, back
    // from the J frame
    joint->SetElementType(jkComm);
    // The automatic position is left on for cylindrical, hooke and fixed joints of this branch,
    // and off for universal and spherical ones.
    joint->AutoPos = kindWord != "universal" && kindWord != "spherical";
    if (b1) joint->SetBody1(b1);
    if (b2) joint->SetBody2(b2);
    TGeneralizedJoint& g = *joint->GeneralData();
    if (mi) {
      // The chain begins at body 1: a shift to the origin of marker I, then a turn into its axes.
      // What comes next is therefore expressed in the frame of I.
      AppendTC(g, Coords(mi), false);
      AppendRC(g, mi->Orientation);
    }
    // Adds one coordinate about or along an axis of the frame of I. The order of the calls is the
    // order of the turns. A fixed joint adds none, so its chain has constant elements alone.
    auto var = [&](int32_t kind, const TVector3& axis) { g.AppendET(kind)->SetAxis(axis); };
    const TVector3 ex{1.0, 0.0, 0.0}, ey{0.0, 1.0, 0.0}, ez{0.0, 0.0, 1.0};
    if (kindWord == "cylindrical") {
      var(etRV, ez);
      var(etTV, ez);
    } else if (kindWord == "hooke" || kindWord == "universal") {
      var(etRV, ex);
      var(etRV, ey);
    } else if (kindWord == "spherical") {
      var(etRV, ex);
      var(etRV, ey);
      var(etRV, ez);
    }
    // a cylindrical joint whose markers stand apart along the axis: its slide
    // is set once the tree is known (the model finish), as a slider's
    if (kindWord == "cylindrical" && b1 && b2) {
      const TVector3 d{fi.p.x - fj.p.x, fi.p.y - fj.p.y, fi.p.z - fj.p.z};
      const double along = Vec3Dot(d, Column(fi.R, 3));
      if (along != 0) fState->SliderOffset[joint] = along;
    }
    const TMatrix3 Q = Mul(Transposed(fi.R), fj.R);
    if (mi && mj) AppendRC(g, Q);
    // The way back from the frame of J to the axes and origin of body 2: the turn is transposed
    // and comes first, then the shift with its sign changed. It undoes what a chain from body 2 to
    // J would begin with.
    if (mj) {
      AppendRC(g, Transposed(mj->Orientation));
      AppendTC(g, Coords(mj), true);
    }
    g.JointModification();
    if (b1 && b2) joint->CalcRelativePosition(true, false);
  }
}

// ---------------------------------------------------------------- gravity and forces

void TAdamsImport::ReadAccGrav(const std::string& s) {
  // ACCGRAV carries no id, so the text after the 8 characters of "accgrav/" is read straight away.
  // Components that are not given stay 0.
  std::string t = s.substr(8);
  TVector3 g{0.0, 0.0, 0.0};
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, true);
    t = rest;
    try {
      if (a.Name == "igrav") g.x = ReadNumber(a.Value);
      else if (a.Name == "jgrav") g.y = ReadNumber(a.Value);
      else if (a.Name == "kgrav") g.z = ReadNumber(a.Value);
    } catch (const std::exception&) {
      Skipped(4104, a.Name + " = " + a.Value);
    }
  }
  // The model keeps gravity as a multiple of kModelGravity in each direction, so the file's
  // acceleration is brought to metres and seconds and divided by it.
  const double f = GUnit.Acceleration() / kModelGravity;
  QWObject->Gravitation = {Sig(g.x * f, 10), Sig(g.y * f, 10), Sig(g.z * f, 10)};
  // An axis that carries more than 0.95 of the model's gravity becomes the axis for turning the
  // view. The tests run x, y, z and the first hit wins; with gravity at a slant none may pass, and
  // the free style is used.
  const double ax = std::fabs(g.x * f), ay = std::fabs(g.y * f), az = std::fabs(g.z * f);
  QWObject->SetMouseRotationStyle(ax > 0.95 ? mrsX : ay > 0.95 ? mrsY : az > 0.95 ? mrsZ : mrsSphere);
}

// One statement can give two forces: a linear one along the line between the markers, made here,
// and a torque about z, made by SpringDamperTorque from the same text.
void TAdamsImport::ReadSpringDamper(const std::string& s) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, 13, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  TBFrc* force = nullptr;
  TBFrcLinear* law = nullptr;
  TQW3dOrientedPoint *mi = nullptr, *mj = nullptr;
  bool rotational = false;
  // Creates the linear force at the first sign of a translational part: the word itself or K, C,
  // FORCE or LENGTH. Further calls return at once, so any order of arguments works. A purely
  // rotational statement makes no such force.
  auto translational = [&] {
    if (force) return;
    auto made = std::make_unique<TBFrc>(QWObject.get());
    force = made.get();
    QWObject->BFrcList.Add(std::move(made));
    force->SetName(fState->CurrentName.empty() ? "springdamper_" + std::to_string(id) : fState->CurrentName);
    force->BipolarForce->SetForceType(sftLinear);
    law = dynamic_cast<TBFrcLinear*>(force->BFrcData());
  };
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t m = 0;
    // ScaleValueText lets a coefficient be a number or an expression. The arguments of the
    // rotational part just set the flag here; their values are read in SpringDamperTorque.
    if (a.Name.empty() && a.Value == "translational") translational();
    else if (a.Name.empty() && a.Value == "rotational") rotational = true;
    else if (a.Name == "k") { translational(); if (law) law->cStiff = ScaleValueText(a.Value, GUnit.TranslationalStiffness()); }
    else if (a.Name == "c") { translational(); if (law) law->cDiss = ScaleValueText(a.Value, GUnit.TranslationalDamping()); }
    else if (a.Name == "force") { translational(); if (law) law->F0 = ScaleValueText(a.Value, GUnit.ForceFactor); }
    else if (a.Name == "length") { translational(); if (law) law->x0 = ScaleValueText(a.Value, GUnit.LengthFactor); }
    else if (a.Name == "kt" || a.Name == "ct" || a.Name == "torque" || a.Name == "angle") rotational = true;
    else if (a.Name == "i" || a.Name == "j") {
      TQW3dOrientedPoint* p = ReadId(a.Value, m) ? FindMarkerById(m) : nullptr;
      if (!p) Skipped(4107, "SPRINGDAMPER/" + std::to_string(id) + ", " + UpperCase(a.Name) + " = " + a.Value);
      (a.Name == "i" ? mi : mj) = p;
    }
  }
  if (rotational) SpringDamperTorque(s, id);
  // With nothing translational there is neither image nor points to set.
  if (!force) return;
  // the force's own image: a coil spring sized by the free length (or the scene)
  {
    double L = 0;
    // A free length that is empty, zero, infinite or an expression gives no size, so a tenth of
    // the scene is used. With L = 0.3 the coil gets a radius of about 0.1 and a wire of 0.02.
    if (!law || !TryStrToFloat(Trim(law->x0), L) || L == 0 || !std::isfinite(L)) L = QWObject->fObjectSize / 10;
    auto image = std::make_unique<TGraphicObject>(QWObject.get());
    image->SetName(force->GetName());
    auto ge = std::make_unique<TGraphicElement>(QWObject.get());
    ge->SetGrElementType(ge::SPRING3D);
    if (auto* coil = ge->Inp<ISpr3DRec>()) {
      coil->r = ExactText(L / 3);
      coil->d = ExactText(L / 15);
      coil->ncoil = 7;
    }
    // The owner is set while both pointers are still at hand, before the element moves into the
    // image.
    ge->FGrObjectOwner = image.get();
    image->GEList.Add(std::move(ge));
    TGraphicObject* go = image.get();
    QWObject->GOList.Add(std::unique_ptr<TCustomGraphicObject>(image.release()));
    // The force refers to its image by position in the model's list, so the index is taken right
    // after the image was added at the end.
    go->fIndex = QWObject->GOList.Count() - 1;
    force->SetGOIndex(go->fIndex);
  }
  // the force runs from marker I (side 1) to marker J (side 2)
  auto pick = [&](TQW3dOrientedPoint* p, int32_t side) {
    if (!p) return;
    if (side == 1) force->SetBody1(p->ParentBody());
    else force->SetBody2(p->ParentBody());
    // The coordinates are copied as text, so a point follows the expression of the marker and not
    // a rounded number.
    for (int32_t j = 1; j <= 3; ++j) force->SetPointExpression(side, j, p->GetCoordExpression(j));
  };
  pick(mi, 1);
  pick(mj, 2);
  if (!mi) force->EventsCount = 1;
}

// the rotational part of a spring-damper: a linear bushing about z
void TAdamsImport::SpringDamperTorque(const std::string& s, int32_t id) {
  auto made = std::make_unique<TSpecialFrc>(QWObject.get());
  TSpecialFrc* force = made.get();
  QWObject->SFrcList.Add(std::move(made));
  force->SetName(fState->CurrentName.empty() ? "springdamper_" + std::to_string(id) : fState->CurrentName);
  force->SetElementType(SpecialForceKindIndex(sfrcBushing));
  auto* data = dynamic_cast<TBushingForce*>(force->SFrcData.get());
  std::string t;
  // Drops the id, which the caller has already read and checked.
  TArgument head = NextArgument(s.substr(13), t, false);
  (void)head;
  TQW3dOrientedPoint *mi = nullptr, *mj = nullptr;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t m = 0;
    if (!data) break;
    // The parameters lie in groups of three, as in the table of ReadBushing: stiffness 0 to 2,
    // angular stiffness 3 to 5, damping 6 to 8, angular damping 9 to 11. Index 5 and 11 are thus
    // the angular stiffness and damping about z, and index 2 of M0 and OffsetA is z as well.
    if (a.Name == "kt") data->BushingParameters[5] = ScaleValueText(a.Value, GUnit.RotationalStiffness());
    else if (a.Name == "ct") data->BushingParameters[11] = ScaleValueText(a.Value, GUnit.RotationalDamping());
    else if (a.Name == "torque") data->M0[2] = ScaleValueText(a.Value, GUnit.Torque());
    else if (a.Name == "angle") data->OffsetA[2] = ScaleValueText(a.Value, GUnit.AngleFactor);
    else if (a.Name == "i" && ReadId(a.Value, m)) mi = FindMarkerById(m);
    else if (a.Name == "j" && ReadId(a.Value, m)) mj = FindMarkerById(m);
  }
  if (mi) {
    force->SetBody1(mi->ParentBody());
    // The bushing needs the whole frame of the marker, not just its origin, since its parameters
    // hold along the marker's axes.
    if (data) data->sPosition[0]->SetQWOrientedPoint(*mi);
  }
  if (mj) {
    force->SetBody2(mj->ParentBody());
    if (data) data->sPosition[1]->SetQWOrientedPoint(*mj);
  }
}

void TAdamsImport::ReadVariable(const std::string& s, bool diff) {
  int32_t id = 0;
  std::string t;
  // 5 is the length of "diff/", 9 that of "variable/".
  if (!Head(s, diff ? 5 : 9, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  // the initial value of a differential equation's state (its first value)
  double ic = 0;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    // IC is picked up on the way to FUNCTION. The function's text takes the remainder of the
    // statement and ends the loop, so an IC is recognised in front of it.
    if (diff && a.Name == "ic") {
      try {
        ic = ReadNumber(a.Value);
      } catch (const std::exception&) {
        Skipped(4104, a.Name + " = " + a.Value);
      }
      continue;
    }
    // A statement without FUNCTION makes no variable.
    if (a.Name != "function") continue;
    // A user function lives in a compiled routine outside the file, so there is no text to
    // convert; the name is logged and nothing is made.
    if (StartsWith(a.Value, "user(")) {
      Note("User functions are not supported: Diff(" + fState->CurrentName + ") \"" + a.Value + "\"");
      return;
    }
    // NextArgument cut the function at its first comma, so the pieces are joined again:
    // "step(time" and "0,0,1,1)" give back the full call.
    std::string expression = rest.empty() ? a.Value : a.Value + "," + rest;
    std::string name = fState->CurrentName.empty() ? "var_" + std::to_string(id) : fState->CurrentName;
    // an ADAMS/View name with dots is no identifier of the model
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') ch = '_';
    // A variable named like a library function would be read as that function in an expression, so
    // it gets a suffix: "step" becomes "step_var".
    if (IsLibraryFunction(name)) name += "_var";
    // The tag is set before the variable joins the list, as FindElementById reads it when it
    // indexes new elements.
    auto add = [&](const std::string& variableName, int32_t tag, const std::string& text) {
      auto made = std::make_unique<TQWVariable>(QWObject.get());
      made->SetName(variableName);
      made->QWTag = tag;
      made->SetExpression(text);
      QWObject->VarList.Add(std::move(made));
    };
    const std::string converted = ConvertExpression(expression);
    if (!diff) {
      // DIFF and VARIABLE statements number their ids separately. Storing a DIFF under its
      // negative id keeps DIFF/1 and VARIABLE/1 apart, and ConvertExpression looks up DIF with the
      // same minus sign.
      add(name, id, converted);
    } else if (ic == 0) {
      add(name, -id, "integral(" + converted + ")");
    } else {
      // an integrated variable starts at 0: it takes the change of the state
      // from its initial value, and the variable of the ADAMS name (the one
      // DIF names) is the initial value and that change
      const std::string change = name + "_change";
      // The helper gets tag 0, so that no reference by the id of the equation leads to it. For x
      // with the initial value 2 the two variables are x_change = integral(...) and x =
      // x_change+(2); the brackets keep a negative value from making "+-".
      add(change, 0, "integral(" + converted + ")");
      add(name, -id, change + "+(" + ExactText(ic) + ")");
    }
    return;
  }
}

namespace {
// Dots belong to a token so that "0.5" and dotted names stay whole, and bytes from 0x80 up so that
// letters in UTF-8 are not split. isalnum is defined for values of unsigned char, hence the cast.
bool TokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}
// the position of the ")" that closes the "(" at Open; npos when none
size_t ClosingBracket(const std::string& s, size_t open) {
  // Brackets inside quotes are stepped over with their text. In "max(a,b(1))" with open at 3 the
  // level goes to 2 at position 7, back to 1 at 9 and to 0 at 10, which is returned. An unclosed
  // quote or bracket gives npos.
  int32_t level = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '"') {
      const size_t q = s.find('"', i + 1);
      if (q == std::string::npos) return std::string::npos;
      i = q;
    } else if (s[i] == '(') {
      ++level;
    } else if (s[i] == ')' && --level == 0) {
      return i;
    }
  }
  return std::string::npos;
}
}  // namespace

namespace {
// the factor from the file's unit of a measure function's value to the
// model's (1 for angles and for what is no measure)
double MeasureUnit(const std::string& name, const TUnit& u) {
  // For a file in millimetres and seconds "dx" has the factor 0.001, and so has "vx"; "wx" has 1.
  // In milliseconds "vx" in millimetres has 0.001 / 0.001 = 1. ConvertExpression divides the
  // model's measure by this factor.
  static const std::set<std::string> lengths = {"dm", "dx", "dy", "dz"};
  static const std::set<std::string> velocities = {"vm", "vr", "vx", "vy", "vz"};
  static const std::set<std::string> accelerations = {"accm", "accx", "accy", "accz"};
  static const std::set<std::string> turns = {"wm", "wx", "wy", "wz"};
  static const std::set<std::string> turnRates = {"wdtm", "wdtx", "wdty", "wdtz"};
  if (lengths.count(name)) return u.LengthFactor;
  if (velocities.count(name)) return u.LengthFactor / u.TimeFactor;
  if (accelerations.count(name)) return u.Acceleration();
  if (turns.count(name)) return 1.0 / u.TimeFactor;
  if (turnRates.count(name)) return 1.0 / (u.TimeFactor * u.TimeFactor);
  return 1.0;
}
}  // namespace

// ADAMS function expressions in the expression language of the model: signs
// simplified, commas outside calls dropped (a function continued on the next
// line), degree numbers, time and the angle constants, marker ids as the
// quoted names of the markers, variables by their ids
std::string TAdamsImport::ConvertExpression(const std::string& text) {
  // The function calls itself for arguments, so a text of thousands of nested brackets could
  // exhaust the stack; 200 levels end it with an error. The count is taken back by hand before the
  // throw, because the guard that does it otherwise is created just after.
  if (++fConvertDepth > 200) {
    --fConvertDepth;
    throw EQWError("expression nested too deeply");
  }
  struct TDepth {
    int32_t& d;
    ~TDepth() { --d; }
  } depth{fConvertDepth};
  std::string s = text;
  SimplifySigns(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    // Quoted names are copied untouched. The second conversion in ReadVariables meets marker names
    // which the first one put in, and must not take them apart.
    if (c == '"') {
      const size_t q = s.find('"', i + 1);
      const size_t end = q == std::string::npos ? s.size() : q + 1;
      out += s.substr(i, end - i);
      i = end;
      continue;
    }
    // Commas between arguments do not come here: a library call is taken as a whole below, with
    // its commas.
    if (c == ',') {
      ++i;
      continue;
    }
    if (!TokenChar(c)) {
      out += c;
      ++i;
      continue;
    }
    // Takes the longest run of token characters. A sign ends the run, so a number with a signed
    // exponent comes in two parts: for "5.0e-002" the run is "5.0e", and the sign and digits are
    // added by the test that follows. Without it the minus would become a subtraction.
    size_t j = i;
    while (j < s.size() && TokenChar(s[j])) ++j;
    // the exponent of a number ("5.0e-002")
    if (std::isdigit(static_cast<unsigned char>(c)) && j < s.size() && (s[j] == '+' || s[j] == '-') &&
        (s[j - 1] == 'e' || s[j - 1] == 'E')) {
      ++j;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    }
    std::string token = s.substr(i, j - i);
    const std::string low = LowerCase(token);
    // Blanks between a name and its bracket are allowed for, so "sin (x)" counts as a call.
    size_t k = j;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    // a function of ADAMS that the expression library lacks cannot be converted
    if (k < s.size() && s[k] == '(' && !IsLibraryFunction(low) && !std::isdigit(static_cast<unsigned char>(c)))
      throw EQWError("the function " + UpperCase(low) + " is not known");
    if (k < s.size() && s[k] == '(' && IsLibraryFunction(low)) {
      // Without a closing bracket the arguments run to the end of the text, and i goes there too,
      // so the loop ends.
      const size_t close = ClosingBracket(s, k);
      const size_t argEnd = close == std::string::npos ? s.size() : close;
      std::vector<std::string> parts = SplitArguments(s.substr(k + 1, argEnd - k - 1));
      i = close == std::string::npos ? s.size() : close + 1;
      // a variable by its id, once the variables are read
      if ((low == "dif" || low == "varval") && !parts.empty()) {
        // In the first conversion the lookup is skipped and the call is written out as it came,
        // with its id. Once fVariablesRead is set the call is replaced by the variable's name. An
        // id with no variable leaves the call as it is.
        int32_t id = 0;
        TBasicElement* v = fVariablesRead && ReadId(parts[0], id) ? FindElementById(etVariable, low == "dif" ? -id : id)
                                                                  : nullptr;
        // the model's expressions name a variable by its bare identifier (a
        // quoted name is an element's)
        if (v) {
          out += v->GetName();
          continue;
        }
      } else if (low == "step") {
        if (!parts.empty()) parts[0] = ConvertExpression(parts[0]);
      } else {
        // The library tells what each argument is. Where a point, vector or frame is expected, a
        // marker id becomes a quoted name: 12 turns into "arm.tip" for marker tip of body arm.
        // General arguments are converted in their turn. With more arguments than the function
        // takes, its types are not used and each one is converted as an expression.
        TQWCustomFunction* f = FindLibraryFunction(low);
        const bool fits = f && f->NArgMax >= static_cast<int32_t>(parts.size());
        for (size_t n = 0; n < parts.size(); ++n) {
          const TArgumentType kind = fits ? f->ArgType(static_cast<int32_t>(n)) : atGeneralFunction;
          if (kind == atPoint || kind == atVector || kind == atOrientedPoint) {
            int32_t id = 0;
            // An argument that is no integer is left alone. After the first conversion these
            // places hold quoted names, so the second one passes over them.
            if (!ReadId(parts[n], id)) continue;
            if (TQW3dOrientedPoint* m = FindMarkerById(id))
              if (TBody* b = m->ParentBody()) parts[n] = "\"" + b->GetName() + "." + m->GetName() + "\"";
          } else if (kind == atGeneralFunction || !fits) {
            parts[n] = ConvertExpression(parts[n]);
          }
        }
      }
      // The name is written in lower case and the arguments trimmed.
      std::string call = low + "(";
      for (size_t n = 0; n < parts.size(); ++n) call += (n ? "," : "") + Trim(parts[n]);
      call += ")";
      // a measure of the model is in metres and seconds, one of ADAMS in the
      // file's units, as the numbers beside it are
      const double unit = fRescan ? 1.0 : MeasureUnit(low, GUnit);
      out += unit == 1.0 ? call : "(" + call + "/" + ExactText(unit) + ")";
      continue;
    }
    // identifiers: degree numbers, time (in the file's unit), the angle constants
    if (low == "time") token = GUnit.TimeFactor == 1.0 ? "t" : "(t/" + ExactText(GUnit.TimeFactor) + ")";
    else if (low == "rtod") token = "57.29577951308232";
    else if (low == "dtor") token = "0.017453292519943295";
    else if (low.size() >= 2 && low.back() == 'd') {
      // A number that ends in "d" is in degrees: "30d" becomes 30 * pi / 180, about 0.5236. A word
      // such as "speed" also ends in d, but what is left of it is no number, so it stays as it is.
      double v = 0;
      if (TryStrToFloat(low.substr(0, low.size() - 1), v)) token = ExactText(v * kPi / 180);
    }
    out += token;
    i = j;
  }
  return out;
}

void TAdamsImport::ReadSForce(const std::string& s) {
  std::string name = fState->CurrentName;
  // The suffix goes so that the force bears the name of the element it belongs to: "damper_force"
  // gives "damper". A name that is just "_force" is kept, as nothing would be left.
  if (name.size() > 6 && name.compare(name.size() - 6, 6, "_force") == 0) name.erase(name.size() - 6);
  int32_t id = 0;
  std::string t;
  if (!Head(s, 7, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  std::unique_ptr<TBFrc> made;
  bool torque = false;
  TQW3dOrientedPoint *mi = nullptr, *mj = nullptr;
  std::string expression;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t m = 0;
    // The first of the words ROTATIONAL and TRANSLATIONAL decides what is made. A torque is held
    // by the same pointer as a force, so the code after the loop serves both.
    if (a.Name.empty() && a.Value == "rotational" && !made) {
      made = std::make_unique<TSTrq>(QWObject.get());
      torque = true;
    } else if (a.Name.empty() && a.Value == "translational" && !made) {
      made = std::make_unique<TBFrc>(QWObject.get());
    } else if (a.Name.empty() && a.Value == "actiononly") {
      Skipped(4109, "SFORCE/" + std::to_string(id));
      return;
    } else if (a.Name == "i" || a.Name == "j") {
      TQW3dOrientedPoint* p = ReadId(a.Value, m) ? FindMarkerById(m) : nullptr;
      if (!p) Skipped(4107, "SFORCE/" + std::to_string(id) + ", " + UpperCase(a.Name) + " = " + a.Value);
      (a.Name == "i" ? mi : mj) = p;
    } else if (a.Name == "function") {
      // The function takes the remainder of the statement, commas included; clearing t ends the
      // loop.
      expression = rest.empty() ? a.Value : a.Value + "," + rest;
      t.clear();
    }
  }
  if (!made) return;
  made->SetName(name.empty() ? "sforce_" + std::to_string(id) : name);
  made->QWTag = id;
  if (!expression.empty()) {
    // The type comes first, as it provides the law object that the next line asks for.
    made->BipolarForce->SetForceType(sftExpression);
    if (auto* law = dynamic_cast<TBFrcExpression*>(made->BFrcData())) {
      // a torque function gives force times length, whatever the angle unit
      const double f = torque ? GUnit.Torque() : GUnit.ForceFactor;
      // The function yields a value in the file's units, so the factor multiplies the whole in
      // brackets. A file in kilonewtons with the function "5*time" gives "(5*t)*1000".
      law->Expression = "(" + ConvertExpression(expression) + ")*" + Sig(f, 6);
    }
  }
  auto pick = [&](TQW3dOrientedPoint* p, int32_t side) {
    if (!p) return;
    if (side == 1) made->SetBody1(p->ParentBody());
    else made->SetBody2(p->ParentBody());
    for (int32_t j = 1; j <= 3; ++j) made->SetPointExpression(side, j, p->GetCoordExpression(j));
    // A torque also needs the axes of the marker, so its position takes the full frame besides the
    // point.
    if (torque) {
      auto* trq = static_cast<TSTrq*>(made.get());
      trq->GetPosition(side).SetQWOrientedPoint(*p);
    }
  };
  pick(mj, 1);
  pick(mi, 2);
  // The force joins its list last, when it is complete; before that the unique pointer owns it.
  if (torque) QWObject->STrqList.Add(std::move(made));
  else QWObject->BFrcList.Add(std::move(made));
}

void TAdamsImport::ReadMotion(const std::string& s) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, 7, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  bool displacement = true, rotational = false;
  TJoint* joint = nullptr;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t j = 0;
    // The words for the kind of motion have to be known when FUNCTION is met, because the motion
    // is applied there and then.
    if (a.Name.empty() && (a.Value == "velocity" || a.Value == "acceleration")) displacement = false;
    else if (a.Name.empty() && (a.Value == "rotation" || a.Value == "rotational")) rotational = true;
    else if (a.Name == "joint") {
      // The joint must have been made in the first pass. A joint whose kind was skipped there is
      // missing here and gets its own log entry.
      joint = ReadId(a.Value, j) ? dynamic_cast<TJoint*>(FindElementById(etJoint, j)) : nullptr;
      if (!joint) Skipped(4107, "MOTION/" + std::to_string(id) + ", JOINT = " + a.Value);
    } else if (a.Name == "function") {
      const std::string expression = rest.empty() ? a.Value : a.Value + "," + rest;
      t.clear();
      // The function would have to be integrated to give a displacement, so a motion given by
      // velocity or acceleration is logged and left out.
      if (!displacement) {
        Skipped(4101, "MOTION/" + std::to_string(id));
        return;
      }
      if (!joint || !joint->GeneralData()) return;
      // ADAMS drives the I marker relative to the J marker; a time-given
      // coordinate moves body 2 (J) relative to body 1 (I), so the function
      // is negated. Its angles are radians already (degrees carry "d"), its
      // lengths are in the file's unit
      const std::string converted = ConvertExpression(expression);
      // For a slider with the function "10*time" in millimetres the text is "-(10*t)*0.001". The
      // minus applies to the whole function because of the brackets.
      const std::string text =
          rotational ? "-(" + converted + ")" : "-(" + converted + ")*" + ExactText(GUnit.LengthFactor);
      bool changed = false;
      // A coordinate is changed when its nature matches the motion, so on a cylindrical joint a
      // rotation leaves the slide free, and a translation leaves the turn free.
      for (TET* et : joint->GeneralData()->ETList)
        if (et && et->IsVariable() && et->IsRotation() == rotational) {
          et->ConvertToTimeFunction(text);
          changed = true;
        }
      // FinishModel looks at the time dependence and does not give a driven slider the start
      // offset of its markers.
      if (changed)
        if (auto* d = dynamic_cast<T1dofJoint*>(joint->JointData.get())) d->fTimeDependent = true;
    }
  }
}

void TAdamsImport::ReadJPrim(const std::string& s) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, 6, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  auto made = std::make_unique<TJoint>(QWObject.get());
  TJoint* joint = made.get();
  QWObject->JointList.Add(std::move(made));
  joint->SetName(fState->CurrentName);
  joint->QWTag = id;
  // The joint starts as a mate; the word ORIENTATION turns it into a joint of another kind after
  // the loop, once the arguments are known.
  joint->SetElementType(jkMate);
  TQW3dOrientedPoint *mi = nullptr, *mj = nullptr;
  std::array<int32_t, 2> manifold{mfNone, mfNone};
  bool orientation = false;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t m = 0;
    auto* mate = dynamic_cast<TMateJoint*>(joint->JointData.get());
    if (a.Name.empty() && mate) {
      struct TKind {
        const char* word;
        int32_t a, b, type;
      };
      static const TKind kinds[] = {{"atpoint", 1, 1, mtCoincident}, {"inline", 1, 2, mtCoincident},
                                    {"inplane", 1, 3, mtCoincident}, {"parallel_axes", 2, 2, mtParallel},
                                    {"perpendicular", 2, 2, mtPerpendicular}};
      for (const TKind& k : kinds)
        if (a.Value == k.word) {
          mate->SetManifoldFromCad(1, k.a);
          mate->SetManifoldFromCad(2, k.b);
          mate->SetMateType(k.type);
          // The types are noted as the mate reports them and written back at the end, after points
          // and vectors have been set.
          manifold = {mate->GetManifoldType(1), mate->GetManifoldType(2)};
        }
      if (a.Value == "orientation") orientation = true;
    } else if (a.Name == "i" || a.Name == "j") {
      TQW3dOrientedPoint* p = ReadId(a.Value, m) ? FindMarkerById(m) : nullptr;
      if (!p) Skipped(4107, "JPRIM/" + std::to_string(id) + ", " + UpperCase(a.Name) + " = " + a.Value);
      (a.Name == "i" ? mi : mj) = p;
    }
  }
  if (orientation) {
    // ORIENTATION holds the attitude and leaves the position free: of the six coordinates the last
    // three, index 3 to 5, are switched off.
    joint->SetElementType(jk6Dof);
    if (auto* g = joint->GeneralData())
      for (int32_t k = 3; k <= 5; ++k)
        if (TET* et = g->GetVariableET(k)) et->SetEnabled(false);
  }
  for (int32_t side = 1; side <= 2; ++side) {
    TQW3dOrientedPoint* p = side == 1 ? mi : mj;
    if (!p) {
      if (side == 1) joint->EventsCount = 1;
      continue;
    }
    if (side == 1) joint->SetBody1(p->ParentBody());
    else joint->SetBody2(p->ParentBody());
    // The data object tells which of the two kinds the joint has become. One with six coordinates
    // takes the frame of the marker, a mate the point and the z axis as its direction.
    if (auto* six = dynamic_cast<T6DofJoint*>(joint->JointData.get())) {
      six->Position[static_cast<size_t>(side - 1)]->SetQWOrientedPoint(*p);
    } else if (auto* mate = dynamic_cast<TMateJoint*>(joint->JointData.get())) {
      for (int32_t j = 1; j <= 3; ++j) {
        joint->SetPointExpression(side, j, p->GetCoordExpression(j));
        mate->SetPointExpression(side, j, p->GetCoordExpression(j));
      }
      mate->JointVectors[static_cast<size_t>(side - 1)] = Column(p->Orientation, 3);
    }
  }
  // This has to come after the loop over the sides, so that the manifold types chosen by the key
  // word are the ones that remain.
  if (auto* mate = dynamic_cast<TMateJoint*>(joint->JointData.get())) mate->fManifoldType = manifold;
  joint->SetName(fState->CurrentName);
}

// Serves BUSHING and FIELD. Both become a bushing between two markers; the parameters are read for
// BUSHING, while a FIELD gets its name, id and markers.
void TAdamsImport::ReadBushing(const std::string& s, bool field) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, field ? 6 : 8, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  auto made = std::make_unique<TSpecialFrc>(QWObject.get());
  TSpecialFrc* force = made.get();
  QWObject->SFrcList.Add(std::move(made));
  std::string name = fState->CurrentName;
  if (field) {
    const size_t at = name.find("_field");
    if (at != std::string::npos && name.size() >= 6) name.erase(name.size() - 6);
  }
  force->SetName(name.empty() ? (field ? "field_" : "bushing_") + std::to_string(id) : name);
  force->QWTag = id;
  // The element type must be set before the data is asked for, since the cast below looks for the
  // bushing's data.
  force->SetElementType(SpecialForceKindIndex(sfrcBushing));
  auto* data = dynamic_cast<TBushingForce*>(force->SFrcData.get());
  TQW3dOrientedPoint *mi = nullptr, *mj = nullptr;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t m = 0;
    try {
      if (a.Name == "i" || a.Name == "j") {
        TQW3dOrientedPoint* p = ReadId(a.Value, m) ? FindMarkerById(m) : nullptr;
        if (!p) Skipped(4107, UpperCase(field ? "field/" : "bushing/") + std::to_string(id) + ", " + UpperCase(a.Name) + " = " + a.Value);
        (a.Name == "i" ? mi : mj) = p;
      } else if (!field && data && !a.Name.empty()) {
        // first is the index of the x value; y and z follow it. "k=100,200,300" in newtons and
        // millimetres thus fills the parameters 0, 1 and 2 with 100000, 200000 and 300000.
        struct TField {
          const char* name;
          int32_t first;  // parameter index, or -1 F0, -2 M0
          double factor;
        };
        const TField fields[] = {{"force", -1, GUnit.ForceFactor},
                                 {"torque", -2, GUnit.Torque()},
                                 {"k", 0, GUnit.TranslationalStiffness()},
                                 {"kt", 3, GUnit.RotationalStiffness()},
                                 {"c", 6, GUnit.TranslationalDamping()},
                                 {"ct", 9, GUnit.RotationalDamping()}};
        for (const TField& f : fields) {
          if (a.Name != f.name) continue;
          const std::vector<double> v = ReadNumberList(t, a.Value, false, rest);
          t = rest;
          // A list with other than three values leaves the parameters as they were; its numbers
          // have been consumed all the same, so the loop goes on at the next name.
          if (v.size() != 3) break;
          for (size_t k = 0; k < 3; ++k) {
            const std::string text = Sig(v[k] * f.factor, 6);
            if (f.first == -1) data->F0[k] = text;
            else if (f.first == -2) data->M0[k] = text;
            else data->BushingParameters[static_cast<size_t>(f.first) + k] = text;
          }
        }
      }
    } catch (const std::exception&) {
      Skipped(4104, a.Name + " = " + a.Value);
    }
  }
  if (mi) {
    force->SetBody1(mi->ParentBody());
    if (data) data->sPosition[0]->SetQWOrientedPoint(*mi);
  }
  if (mj) {
    force->SetBody2(mj->ParentBody());
    if (data) data->sPosition[1]->SetQWOrientedPoint(*mj);
  }
}

void TAdamsImport::ReadMatrix(const std::string& s) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, 7, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  bool rowOrder = false;
  int32_t rows = 0, columns = 0;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    // A matrix counts as stored by columns unless the file says RORDER.
    if (a.Name == "full") rowOrder = a.Value == "rorder";
    else if (a.Name == "rows") ReadId(a.Value, rows);
    else if (a.Name == "columns") ReadId(a.Value, columns);
    else if (a.Name == "values" && rows >= 1 && columns >= 1 && int64_t{rows} * columns <= int64_t(kMaxListValues)) {
      std::string after;
      std::vector<double> v;
      try {
        v = ReadNumberList(rest, a.Value, false, after);
      } catch (const std::exception&) {
        Skipped(4104, "MATRIX/" + std::to_string(id) + ", VALUES");
        return;
      }
      // A list of the wrong length cannot be assigned to rows, so the matrix is dropped and a
      // curve that asks for it will report it missing.
      if (v.size() != size_t(rows) * size_t(columns)) {
        Skipped(4104, "MATRIX/" + std::to_string(id) + ", VALUES");
        return;
      }
      std::vector<std::vector<double>> m(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
      // The result is a vector of rows whichever way the file stores it. With 2 rows and 3 columns
      // the first value of the second row is v[3] in row order and v[1] in column order.
      for (size_t r = 0; r < size_t(rows); ++r)
        for (size_t c = 0; c < size_t(columns); ++c)
          m[r][c] = rowOrder ? v[r * size_t(columns) + c] : v[c * size_t(rows) + r];
      // The two arrays go together: the id at a position belongs to the matrix at the same
      // position, so they must grow in step.
      MatrixArray.push_back(std::move(m));
      MatrixIndexArray.push_back(id);
      return;
    }
  }
}

void TAdamsImport::ReadCurve(const std::string& s) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, 6, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  auto made = std::make_unique<TQWCurve>(QWObject.get());
  TQWCurve* curve = made.get();
  QWObject->CurveList.Add(std::move(made));
  curve->SetName(fState->CurrentName.empty() ? "curve_" + std::to_string(id) : fState->CurrentName);
  curve->QWTag = id;
  bool closed = false;
  // The order used when the statement gives none, or one that is no integer.
  int32_t order = 4;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t m = 0;
    if (a.Name.empty() && a.Value == "closed") closed = true;
    else if (a.Name == "order") ReadId(a.Value, order);
    else if (a.Name == "matrix" && ReadId(a.Value, m)) {
      size_t k = 0;
      while (k < MatrixIndexArray.size() && MatrixIndexArray[k] != m) ++k;
      if (k == MatrixIndexArray.size() || MatrixArray[k].size() < 2 || MatrixArray[k][0].size() < 3) {
        Skipped(4107, "CURVE/" + std::to_string(id) + ", MATRIX = " + a.Value);
        continue;
      }
      curve->SetCurveType(ct3DPoints);
      auto* data = dynamic_cast<TQWCurve3DPoints*>(curve->CurveData.get());
      if (!data) continue;
      // ORDER and CLOSED take effect as far as they were read when MATRIX is met.
      data->SetOrder(order);
      std::vector<TVector3> points;
      for (const std::vector<double>& row : MatrixArray[k])
        points.push_back({row[0] * GUnit.LengthFactor, row[1] * GUnit.LengthFactor, row[2] * GUnit.LengthFactor});
      if (closed && points.size() > 1) {
        // A closed curve often repeats its first point at the end. With the curve set periodic
        // that point would be double, so it is removed when the two are within 1e-8 m of each
        // other.
        const TVector3 d{points.back().x - points.front().x, points.back().y - points.front().y,
                         points.back().z - points.front().z};
        if (Vec3Length(d) <= 1e-8) points.pop_back();
        data->Periodic = true;
      }
      for (const TVector3& p : points) data->AddPoint(p);
      // The curve is set up after its last point, since the type, order and period have to be
      // known as well.
      curve->Init();
    }
  }
}

void TAdamsImport::ReadPointCurve(const std::string& s) {
  int32_t id = 0;
  std::string t;
  if (!Head(s, 5, id, t)) {
    Skipped(4103, s.substr(0, 40));
    return;
  }
  auto made = std::make_unique<TContFrc>(QWObject.get());
  TContFrc* contact = made.get();
  QWObject->CFrcList.Add(std::move(made));
  const std::string name = fState->CurrentName.empty() ? "ptcv_" + std::to_string(id) : fState->CurrentName;
  contact->SetName(name);
  contact->QWTag = id;
  contact->SetElementType(ckPointCurve);
  auto* data = dynamic_cast<TContPointCurve*>(contact->CFrcData.get());
  if (!data) return;
  // the contact has no friction
  data->f.clear();
  data->F0.clear();
  TQW3dOrientedPoint *mi = nullptr, *rm = nullptr;
  TQWCurve* copy = nullptr;
  // The references are collected first and used after the loop, because RM and CURVE may come in
  // either order and the copy has to be placed at RM.
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    int32_t v = 0;
    if (a.Name == "i" || a.Name == "rm") {
      TQW3dOrientedPoint* p = ReadId(a.Value, v) ? FindMarkerById(v) : nullptr;
      if (!p) Skipped(4107, "PTCV/" + std::to_string(id) + ", " + UpperCase(a.Name) + " = " + a.Value);
      (a.Name == "i" ? mi : rm) = p;
    } else if (a.Name == "curve") {
      // the curve of that id (curves read before the contact); each contact
      // moves a copy of its own with the reference marker
      TQWCurve* source = nullptr;
      // The first curve with the id is taken. A copy made earlier for this contact is excluded, as
      // are the copies of other contacts when the id is not 0, since their tag is 0.
      if (ReadId(a.Value, v))
        for (TBasicElement* e : QWObject->CurveList)
          if (auto* c = dynamic_cast<TQWCurve*>(e); c && c != copy && c->QWTag == v && !source) source = c;
      if (!source) {
        Skipped(4104, "PTCV/" + std::to_string(id) + ", CURVE = " + a.Value);
        continue;
      }
      auto twin = std::make_unique<TQWCurve>(QWObject.get());
      copy = twin.get();
      // ElAssign is given the source, so the tag is set to 0 after it: a copy that kept the id
      // could be mistaken for the original by a later contact.
      copy->ElAssign(source, false);
      copy->QWTag = 0;
      QWObject->CurveList.Add(std::move(twin));
      copy->SetName(name + "_" + source->GetName());
      data->Curve = copy;
    }
  }
  if (mi) {
    for (int32_t k = 1; k <= 3; ++k) data->SetPointExpression(k, mi->GetCoordExpression(k));
    contact->SetBody1(mi->ParentBody());
  }
  if (rm) {
    // The copy is moved, not the source, so two contacts on one curve can sit at different
    // markers.
    if (copy) copy->sPosition->SetQWOrientedPoint(*rm);
    contact->SetBody2(rm->ParentBody());
  }
}

// ---------------------------------------------------------------- finishing

void TAdamsImport::FinishModel() {
  // the images of the command file join the model's graphic objects
  for (TBody* body : QWObject->BodyList) {
    const auto it = fState->Images.find(body);
    if (it == fState->Images.end() || !it->second) continue;
    // The plain pointer is kept because the unique pointer gives up the image in the next line.
    // The body refers to it by its index in the list.
    TGraphicObject* go = it->second.get();
    QWObject->GOList.Add(std::unique_ptr<TCustomGraphicObject>(it->second.release()));
    go->fIndex = QWObject->GOList.Count() - 1;
    body->SetGOIndex(go->fIndex);
    body->BodyGO = nullptr;
  }
  fState->Images.clear();
  for (TBasicElement* e : QWObject->JointList)
    if (auto* j = dynamic_cast<TJoint*>(e)) j->UserWeight = 0;
  QWObject->SetModified(true);
  QWObject->Refresh(true);
  // the scene's size from the images, its step and grid from that
  const double size = QWObject->CalcObjectSize() * 0.5;
  if (std::isfinite(size) && size > 0) {
    QWObject->SetObjectSize(size);
    QWObject->LinearIncrement = size / 20;
    double grid = size;
    TryStrToFloat(FloatToStrGeneral(size, 1), grid);
    QWObject->SetGridStep(grid);
  }
  // the body list and its tree afresh, and the assembly of the data file
  QWObject->OnBodyListChanged(false, true);
  QWObject->CalcSystemPosition(true);
  // the sliders and cylindrical joints whose markers start apart: a joint
  // coordinate runs from the body nearer the base to the other, so the I
  // marker's displacement from the J marker is the coordinate when the tree
  // runs from body 2 (J) to body 1 (I), and its negative otherwise
  for (const auto& [j, along] : fState->SliderOffset) {
    // With 0.3 noted in ReadJoint the coordinate is 0.3 when direction is negative, and -0.3
    // otherwise.
    const double coordinate = j->direction < 0 ? along : -along;
    if (auto* data = dynamic_cast<T1dofJoint*>(j->JointData.get())) {
      // A slider driven by a motion takes its coordinate from the function, so the offset must not
      // overwrite it.
      if (j->Kind() != jkTransl || data->GetTimeDependent()) continue;
      data->SetCoordinate(coordinate);
      data->JointModification();
    } else if (TGeneralizedJoint* g = j->GeneralData()) {
      // a cylindrical joint: the slide along its axis
      TET* slide = nullptr;
      // The first sliding element is the slide of the cylindrical joint, as its chain has just
      // one.
      for (TET* et : g->ETList)
        if (et && et->GetETType() == etTV && !slide) slide = et;
      if (!slide) continue;
      slide->SetCoord0(coordinate);
      g->JointModification();
    } else {
      continue;
    }
    j->CalcRelativePosition(true, false);
  }
  // The positions are recalculated once for all the joints changed, and not at all when there are
  // none.
  if (!fState->SliderOffset.empty()) QWObject->CalcSystemPosition(true);
  // a rotational or sliding joint keeps the turn the ADAMS parts had about its axis
  for (TBasicElement* e : QWObject->JointList) {
    auto* j = dynamic_cast<TJoint*>(e);
    if (!j || (j->Kind() != jkRotat && j->Kind() != jkTransl)) continue;
    TBody *b1 = j->GetBody1(), *b2 = j->GetBody2();
    const auto i1 = fState->Placement.find(b1), i2 = fState->Placement.find(b2);
    // Joints with the base body, or others without an entry, have no attitude in the file to
    // compare with.
    if (i1 == fState->Placement.end() || i2 == fState->Placement.end()) continue;
    auto* data = dynamic_cast<T1dofJoint*>(j->JointData.get());
    if (!data) continue;
    // The attitude of body 2 as seen from body 1 according to the data file.
    const TMatrix3 R = Mul(Transposed(i1->second.second), i2->second.second);
    // Rebuilds the joint with its present angle and sums the differences of the nine matrix
    // entries between the file's attitude and the joint's. It changes the joint, so it has to run
    // again after each change of ConstA.
    auto error = [&] {
      data->JointModification();
      j->CalcRelativePosition(true, false);
      double s = 0;
      for (int32_t n = 0; n < 9; ++n) s += std::fabs(R.m[n] - j->A12.m[n]);
      return s;
    };
    const double before = error();
    if (before < 1e-10) continue;
    // D is the turn still missing. Its angle follows from the trace: for 30 degrees the trace is 1
    // + 2 * 0.866 = 2.732, and (2.732 - 1) / 2 = 0.866. Rounding can push that a little beyond 1,
    // where acos gives no number, hence the clamp.
    TMatrix3 D = Mul(R, Transposed(j->A12));
    const double c = std::clamp((D(1, 1) + D(2, 2) + D(3, 3) - 1) / 2, -1.0, 1.0);
    const double angle = std::acos(c) * 180 / kPi;
    const double start = data->ConstA;
    // acos does not tell the sense of the turn, so both are tried and the better one is kept. The
    // search starts from the present angle, which stays if neither improves on it.
    double best = before, bestA = start;
    for (double a : {start + angle, start - angle}) {
      data->ConstA = a;
      const double e2 = error();
      if (e2 < best) {
        best = e2;
        bestA = a;
      }
    }
    data->ConstA = bestA;
    // Run once more for its effect: the last trial may have been the worse one, and the joint must
    // be rebuilt with the angle chosen.
    error();
  }
  QWObject->OnBodyListChanged(false, true);
  QWObject->CalcSystemPosition(true);
}

// The order of the steps is fixed. Variables need the markers, forces need the variables and
// joints, the command file needs the names of markers and forces, and FinishModel needs the images
// and offsets. True means QWObject holds the finished model; on false error has the reason.
bool TAdamsImport::Run(std::string& error) {
  QWObject = std::make_unique<TQWMBSObject>(nullptr);
  // ADAMS has no gravity but what an ACCGRAV statement gives
  QWObject->Gravitation = {"0", "0", "0"};
  Ground = nullptr;
  ComputedPosition = false;
  ModelName.clear();
  MatrixArray.clear();
  MatrixIndexArray.clear();
  *fState = TState();
  fVariablesRead = false;
  Stopped = false;
  try {
    ReadDataFile();
    ReadVariables();
    ReadForcesAndMotions();
    if (!CMDFile.empty()) ReadCommandFile();
    FinishModel();
  } catch (const TImportStopped&) {
    // a stopped import keeps nothing of what it read
    Stopped = true;
    error = GetResText(4145);
    *fState = TState();
    // The state was emptied first, because its images were made for this model and its maps hold
    // pointers into it.
    QWObject.reset();
    Ground = nullptr;
    return false;
  } catch (const std::exception& e) {
    // Other errors end the import as well, but the model is left as far as it was built; a later
    // Run replaces it.
    error = e.what();
    return false;
  }
  return true;
}

std::string TAdamsImport::Import(const std::string& admText, const std::string& cmdText, std::string& error) {
  // The texts are decoded before they are split, so the line numbers in the log are those of the
  // decoded file.
  ADMFile = SplitTextLines(DecodeText(admText));
  CMDFile = cmdText.empty() ? std::vector<std::string>() : SplitTextLines(DecodeText(cmdText));
  // An empty result stands for failure, with the reason in error.
  if (!Run(error)) return {};
  return QWObject->SaveToString();
}

// ---------------------------------------------------------------- command file (geometry is not built yet)

std::string TAdamsImport::NextCommand(int32_t& index) {
  // Joins a command that runs over several lines. index is the last line used, as in
  // NextStatement, and lines that begin with "!" are passed over.
  const int32_t n = static_cast<int32_t>(CMDFile.size());
  while (index + 1 < n && StartsWith(TrimLeft(CMDFile[static_cast<size_t>(index + 1)]), "!")) ++index;
  if (index + 1 >= n) return {};
  ++index;
  std::string result = CMDFile[static_cast<size_t>(index)];
  // A line goes on while it ends in "&", blanks aside. The sign stays in the text, because
  // PrepareCommand turns it into the comma between arguments. Both the number of lines and the
  // length are bounded.
  for (size_t lines = 1; index + 1 < n && lines < kMaxStatementLines && !TrimRight(result).empty() &&
                         TrimRight(result).back() == '&' && result.size() < kMaxStatementLength;
       ++lines) {
    ++index;
    result += CMDFile[static_cast<size_t>(index)];
  }
  return result;
}

namespace {

// the colours of the attribute command
bool NamedColour(const std::string& name, TColor& colour) {
  struct TNamed {
    const char* name;
    int32_t r, g, b;
  };
  // Some names share a colour, such as red for none but itself and 128, 0, 128 for both magenta
  // and violet. A name outside the table gives false, and the material then keeps its colour.
  static const TNamed table[] = {{"magenta", 128, 0, 128}, {"violet", 128, 0, 128},   {"maize", 255, 255, 0},
                                 {"yellow", 255, 255, 0},  {"red", 255, 0, 0},       {"white", 255, 255, 255},
                                 {"black", 0, 0, 0},       {"green", 0, 128, 0},     {"gray", 128, 128, 128},
                                 {"dark_gray", 128, 128, 128}, {"maroon", 128, 0, 0}, {"navy", 0, 0, 128},
                                 {"silver", 192, 192, 192}, {"blue", 0, 0, 255},      {"blue_gray", 0, 0, 255}};
  for (const TNamed& t : table)
    if (name == t.name) {
      // Red is in the lowest byte and blue in the third: navy with 0, 0, 128 gives 128 * 65536 =
      // 8388608.
      colour = t.r + 256 * t.g + 65536 * t.b;
      return true;
    }
  return false;
}

std::string Unquote(const std::string& v) {
  std::string t = Trim(v);
  // Quotes are removed as a pair; a text with one of them missing is returned as it is.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

// a command as the readers take it: lower case, no white space, "&" a comma
// unless it follows "," or "="
std::string PrepareCommand(const std::string& command) {
  // "geometry create shape cylinder & radius = 1" becomes "geometrycreateshapecylinder,radius=1".
  // Command words run together, which is why ReadCommandFile compares with words such as
  // "geometrycreate".
  std::string out;
  out.reserve(command.size());
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    // a quoted value (a file name) keeps its letters and blanks
    if (c == '"') {
      // A quote that is not closed takes in the rest of the command. i is set to the last
      // character copied, and the loop steps on from there.
      const size_t q = command.find('"', i + 1);
      const size_t end = q == std::string::npos ? command.size() : q + 1;
      out += command.substr(i, end - i);
      i = end - 1;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    } else if (c == '&') {
      // After a comma the "&" would add an empty argument, and after "=" it would part a name from
      // its value on the next line.
      if (!out.empty() && (out.back() == ',' || out.back() == '=')) continue;
      out += ',';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

}  // namespace

void TAdamsImport::ReadCommandFile() {
  // Reporting zero first gives the user a chance to stop before the command file is worked
  // through.
  Progress(0, CMDFile.size());
  CMDIndex = 0;
  for (size_t n = 0; n < CMDFile.size() + 1; ++n) {
    const std::string raw = NextCommand(CMDIndex);
    if (raw.empty()) break;
    fState->Line = CMDIndex + 1;
    const std::string c = PrepareCommand(raw);
    try {
      // The order of the commands matters: attributes go to the element made last, and a variable
      // change refers to forces that the data file has already built.
      if (StartsWith(c, "geometrycreate")) GeometryCreate(c);
      else if (StartsWith(c, "partattributes") || StartsWith(c, "geometryattributes")) ApplyAttributes(c);
      else if (StartsWith(c, "variablemodify")) VariableModify(c);
      else if (StartsWith(c, "modelcreate") && ModelName.empty()) {
        // The name given in the data file has priority. One from here is taken when that file had
        // none, and the name indexes notice the change by themselves.
        std::string t = c, rest;
        for (size_t k = 0; !t.empty() && k < kMaxListValues; ++k) {
          const TArgument a = NextArgument(t, rest, false);
          t = rest;
          if (a.Name == "model_name") ModelName = a.Value;
        }
      }
    } catch (const std::exception& e) {
      // A command that fails is logged with its first 60 characters and the next one is read.
      Skipped(4102, c.substr(0, 60) + ": " + e.what());
    }
    // Outside the try block, so that the stop exception reaches Run.
    Progress(static_cast<size_t>(CMDIndex), CMDFile.size());
  }
}

// Makes one graphic element from a command. The body is not named as such: it follows from the
// first marker that is found, and without one the element is dropped. An exception on the way also
// drops it, because it joins an image in the last lines.
void TAdamsImport::GeometryCreate(const std::string& command) {
  fState->CurrentGE = nullptr;
  TBody* body = nullptr;
  std::string c = command;
  // 19 is the length of "geometrycreateshape" and of "geometrycreatecurve", 14 that of
  // "geometrycreate".
  if (StartsWith(c, "geometrycreateshape") || StartsWith(c, "geometrycreatecurve")) c.erase(0, 19);
  else c.erase(0, 14);
  std::string t;
  const TArgument kindArg = NextArgument(c, t, true);
  const std::string kind = kindArg.Value;
  // Lengths are written as "(value)*factor", so a value in the command may be an expression as
  // well as a number.
  const std::string f = Sig(GUnit.LengthFactor, 10);
  auto ge = std::make_unique<TGraphicElement>(QWObject.get());
  bool found = false;
  // The first marker found decides the body; later ones may belong to others without changing it.
  // A missing marker is logged here, so the callers just test for null.
  auto marker = [&](const std::string& name) {
    TQW3dOrientedPoint* m = FindMarkerByName(name);
    if (m && !found) {
      found = true;
      body = m->ParentBody();
    }
    if (!m) Skipped(4107, name);
    return m;
  };
  // Puts the element into the frame of the marker, with the coordinates as text.
  auto place = [&](TQW3dOrientedPoint* m) {
    ge->ElementPosition->SetOrientation(m->Orientation);
    for (int32_t j = 1; j <= 3; ++j) ge->ElementPosition->ro1(j) = m->GetCoordExpression(j);
  };
  // f gets rest by reference. A handler that reads a list replaces rest by what follows the list,
  // and t is taken from it after the call, so the list's numbers are not offered as further
  // arguments.
  auto each = [&](const std::function<void(const TArgument&, std::string& rest)>& f) {
    for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
      std::string rest;
      const TArgument a = NextArgument(t, rest, false);
      f(a, rest);
      t = rest;
    }
  };
  if (kind == "circle") {
    ge->SetGrElementType(ge::ELLIPSE);
    auto* r = ge->Inp<IEllRec>();
    // A circle is an ellipse with equal half axes, drawn as a line and not filled.
    r->fill = 0;
    each([&](const TArgument& a, std::string&) {
      if (a.Name == "radius") r->a = r->b = "(" + a.Value + ")*" + f;
      else if (a.Name == "center_marker")
        if (TQW3dOrientedPoint* m = marker(a.Value)) place(m);
    });
  } else if (kind == "ellipsoid") {
    ge->SetGrElementType(ge::ELLIPSOID);
    auto* r = ge->Inp<IEldRec>();
    each([&](const TArgument& a, std::string&) {
      // The scale factors are full diameters, and the element wants half axes: 4 in millimetres
      // gives "(4)/2*0.001".
      const int32_t axis = a.Name == "x_scale_factor" ? 1 : a.Name == "y_scale_factor" ? 2 : a.Name == "z_scale_factor" ? 3 : 0;
      if (axis) r->abc(axis) = "(" + a.Value + ")/2*" + f;
      else if (a.Name == "center_marker")
        if (TQW3dOrientedPoint* m = marker(a.Value)) place(m);
    });
  } else if (kind == "cylinder" || kind == "frustum") {
    ge->SetGrElementType(ge::CYLINDER);
    auto* r = ge->Inp<ICylRec>();
    bool hasLength = false;
    double length = 0;
    each([&](const TArgument& a, std::string&) {
      if (a.Name == "length") {
        r->h = "(" + a.Value + ")*" + f;
        // The number is needed besides the text to find out the sign. A length that is an
        // expression makes ReadNumber throw, and the cylinder is then dropped with a log entry.
        length = ReadNumber(a.Value) * GUnit.LengthFactor;
        hasLength = true;
      } else if (a.Name == "radius") {
        // RADIUS sets both ends; a frustum gives them separately.
        r->r1 = r->r2 = "(" + a.Value + ")*" + f;
      } else if (a.Name == "bottom_radius") {
        r->r1 = "(" + a.Value + ")*" + f;
      } else if (a.Name == "top_radius") {
        r->r2 = "(" + a.Value + ")*" + f;
      } else if (a.Name == "side_count_for_body") {
        int32_t v = 0;
        // Fewer than 3 sides make no body, and the upper limit keeps one command from asking for
        // an enormous mesh.
        if (!ReadId(a.Value, v) || v < 3 || v > 10000) throw EQWError("'" + a.Value + "' is not a valid side count");
        r->npc = v;
      } else if (a.Name == "center_marker") {
        if (TQW3dOrientedPoint* m = marker(a.Value)) place(m);
      }
    });
    if (hasLength && length < 0) ge->ElementPosition->ro2(3) = Sig(length, 12);
  } else if (kind == "block") {
    ge->SetGrElementType(ge::BAR);
    auto* r = ge->Inp<IBarRec>();
    TQW3dOrientedPoint* corner = nullptr;
    std::vector<double> d;
    each([&](const TArgument& a, std::string& rest) {
      if (a.Name == "corner_marker") corner = marker(a.Value);
      else if (a.Name == "diag_corner_coords") {
        std::string after;
        d = ReadNumberList(rest, a.Value, false, after);
        rest = after;
      }
    });
    // Without a corner marker the block would stand at the origin, but it is dropped at the end,
    // as then no body is known either.
    TMatrix3 M = corner ? corner->Orientation : Identity();
    TVector3 P = corner ? corner->NumericValue : TVector3{0.0, 0.0, 0.0};
    if (d.size() == 3) {
      const double fx = GUnit.LengthFactor * d[0], fy = GUnit.LengthFactor * d[1], fz = GUnit.LengthFactor * d[2];
      r->box(1) = Sig(fx, 10);
      r->box(2) = Sig(fy, 10);
      r->box(3) = Sig(fz, 10);
      // The file gives a corner, while the element's position is the middle of its base in x and
      // y. Half the diagonal is therefore added, turned into the part's axes: a corner at the
      // origin and a diagonal of 200, 100, 50 mm give the position (0.1, 0.05, 0).
      const TVector3 h = Apply(M, {fx / 2, fy / 2, 0.0});
      P = {P.x + h.x, P.y + h.y, P.z + h.z};
      if (fz < 0) ge->ElementPosition->ro2(3) = Sig(fz, 12);
    }
    ge->ElementPosition->SetOrientation(M);
    for (int32_t j = 1; j <= 3; ++j) ge->ElementPosition->ro1(j) = Sig(P(j), 15);
  } else if (kind == "link") {
    ge->SetGrElementType(ge::LINK);
    auto* r = ge->Inp<ILinkRec>();
    if (AdditionalLinkRotation) r->LocationPlane = 3;
    each([&](const TArgument& a, std::string&) {
      // The first three places hold the point of I, the next three that of J.
      if (a.Name == "i_marker" || a.Name == "j_marker") {
        if (TQW3dOrientedPoint* m = marker(a.Value))
          for (int32_t j = 0; j < 3; ++j)
            r->Points[static_cast<size_t>((a.Name == "i_marker" ? 0 : 3) + j)] = m->GetCoordExpression(j + 1);
      } else if (a.Name == "width") {
        // The width of a link is the diameter of its rounded ends, so the radius is half of it.
        r->Radius = a.Value + "/2*" + f;
      } else if (a.Name == "depth") {
        r->GeWidth = a.Value + "*" + f;
      }
    });
  } else if (kind == "plate") {
    ge->SetGrElementType(ge::PLATE);
    auto* r = ge->Inp<IPlateRec>();
    each([&](const TArgument& a, std::string& rest) {
      if (a.Name == "marker_name") {
        std::string after;
        const std::vector<std::string> names = ReadNameList(rest, a.Value, after);
        rest = after;
        // The plate has room for three corners, nine coordinates in all. With another number of
        // names the points are not set.
        if (names.size() == 3)
          for (size_t k = 0; k < 3; ++k)
            if (TQW3dOrientedPoint* m = marker(names[k]))
              for (int32_t j = 0; j < 3; ++j) r->Points[3 * k + static_cast<size_t>(j)] = m->GetCoordExpression(j + 1);
      } else if (a.Name == "width") {
        r->GeWidth = a.Value + "*" + f;
      } else if (a.Name == "radius") {
        r->Radius = a.Value + "*" + f;
      }
    });
  } else if (kind == "outline") {
    ge->SetGrElementType(ge::POLYGON);
    auto* r = ge->Inp<IPolyRec>();
    each([&](const TArgument& a, std::string& rest) {
      if (a.Name != "marker_name") return;
      std::string after;
      const std::vector<std::string> names = ReadNameList(rest, a.Value, after);
      rest = after;
      for (const std::string& n : names)
        if (TQW3dOrientedPoint* m = marker(n)) {
          // Each vertex is a point of its own with the numeric position of the marker, so the
          // outline does not follow later changes of the marker.
          auto p = std::make_unique<TQW3DPoint>(QWObject.get());
          p->SetParent(ge.get());
          for (int32_t j = 1; j <= 3; ++j) p->SetCoordExpression(j, Sig(m->NumericValue(j), 12));
          r->Points.Add(std::move(p));
        }
      // The count is kept beside the list and has to agree with it.
      r->PointCount = r->Points.Count();
    });
  } else if (kind == "extrusion" || kind == "revolution") {
    // Both kinds sweep a plane profile: along a straight axis for an extrusion, around a circle
    // for a revolution. The profile is turned into the sweep's own frame, and the element is then
    // placed at the reference marker.
    const bool revolution = kind == "revolution";
    ge->SetGrElementType(ge::PROFILED);
    auto* r = ge->Inp<IprfRec>();
    r->ProfileType = ptUser2D;
    if (revolution) {
      // the profile swept about a vanishingly small circle: a body of revolution
      r->AxisType = atParametric;
      r->ParamAxis(1) = "1.0e-10*cos(p)";
      r->ParamAxis(3) = "1.0e-10*sin(p)";
    }
    TQW3dOrientedPoint* ref = nullptr;
    double shift = 0;
    // The arguments fill the profile and the sweep; the position is worked out after the loop,
    // because the shift and the marker are known just then.
    each([&](const TArgument& a, std::string& rest) {
      if (a.Name == "reference_marker") {
        ref = marker(a.Value);
      } else if (a.Name == "points_for_profile") {
        std::string after;
        const std::vector<double> v = ReadNumberList(rest, a.Value, false, after);
        rest = after;
        // Three numbers make a point, and one or two left over at the end are not used.
        const size_t n = v.size() / 3;
        if (n == 0) return;
        const double lf = GUnit.LengthFactor;
        double sx = 0, sy = 0;
        for (size_t k = 0; k < n; ++k) {
          sx += std::fabs(v[3 * k]);
          sy += std::fabs(v[3 * k + 1]);
        }
        // points in the marker's x-z plane turn about z from their x distance
        const bool xz = sx > 1e-12 && sy <= 1e-12;
        TCustomContinuum* c = r->Plot->AddNew();
        for (size_t k = 0; k < n; ++k) {
          // An extrusion takes x and y as they are. A revolution takes the height -z and the
          // distance from the axis: the point (10, 0, 30) in millimetres becomes (-0.03, -0.01).
          const double x = v[3 * k], y = v[3 * k + 1], z = v[3 * k + 2];
          if (!revolution) c->Add(std::make_unique<TLine>(lf * x, lf * y));
          else c->Add(std::make_unique<TLine>(-lf * z, xz ? -lf * x : lf * y));
        }
        // a profile that comes back to its first point is a closed outline
        if (n > 2 && v[0] == v[3 * n - 3] && v[1] == v[3 * n - 2] && v[2] == v[3 * n - 1]) c->SetClosed(true);
        // The height of the profile's first point. Half the length is added when that is read, as
        // the sweep is centred on its position: z = 10 mm and a length of 40 mm give 0.01 + 0.02 =
        // 0.03.
        if (!revolution) shift = lf * v[2];
      } else if (!revolution && a.Name == "length_along_z_axis") {
        r->AxisScaleX = GUnit.LengthFactor * ReadNumber(a.Value);
        shift += r->AxisScaleX / 2;
      } else if (revolution && a.Name == "angle_extent") {
        // The extent is given in degrees, and the parameter of the axis runs in radians.
        r->ParAxisPmax = ReadNumber(a.Value) * kPi / 180;
      } else if (revolution && a.Name == "number_of_sides") {
        int32_t v = 0;
        // The limits keep the sweep from having no sides, and from an excessive number of them.
        if (!ReadId(a.Value, v) || v < 1 || v > 5000) throw EQWError("'" + a.Value + "' is not a valid side count");
        r->AxisDiscret = 2 * v;
      }
    });
    TVector3 P{0.0, 0.0, 0.0};
    TMatrix3 MQ = Identity();
    // Without a reference marker the placement stays at the origin and no body is found, so the
    // element is dropped below.
    if (ref) {
      // the profile's plane turned onto the marker: the sweep axis along its z
      TMatrix3 Q;
      if (revolution) Mat3FromAngles(Q, 1, 0, -kPi / 2, 0, 0);
      else Mat3FromAngles(Q, 1, 0, -kPi / 2, 0, -kPi / 2);
      MQ = Mul(ref->Orientation, Q);
      P = ref->NumericValue;
      if (!revolution) {
        // The sweep axis is the local x axis, which Q has turned onto the marker's z, so the shift
        // is given along x and turned by MQ.
        const TVector3 d = Apply(MQ, {shift, 0.0, 0.0});
        P = {P.x + d.x, P.y + d.y, P.z + d.z};
      }
    }
    ge->ElementPosition->SetOrientation(MQ);
    for (int32_t j = 1; j <= 3; ++j) ge->ElementPosition->ro1(j) = Sig(P(j), 15);
  } else if (kind == "shell") {
    ge->SetGrElementType(ge::ASC);
    TQW3dOrientedPoint* m = nullptr;
    bool valid = true;
    each([&](const TArgument& a, std::string&) {
      // The points of the shell are stored in the frame of the marker, so placing the element is
      // all that is left to do after the file was read.
      if (a.Name == "reference_marker") m = marker(a.Value);
      else if (a.Name == "file_name") valid = ReadShellFile(Unquote(a.Value), *ge);
    });
    if (m && valid) place(m);
  } else {
    // The prefix keeps these entries apart from the statement kinds of the data file, which share
    // the same set.
    if (fState->SkippedKinds.insert("geometry " + kind).second) Skipped(4101, "GEOMETRY " + UpperCase(kind));
    return;
  }
  // Returning here frees the element, since no image owns it yet.
  if (!found || !body) return;
  // A body has one image that collects its elements; the first element creates it. FinishModel
  // hands it to the model.
  auto& go = fState->Images[body];
  if (!go) {
    go = std::make_unique<TGraphicObject>(QWObject.get());
    go->SetName(body->GetName());
  }
  ge->FGrObjectOwner = go.get();
  // The plain pointer stays valid after the move, because the element itself does not change its
  // place in memory.
  fState->CurrentGE = ge.get();
  go->GEList.Add(std::move(ge));
}

// False means the file was found but its contents cannot be used. A missing file is logged and
// gives true, so the shell is still placed, though it has no points.
bool TAdamsImport::ReadShellFile(const std::string& name, TGraphicElement& ge) {
  std::string file = name;
  std::replace(file.begin(), file.end(), '\\', '/');
  // a relative name from the deck's folder, else the shared folders
  std::filesystem::path path(file);
  // Without a deck folder a relative name cannot be resolved, and the empty path leads on to the
  // search in the shared folders. That search uses the bare file name.
  if (path.is_relative()) path = DeckFolder.empty() ? std::filesystem::path() : std::filesystem::path(DeckFolder) / path;
  std::error_code ec;
  // The form with an error code is used so that an unreadable path counts as missing and does not
  // throw.
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) file = path.string();
  else file = FindSharedFile(std::filesystem::path(file).filename().string());
  if (file.empty()) {
    Skipped(4113, name);
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::vector<std::string> lines = SplitTextLines(DecodeText(text.str()));
  size_t i = 0;
  // A first line with a version is optional and is stepped over.
  if (i < lines.size() && lines[i].find("Version") != std::string::npos) ++i;
  if (i >= lines.size()) return false;
  // One word that is no number empties the result, so a line is either read completely or not at
  // all.
  auto numbers = [](const std::string& l) {
    std::vector<double> v;
    std::istringstream s(l);
    std::string w;
    while (s >> w) {
      double x = 0;
      if (!TryStrToFloat(w, x)) return std::vector<double>();
      v.push_back(x);
    }
    return v;
  };
  // The header gives the number of points, the number of faces and, last, the scale. A header of
  // four numbers has one more in between, which is not used.
  const std::vector<double> head = numbers(lines[i++]);
  if (head.size() != 3 && head.size() != 4) {
    Skipped(4114, file);
    return false;
  }
  const double nv = head[0], nf = head[1], scale = head.back();
  // counts beyond the file's lines are a broken header
  if (nv < 0 || nf < 0 || nv > double(lines.size()) || nf > double(lines.size())) {
    Skipped(4114, file);
    return false;
  }
  auto* r = ge.Inp<IASCRec>();
  if (!r) return false;
  // Points start at the origin, and a line that is not three numbers leaves its point there.
  // Skipping it would shift the numbers of the later points, to which the faces refer.
  r->Points.assign(static_cast<size_t>(nv), TVector3{0.0, 0.0, 0.0});
  for (size_t k = 0; k < r->Points.size() && i < lines.size(); ++k, ++i) {
    const std::vector<double> v = numbers(lines[i]);
    if (v.size() == 3) r->Points[k] = {v[0] * scale, v[1] * scale, v[2] * scale};
  }
  r->Faces.clear();
  for (size_t k = 0; k < static_cast<size_t>(nf) && i < lines.size(); ++k, ++i) {
    const std::vector<double> v = numbers(lines[i]);
    // A face line has the number of corners followed by that many point numbers, as in "4 1 2 3
    // 4". Lines that do not fit this are left out.
    if (v.size() <= 3 || v[0] < 3 || v.size() != static_cast<size_t>(v[0]) + 1) continue;
    const size_t n = static_cast<size_t>(v[0]);
    bool inside = true;
    // Point numbers start at 1. A face with one number outside the range is dropped whole, so the
    // stored faces refer to points that exist.
    for (size_t q = 1; q <= n; ++q) inside &= v[q] >= 1 && v[q] <= nv;
    if (!inside) continue;
    // A polygon is cut into triangles that share its first corner: 1 2 3 4 gives 1 2 3 and 1 3 4.
    // A face of n corners makes n - 2 triangles.
    for (size_t q = 3; q <= n; ++q) {
      Vec3Integer tri;
      tri(1) = static_cast<int32_t>(v[1]);
      tri(2) = static_cast<int32_t>(v[q - 1]);
      tri(3) = static_cast<int32_t>(v[q]);
      r->Faces.push_back(tri);
    }
  }
  // The face count is that of the triangles, which may differ from the number in the header.
  r->PointCount = static_cast<int32_t>(r->Points.size());
  r->FaceCount = static_cast<int32_t>(r->Faces.size());
  return true;
}

void TAdamsImport::ApplyAttributes(const std::string& command) {
  // Attributes go to the element made by the last geometry command, whatever name this command
  // carries.
  TGraphicElement* ge = fState->CurrentGE;
  if (!ge) return;
  std::string t = command;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    TColor colour = 0;
    // The value "off" hides the element and any other shows it.
    if (a.Name == "visibility") ge->Hide = a.Value == "off";
    else if (a.Name == "color" && NamedColour(a.Value, colour)) ColorToGLColor(ge->Material.Diffuse, colour);
  }
}

// ---------------------------------------------------------------- property files

bool NextPropertyBlock(const std::vector<std::string>& lines, size_t& index, TPropertyBlock& block) {
  // index must survive between calls. It stops at the heading of the next block, where the
  // following call begins; false means that no further heading was found.
  block = TPropertyBlock();
  bool open = false;
  for (; index < lines.size(); ++index) {
    const std::string l = Trim(lines[index]);
    // Lines that begin with "$" or "{" hold no data: comments and column headings.
    if (l.empty() || l[0] == '$' || l[0] == '{') continue;
    if (l[0] == '[') {
      // The heading of the next block ends this one without being consumed.
      if (open) break;
      open = true;
      std::string name = LowerCase(l);
      std::replace(name.begin(), name.end(), '[', ' ');
      std::replace(name.begin(), name.end(), ']', ' ');
      block.Name = Trim(name);
      continue;
    }
    // The lines are joined by commas, so a block can be taken apart by NextArgument like a
    // statement. Lines before the first heading are ignored.
    if (open) block.Content += LowerCase(l) + ",";
  }
  // quotes: deleted after "," or "=", else a blank
  std::string c;
  for (char ch : block.Content) {
    if (ch == '\'' || ch == '"') {
      if (!c.empty() && (c.back() == ',' || c.back() == '=' || c.back() == ' ')) continue;
      c += ' ';
    } else {
      c += ch;
    }
  }
  block.Content = c;
  return open;
}

namespace {
// the rows of two numbers of a block's content
std::vector<std::pair<double, double>> CurveRows(const std::string& content) {
  // The line "-10 500" arrives as one unnamed argument and gives the pair -10, 500. Named values,
  // and lines with one or more than two numbers, are not part of the curve.
  std::vector<std::pair<double, double>> rows;
  std::string t = content;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    if (!a.Name.empty()) continue;
    std::istringstream s(a.Value);
    std::string x, y, more;
    double vx = 0, vy = 0;
    if (s >> x >> y && !(s >> more) && TryStrToFloat(x, vx) && TryStrToFloat(y, vy)) rows.push_back({vx, vy});
  }
  return rows;
}
void FillCurve(TCustomContinuum& c, const std::vector<std::pair<double, double>>& rows) {
  // The old points go first, so reading a file again replaces the curve.
  c.Clear();
  for (const auto& [x, y] : rows) c.Add(std::make_unique<TLine>(x, y));
}
// A name that does not occur gives 0, which means no damping for the bushing; a value that is no
// number throws.
double NamedValue(const std::string& content, const std::string& name) {
  std::string t = content;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    if (a.Name == name) return ReadNumber(a.Value);
  }
  return 0;
}
}  // namespace

// Looks through the folders that are switched on, in their order, and returns the first match. The
// comparison ignores case, because names in such decks often come from a system that does so too.
// An empty result means not found.
std::string TAdamsImport::FindSharedFile(const std::string& name) const {
  const std::string wanted = LowerCase(std::filesystem::path(name).filename().string());
  for (const auto& [folder, checked] : SharedDirs) {
    if (!checked) continue;
    std::error_code ec;
    // the folder's files first, then its subfolders, depth first; links are not followed
    std::vector<std::filesystem::path> stack{folder};
    // The bound is on the folders visited below one shared folder, so a very large tree cannot
    // hold up the import for ever.
    for (size_t visited = 0; !stack.empty() && visited < 10000; ++visited) {
      const std::filesystem::path dir = stack.back();
      stack.pop_back();
      std::vector<std::filesystem::path> files, dirs;
      // Errors go into ec: a folder that cannot be read ends its own listing, and the search goes
      // on with the next one.
      for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Passing over links also keeps the search from running in circles.
        if (it->is_symlink(ec)) continue;
        if (it->is_directory(ec)) dirs.push_back(it->path());
        else if (LowerCase(it->path().filename().string()) == wanted) files.push_back(it->path());
      }
      // The order in which a system lists files is not fixed; sorting makes the choice the same on
      // every run.
      std::sort(files.begin(), files.end());
      if (!files.empty()) return files.front().string();
      // Sorted from last to first, because the stack gives back what was put in last: of a, b and
      // c, a is pushed at the end and visited next.
      std::sort(dirs.rbegin(), dirs.rend());
      for (const auto& d : dirs) stack.push_back(d);
    }
  }
  return {};
}

void TAdamsImport::VariableModify(const std::string& command) {
  std::string t = command;
  for (size_t n = 0; !t.empty() && n < kMaxArguments; ++n) {
    std::string rest;
    const TArgument a = NextArgument(t, rest, false);
    t = rest;
    // ".model.stop_1.user_distance" splits into the element ".model.stop_1" and the variable
    // "user_distance". The element part has the form of the full names in FindElementByName. It
    // must be known before the value that follows.
    if (a.Name == "variable_name") {
      const size_t dot = a.Value.find_last_of('.');
      fState->PropertyElement = dot == std::string::npos ? std::string() : a.Value.substr(0, dot);
      fState->PropertyVariable = dot == std::string::npos ? a.Value : a.Value.substr(dot + 1);
    } else if (a.Name == "real_value") {
      // The distance is just remembered here, as its meaning depends on the distance type that
      // SetStopDistanceType receives later.
      if (fState->PropertyVariable == "user_distance") fState->Clearance[fState->PropertyElement] = a.Value;
      else if (fState->PropertyVariable == "user_value")
        if (auto* f = dynamic_cast<TBFrc*>(FindElementByName(etBFrc, fState->PropertyElement)))
          if (auto* law = dynamic_cast<TBFrcCustomPoints*>(f->BFrcData()))
            law->OriginXValue = a.Value + "*" + Sig(GUnit.LengthFactor, 8);
    } else if (a.Name == "string_value") {
      // Quoted values keep their letters, which matters for file names; the distance type is
      // compared in lower case.
      const std::string v = Unquote(a.Value);
      if (fState->PropertyVariable == "distance_type") SetStopDistanceType(LowerCase(v));
      else if (fState->PropertyVariable == "property_file") ReadPropertyFile(fState->PropertyElement, v);
    }
  }
}

void TAdamsImport::SetStopDistanceType(const std::string& value) {
  auto* f = dynamic_cast<TBFrc*>(FindElementByName(etBFrc, fState->PropertyElement));
  // The force must already have the impact law, which ReadPropertyFile gives it for a bump or
  // rebound stop. Other forces are left alone.
  auto* law = f ? dynamic_cast<TBFrcImpact*>(f->BFrcData()) : nullptr;
  if (!law) return;
  const std::string clearance = fState->Clearance[fState->PropertyElement];
  const std::string factor = Sig(GUnit.LengthFactor, 8);
  // A plain distance replaces the length at which the stop acts. A clearance is counted from the
  // present length: with L0 "0.25", a clearance of 30 and millimetres a bump stop gets
  // "0.25-30*0.001", which is 0.22, and a rebound stop 0.28.
  if (value != "clearance") law->L0 = clearance + "*" + factor;
  else law->L0 += (law->BumpStop ? "-" : "+") + clearance + "*" + factor;
}

// The extension decides what the file describes: a bushing, a damper, a spring, or a bump or
// rebound stop. The force must exist and is found by name; the file then supplies its curves or
// stiffness.
void TAdamsImport::ReadPropertyFile(const std::string& element, const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  const std::string ext = LowerCase(std::filesystem::path(p).extension().string());
  // Folders in the given path belong to the machine the deck was made on, so just the file name is
  // searched for.
  const std::string file = FindSharedFile(std::filesystem::path(p).filename().string());
  // A function, so the file is read in the branch that needs it and after file was found to be
  // non-empty.
  auto lines = [&]() {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return SplitTextLines(DecodeText(s.str()));
  };
  // the file's own units: the system's until its units block
  TUnit u;
  // Angles count as degrees until a units block says otherwise; the value is pi / 180.
  u.AngleFactor = 0.017453292519943295;
  if (ext == ".bus") {
    auto* f = dynamic_cast<TSpecialFrc*>(FindElementByName(etSFrc, element));
    auto* b = f ? dynamic_cast<TBushingForce*>(f->SFrcData.get()) : nullptr;
    if (!b) return;
    // The type is set before the file is looked for, so the bushing has the kind described by
    // curves even when the file is missing.
    b->SetBushingType(btPoints);
    if (file.empty()) {
      Skipped(4113, path);
      return;
    }
    const std::vector<std::string> l = lines();
    size_t i = 0;
    TPropertyBlock block;
    // A block is scaled with the units known when it is read, so the units block has to come
    // first. The loop ends at a block without content, and its count is bounded by the number of
    // lines.
    for (size_t n = 0; n < l.size() + 1 && NextPropertyBlock(l, i, block) && !block.Content.empty(); ++n) {
      if (block.Name == "units") ReadUnits(block.Content, u);
      else if (block.Name == "damping") {
        static const char* const keys[6] = {"fx_damping", "fy_damping", "fz_damping", "tx_damping", "ty_damping", "tz_damping"};
        // The damping values fill the parameters 6 to 11, three along the axes and three about
        // them; a key that is missing gives 0.
        for (size_t k = 0; k < 6; ++k)
          b->BushingParameters[6 + k] =
              Sig(NamedValue(block.Content, keys[k]) * (k < 3 ? u.TranslationalDamping() : u.RotationalDamping()), 12);
      } else {
        static const char* const curves[6] = {"fx_curve", "fy_curve", "fz_curve", "tx_curve", "ty_curve", "tz_curve"};
        for (size_t k = 0; k < 6; ++k)
          if (block.Name == curves[k]) {
            std::vector<std::pair<double, double>> rows = CurveRows(block.Content);
            // Both columns are brought to the model's units before the curve is filled: the first
            // three curves hold length and force, the others angle and torque.
            for (auto& [x, y] : rows) {
              x *= k < 3 ? u.LengthFactor : u.AngleFactor;
              y *= k < 3 ? u.ForceFactor : u.Torque();
            }
            if (!b->StiffnessCurves[k]) b->StiffnessCurves[k] = std::make_unique<TCustomContinuum>();
            FillCurve(*b->StiffnessCurves[k], rows);
          }
      }
    }
    return;
  }
  const bool damper = ext == ".dpr", spring = ext == ".spr", bump = ext == ".bum", rebound = ext == ".reb";
  // Other extensions are ignored.
  if (!damper && !spring && !bump && !rebound) return;
  auto* f = dynamic_cast<TBFrc*>(FindElementByName(etBFrc, element));
  if (!f) return;
  if (damper || spring) {
    f->BipolarForce->SetForceType(sftPoints);
    auto* law = dynamic_cast<TBFrcPoints*>(f->BFrcData());
    if (!law || file.empty()) {
      if (file.empty()) Skipped(4113, path);
      return;
    }
    try {
      const std::vector<std::string> l = lines();
      size_t i = 0;
      TPropertyBlock block;
      for (size_t n = 0; n < l.size() + 1 && NextPropertyBlock(l, i, block); ++n) {
        // A units or curve block may be empty without ending the file; any other empty block does.
        if (block.Content.empty() && block.Name != "units" && block.Name != "curve") break;
        if (block.Name == "units") ReadUnits(block.Content, u);
        else if (block.Name == "curve") {
          law->CompressionPositive = true;
          // A spring's curve runs over displacement, a damper's over velocity.
          law->ForceDescriptionType = spring ? bfdtX : bfdtV;
          std::vector<std::pair<double, double>> rows = CurveRows(block.Content);
          // Both signs change, and the order is reversed so that the first column still rises: the
          // rows (-10, -500) and (20, 1000) become (-20, -1000) and (10, 500), before the units
          // are applied.
          std::vector<std::pair<double, double>> reversed;
          for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            reversed.push_back({-it->first * (spring ? u.LengthFactor : u.LengthFactor / u.TimeFactor),
                                -it->second * u.ForceFactor});
          if (!law->Curve) law->Curve = std::make_unique<TCustomContinuum>();
          FillCurve(*law->Curve, reversed);
        }
      }
    } catch (const std::exception& e) {
      // The force has its type by now and keeps it; an error in the file costs the curve alone.
      Skipped(4102, path + ": " + e.what());
    }
    return;
  }
  f->BipolarForce->SetForceType(sftImpact);
  auto* law = dynamic_cast<TBFrcImpact*>(f->BFrcData());
  if (!law) return;
  law->BumpStop = bump;
  // The start length of the force is the base for the stop, with a negative result taken as 0.
  // SetStopDistanceType later replaces or corrects it, so the property file has to come before the
  // distance type.
  const double length = f->NumericLength();
  law->L0 = Sig(length < 0 ? 0.0 : length, 10);
  law->cDiss.clear();
  // The name of the property file stays with the force as its comment, also when the file is
  // missing.
  f->SetComments(std::filesystem::path(p).filename().string());
  if (file.empty()) {
    Skipped(4113, path);
    return;
  }
  const std::vector<std::string> l = lines();
  size_t i = 0;
  TPropertyBlock block;
  for (size_t n = 0; n < l.size() + 1 && NextPropertyBlock(l, i, block); ++n) {
    if (block.Content.empty() && block.Name != "units" && block.Name != "curve") break;
    if (block.Name == "units") ReadUnits(block.Content, u);
    else if (block.Name == "curve") {
      const std::vector<std::pair<double, double>> rows = CurveRows(block.Content);
      // The stop has a constant stiffness, taken as the slope between the first and last row: (0,
      // 0) and (10, 5000) in millimetres and newtons give 5000 / 0.01 = 500000 N/m. Equal first
      // values would divide by zero, and the stiffness then stays as it was.
      if (rows.size() >= 2 && rows.front().first != rows.back().first)
        law->cStiff = Sig((rows.back().second - rows.front().second) * u.ForceFactor /
                              ((rows.back().first - rows.front().first) * u.LengthFactor),
                          6);
    }
  }
}

}  // namespace adams
}  // namespace qw
