/*
 * Describes one output variable of the simulation: it copies and compares the description, writes
 * it as a text block and reads it back, matches it with the opened model, and loads its stored
 * curve. v_type selects the kind throughout, and v_loctype and v_component take their meaning from
 * it. Read splits a block into statements, and ApplyStatement stores each of them.
 * CompatibleWithCurrentObject comes after reading: names win over numbers through ResolveByName,
 * and a variable checked by number has its names filled in by SetNames. Numbers of elements,
 * bodies and subsystems start at 1.
 */
#include "results/variable_info.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"
#include "results/operation_list.h"
#include "results/result_files.h"
#include "results/services.h"
#include "simulation/ext_library.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace fs = std::filesystem;

namespace qw {

namespace {

// Pairs a word of the text block with its code; the table of kinds and the table of loctype words
// share this form.
struct TKindWord {
  const char* word;
  int32_t kind;
};
// The words must be in lower case, since the value is lowered before it is compared. Two words may
// share a code: "expression" and "symbol" both give 5, "sfrc" and "gearing" both give 15. Save
// writes only one of such a pair, so the other is accepted on reading but not written back.
constexpr TKindWord kKindWords[] = {
    {"coor", 0},     {"body", 1},        {"react", 2},     {"frict", 3},        {"calc", 4},
    {"expression", 5}, {"symbol", 5},    {"afrc", 7},      {"bfrc", 8},         {"lfrc", 9},
    {"relang", 10},  {"rellin", 11},     {"ident", 14},    {"sfrc", 15},        {"gearing", 15},
    {"cfrc", 16},    {"csinglefrc", 17}, {"uservector", 18}, {"bdvectors", 19}, {"jfrc", 21},
    {"totrack", 22}, {"sensor", 26},     {"bearing", 27},  {"extlibraries", 28}, {"strq", 32},
    {"variable", 33}, {"solver", 34},
};

// Codes repeat because a loctype has a meaning only together with v_type: "vel", "torque", "r_om",
// "r_v" and "output" all give 1. The search does not check that the word suits the kind of the
// variable.
constexpr TKindWord kLocWords[] = {
    {"coor", 0},  {"r", 0},     {"vel", 1},   {"v", 1},     {"acc", 2},   {"a", 2},     {"force", 0},
    {"torque", 1}, {"w", 3},    {"e", 4},     {"r_ang", 0}, {"r_om", 1},  {"r_e", 2},   {"r_r", 0},
    {"r_v", 1},   {"r_a", 2},   {"r_r12", 3}, {"r_v12", 4}, {"r_a12", 5}, {"input", 0}, {"output", 1},
};

std::string IntText(int32_t v) { return IntToStr(v); }

// a strict integer: a conversion error reaches the caller of the reader
int32_t StrictInt(const std::string& text) {
  int v = 0;
  if (!TryStrToInt(Trim(text), v)) throw EQWError("'" + text + "' is not a valid integer value");
  return v;
}

std::vector<int32_t> IntList(const std::string& value, int32_t& err) {
  std::vector<int32_t> r;
  std::string item;
  // An empty item is skipped, so repeated, leading and trailing spaces add no entries: "1  2 "
  // gives {1, 2}. A bad item sets err, but the converter's result is still added to the list.
  auto flush = [&] {
    if (!item.empty()) r.push_back(StrToIntValue(item, err));
    item.clear();
  };
  for (char c : value) {
    if (c == ' ') flush();
    else item += c;
  }
  flush();
  return r;
}

std::string JoinInts(const std::vector<int32_t>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + IntText(v[i]);
  return s;
}

// "component=" and its word
std::string ComponentText(int32_t c) {
  static const char* const words[] = {"x; ", "y; ", "z; ", "module; ", "vector; ", "dratio; ", "6; "};
  return std::string("component=") + (c >= 0 && c <= 6 ? words[c] : "");
}

// the name of run-time subsystem i ("" when there is none)
std::string SubsystemName(int32_t i) {
  TCustomSimSubsystem* s = OwnRunData().State.Subsystem(i);
  return s && s->Parent ? s->Parent->GetName() : std::string();
}

bool Unattended() { return BatchMode; }

// 0-based little-endian float of a byte block
float FloatAt(const std::string& bytes, size_t index) {
  // The value is put together from the highest byte down, so the result does not depend on the
  // byte order of the machine. For index 2 the bytes 8 to 11 are used. There is no range check
  // here: the caller must keep index below a quarter of the block size.
  uint32_t u = 0;
  for (int b = 3; b >= 0; --b) u = (u << 8) | static_cast<unsigned char>(bytes[index * 4 + static_cast<size_t>(b)]);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

bool ReadInfoFile(const std::string& name, std::string& bytes) {
  // Binary mode matters: in text mode Windows would translate some byte values and shift the
  // floats that follow.
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Writes a number with a sign column, 14 decimals and a four-digit exponent, so that finite values
// all take 23 characters. 12.5 is first printed as "1.25000000000000E+01" and becomes "
// 1.25000000000000E+0001"; -0.5 becomes "-5.00000000000000E-0001". The absolute value is printed
// and the sign added afterwards, because a positive number gets a blank and not a plus. Negative
// zero gets the blank as well.
std::string FormatPointValue(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.14E", std::fabs(v));
  // d.ddddddddddddddE+xx -> mantissa and exponent
  std::string s = buf;
  const size_t e = s.find('E');
  if (e == std::string::npos) return s;  // inf, nan
  const int exp = std::atoi(s.c_str() + e + 1);
  char out[48];
  std::snprintf(out, sizeof out, "%c%sE%c%04d", std::signbit(v) && v != 0.0 ? '-' : ' ', s.substr(0, e).c_str(),
                exp < 0 ? '-' : '+', std::abs(exp));
  return out;
}

TVariableInfo::TVariableInfo(void*) {}
TVariableInfo::~TVariableInfo() = default;

// ---- properties ----

TAvailDropTarget TVariableInfo::AvailDropTargets() {
  // Scalars go to graphs and variable lists, vectors to the animation window, and either may be
  // used in an expression. For forces and kinematic values the component decides: a joint reaction
  // (2) with component 4 is a vector, while with component 0 it is a scalar. The answer is also
  // stored in fTargets, which is why the method is not const.
  const TAvailDropTarget scalar = dtGRAPHIC_WINDOW | dtVARLIST_WINDOW, vector = dtANIMATION_WINDOW;
  TAvailDropTarget t = dtEXPRESSION_VAR;
  switch (v_type) {
    case 0: case 4: case 14: case 27: case 28: case 33: case 34: t |= scalar; break;
    case 2: case 7: case 8: case 9: case 10: case 11: case 15: case 17: case 21: case 26: case 32:
      t |= v_component == 4 ? vector : scalar;
      break;
    case 5: t |= v_restype == 0 ? scalar : vector; break;
    // A contact force variable with loctype 0 stands for a whole set of vectors, so it counts as a
    // vector whatever its component is.
    case 16: t |= v_loctype == 0 || v_component == 4 ? vector : scalar; break;
    case 18: case 19: t |= vector; break;
    default: break;
  }
  fTargets = t;
  return t;
}

// Names the physical sort of the vector from the kind and the loctype. In the relative linear
// group the loctypes 4 and 5 are again a velocity and an acceleration, like 1 and 2, while 3 is a
// radius vector. Kinds without a vector meaning, and loctypes outside the listed ones, mostly give
// vtNoType; kind 15 treats everything but loctype 1 as a force.
TVectorType TVariableInfo::VectorType() const {
  switch (v_type) {
    case 2: case 7: case 9: case 21:
      return v_loctype == 0 ? vtForce : v_loctype == 1 ? vtMoment : vtNoType;
    case 8: case 17: return vtForce;
    case 10:
      return v_loctype == 0 ? vtRotation : v_loctype == 1 ? vtAngularVelocity : v_loctype == 2 ? vtAngularAcceleration
                                                                                                 : vtNoType;
    case 11: case 26:
      switch (v_loctype) {
        case 0: return vtPoint;
        case 1: case 4: return vtVelocity;
        case 2: case 5: return vtAcceleration;
        case 3: return vtRadiusVector;
        default: return vtNoType;
      }
    case 15: return v_loctype == 1 ? vtMoment : vtForce;
    case 16: return v_loctype == 0 ? vtVectorSet : v_loctype == 1 ? vtForce : v_loctype == 2 ? vtMoment : vtNoType;
    case 19: return vtVectorSet;
    case 32: return vtMoment;
    default: return vtNoType;
  }
}

// Returns 0 when the abscissa is "t", 1 when it is the distance, in English or Russian, and -1 for
// another name. Outer blanks do not matter.
int32_t TVariableInfo::AbscissaType() const {
  const std::string a = LowerCase(Trim(v_AbscissaName));
  if (a == "t") return 0;
  if (a == "distance" || a == "путь" || a == "Путь") return 1;
  return -1;
}

// ---- copying and comparing ----

void TVariableInfo::Assign(const TVariableInfo* src, int32_t Index) {
  // A null source or the object itself leaves everything unchanged. With a negative Index the
  // variable takes the whole file list of the source; otherwise it becomes the variable of one
  // file, with that file's additional name added to its comment. The computed vector is cleared
  // and not copied.
  if (!src || src == this) return;
  // The targets are worked out afresh from the source's fields, not taken from its stored value.
  // The cast is needed because AvailDropTargets stores its result in the source too.
  fTargets = const_cast<TVariableInfo*>(src)->AvailDropTargets();
  Ignored = src->Ignored;
  static_cast<TVariableFields&>(*this) = static_cast<const TVariableFields&>(*src);
  vv_value = {0.0, 0.0, 0.0};
  v_ident = src->v_ident;
  v_comment = src->v_comment;
  vf_ivar = src->vf_ivar;
  vf_iabscis = src->vf_iabscis;
  vf_groupindex = src->vf_groupindex;
  v_group = src->v_group;
  v_restype = src->v_restype;
  v_hvalue = src->v_hvalue;
  v_xoffset = src->v_xoffset;
  v_FileMode = src->v_FileMode;
  // The operation list belongs to one variable, so the copy gets a full list of its own, and
  // changing one expression cannot alter the other.
  v_oprlist = src->v_oprlist ? src->v_oprlist->FullCopy() : nullptr;
  if (Index < 0) {
    v_Files = src->v_Files;
  } else {
    const size_t k = static_cast<size_t>(Index);
    // Index counts from 0. When the source has no such file, the file list of this variable stays
    // as it was; a missing additional name leaves the copied comment as it is.
    if (src->v_Files.size() > k) SetFileName(src->v_Files[k]);
    if (src->v_AddNames.size() > k) v_comment += " " + src->v_AddNames[k];
  }
  v_UseFilter = src->v_UseFilter;
  v_Filter_Min = src->v_Filter_Min;
  v_Filter_Max = src->v_Filter_Max;
  v_FileIndex = src->v_FileIndex;
  v_FileVarTotal = src->v_FileVarTotal;
  v_FileAbscissaIndex = src->v_FileAbscissaIndex;
  v_AbscissaName = src->v_AbscissaName;
  v_v0 = src->v_v0;
  ElementName = src->ElementName;
  Body2Name = src->Body2Name;
  BodyRefName = src->BodyRefName;
}

// Numbers and vectors must match exactly, without a tolerance, while the three element names are
// compared without regard to case and outer blanks. The last computed values take part too, so two
// variables with the same definition differ once their values differ. The file settings, the
// filter and the operation list are not compared.
bool TVariableInfo::EqualTo(const TVariableInfo& o) const {
  auto same = [](const TVector3& a, const TVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  auto name = [](const std::string& a, const std::string& b) { return LowerCase(Trim(a)) == LowerCase(Trim(b)); };
  return v_type == o.v_type && v_isubs == o.v_isubs && v_nr == o.v_nr && v_body2 == o.v_body2 &&
         v_isubs2 == o.v_isubs2 && v_bdref == o.v_bdref && v_isubsref == o.v_isubsref &&
         v_component == o.v_component && same(v_ro, o.v_ro) && same(v_ro2, o.v_ro2) && v_loctype == o.v_loctype &&
         v_loctype_adv == o.v_loctype_adv && v_ident == o.v_ident && v_comment == o.v_comment &&
         v_value == o.v_value && same(vv_value, o.vv_value) && v_restype == o.v_restype && vf_ivar == o.vf_ivar &&
         vf_iabscis == o.vf_iabscis && vf_groupindex == o.vf_groupindex && name(ElementName, o.ElementName) &&
         name(Body2Name, o.Body2Name) && name(BodyRefName, o.BodyRefName) && v_ActsOnBody == o.v_ActsOnBody &&
         v_SetOfConditions == o.v_SetOfConditions && v_SetOfInicies == o.v_SetOfInicies && v_group == o.v_group;
}

// ---- the text block ----

void TVariableInfo::Save(std::vector<std::string>& lines) {
  // Appends to lines and does not clear them, so several variables can be written one after
  // another. The statements are those ApplyStatement reads, and the type goes before the fields
  // that depend on it.
  lines.push_back("with grvar;");
  lines.push_back("  name=" + v_ident + ";");
  lines.push_back("  comment=\"" + v_comment + "\";");
  if (!ElementName.empty()) lines.push_back("  elementname=" + ElementName + ";");
  if (!Body2Name.empty()) lines.push_back("  body2name=" + Body2Name + ";");
  if (!BodyRefName.empty()) lines.push_back("  bodyrefname=" + BodyRefName + ";");
  if (fA01) {
    std::string s = "  aref=";
    // Fifteen significant digits are written for each of the matrix elements. The comma after the
    // last one does no harm, because the reader skips blank items.
    for (double d : fA01->m) {
      char b[32];
      std::snprintf(b, sizeof b, "%.15g", d);
      s += std::string(b) + ",";
    }
    lines.push_back(s + ";");
  }
  lines.push_back("  subs=" + IntText(v_isubs) + "; ielem=" + IntText(v_nr) + ";");
  const std::string ref = "bdref=" + IntText(v_bdref) + "; " + "subref=" + IntText(v_isubsref) + "; ";
  auto point = [&](const TVector3& p, const char* suffix) {
    std::string s;
    const char* axes[] = {"x", "y", "z"};
    // Zero components are left out, and a point at the origin adds no line at all. The suffix "2"
    // gives the keys x2, y2 and z2 of the second point.
    for (int k = 1; k <= 3; ++k)
      if (p(k) != 0.0) s += std::string(axes[k - 1]) + suffix + "=" + FormatPointValue(p(k)) + "; ";
    if (!s.empty()) lines.push_back(s);
  };
  // a selector without a word of its own is written as its number, which reads back
  auto word = [](int32_t v, std::initializer_list<const char*> words) {
    if (v >= 0 && v < static_cast<int32_t>(words.size())) return std::string(words.begin()[v]) + "; ";
    return IntText(v) + "; ";
  };
  switch (v_type) {
    case 0: lines.push_back("type=coor; loctype=" + word(v_loctype, {"coor", "vel", "acc"})); break;
    case 4: lines.push_back("  type=calc;"); break;
    case 5:
      if (v_oprlist) {
        lines.push_back("  type=expression;");
        v_oprlist->OprListSave(lines, 0);
      }
      break;
    case 14: lines.push_back("  type=ident;"); break;
    // These force kinds share one layout and differ only in the type word. Their loctype is
    // written as a number and not as a word; the reader takes this form when the value begins with
    // a digit.
    case 2: case 7: case 9: case 15: case 21: {
      const char* t = v_type == 2 ? "react" : v_type == 7 ? "afrc" : v_type == 9 ? "lfrc" : v_type == 15 ? "sfrc" : "jfrc";
      lines.push_back(std::string("  type=") + t + "; actson=" + IntText(v_ActsOnBody) + "; loctype=" + IntText(v_loctype) + ";" +
                      ref + ComponentText(v_component));
      break;
    }
    case 8: case 32:
      lines.push_back(std::string("  type=") + (v_type == 8 ? "bfrc" : "strq") + "; actson=" + IntText(v_ActsOnBody) + "; " +
                      ref + ComponentText(v_component));
      break;
    case 10:
      lines.push_back("  type=relang;");
      lines.push_back("    loctype=" + word(v_loctype, {"r_ang", "r_om", "r_e"}) + "loctypeadv=" + IntText(v_loctype_adv) +
                      " ;bd2=" + IntText(v_body2) + "; isubs2=" + IntText(v_isubs2) + "; " + ref + ComponentText(v_component));
      break;
    case 11: case 22: case 26: {
      lines.push_back(v_type == 11 ? " type=rellin;" : v_type == 22 ? " type=totrack;" : " type=sensor;");
      std::string s = "    loctype=" + word(v_loctype, {"r_r", "r_v", "r_a", "r_r12", "r_v12", "r_a12"}) +
                      "loctypeadv=" + IntText(v_loctype_adv) + " ;";
      // Only the relative linear variable (11) has a second body and a reference frame to write;
      // kinds 22 and 26 need just the component and the points.
      if (v_type == 11)
        s += " bd2=" + IntText(v_body2) + "; isubs2=" + IntText(v_isubs2) + "; " + ref + ComponentText(v_component);
      else
        s += ComponentText(v_component);
      lines.push_back(s);
      point(v_ro, "");
      point(v_ro2, "2");
      break;
    }
    case 16:
    case 17: {
      if (v_type == 16) {
        lines.push_back("  type=cfrc;");
        lines.push_back("  cbody2=" + IntText(v_body2) + "; isubs2=" + IntText(v_isubs2) + ";");
      } else {
        lines.push_back("  type=csinglefrc; index=" + IntText(v_index) + ";");
      }
      lines.push_back("  loctype=" + IntText(v_loctype) + "; loctypeadv=" + IntText(v_loctype_adv) + " ;actson=" +
                      IntText(v_ActsOnBody) + "; ");
      // The whole set of contact forces (kind 16, loctype 0) has no component, frame or point of
      // its own, so these are written only for a single force or for a loctype above 0.
      if (v_type == 17 || v_loctype > 0) {
        lines.push_back(ref + ComponentText(v_component));
        point(v_ro, "");
      }
      break;
    }
    case 18: lines.push_back(" type=uservector; "); break;
    case 19:
      lines.push_back("  type=bdvectors;");
      lines.push_back("    bdset=" + JoinInts(v_SetOfInicies) + ";");
      lines.push_back("    conditions=" + JoinInts(v_SetOfConditions) + ";");
      break;
    case 27: lines.push_back(" type=bearing; index=" + IntText(v_index) + ";"); break;
    case 28:
      lines.push_back("  type=extlibraries;");
      lines.push_back("loctype=" + word(v_loctype, {"input", "output"}) + "  index=" + IntText(v_index) + ";");
      break;
    case 33: lines.push_back(" type=variable; "); break;
    case 34: lines.push_back(" type=solver; "); break;
    default: break;
  }
}

// Stores one "key=value" statement. False with err 7 means that the key is unknown; true means
// that the key was recognised, and err is then changed only if the value was bad. The key is
// compared as it stands, so it must arrive in lower case, while for word values the lowered copy
// is used.
bool TVariableInfo::ApplyStatement(const std::string& key, const std::string& value, int32_t iSubsystem,
                                   int32_t& err) {
  int32_t e = 0;
  // Numbers of elements, bodies and subsystems are stored without a sign, so "-3" is read as 3.
  auto absInt = [&] { return std::abs(StrToIntValue(value, e)); };
  // Names in the block of a nested subsystem are local to it, so the subsystem's name is put in
  // front: "Body1" in a subsystem called "car" becomes "car.Body1". In subsystem 1 the names are
  // already full.
  auto qualified = [&](const std::string& name) {
    return iSubsystem == 1 ? name : SubsystemName(iSubsystem) + "." + name;
  };
  const std::string low = LowerCase(value);
  // Subsystem numbers in the text are relative to the subsystem being read: subs=2 read for
  // iSubsystem 3 gives 4, and for iSubsystem 1 it stays 2. The same shift applies to isubs2 and
  // subref.
  if (key == "subs") v_isubs = absInt() + iSubsystem - 1;
  else if (key == "name") v_ident = low == "path" ? GetResText(kMsgPathName) : value;
  else if (key == "elementname") ElementName = qualified(value);
  else if (key == "body2name") Body2Name = qualified(value);
  else if (key == "bodyrefname") BodyRefName = qualified(value);
  else if (key == "aref") {
    std::vector<double> nums;
    std::string item;
    // The loop goes one step past the end so that a last number without a comma after it is stored
    // as well.
    for (size_t i = 0; i <= value.size(); ++i) {
      if (i == value.size() || value[i] == ',') {
        if (!Trim(item).empty()) nums.push_back(StrToFloatValue(item, e));
        item.clear();
      } else {
        item += value[i];
      }
    }
    // With fewer than nine numbers the matrix is left as it was; numbers after the ninth are
    // ignored.
    if (nums.size() >= 9) {
      TMatrix3 m;
      for (int k = 0; k < 9; ++k) m.m[k] = nums[static_cast<size_t>(k)];
      fA01 = m;
    }
  } else if (key == "comment") {
    std::string v = Trim(value);
    // The quotes are removed only as a pair, so a comment with a quote at just one end keeps it.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    v_comment = v;
  } else if (key == "ielem") v_nr = absInt();
  else if (key == "cbody2" || key == "bd2") v_body2 = absInt();
  else if (key == "type") {
    bool found = false;
    for (const TKindWord& k : kKindWords)
      if (low == k.word) {
        v_type = k.kind;
        found = true;
        break;
      }
    // An unknown kind is error 4 and leaves v_type unchanged. "cfrc" also sets the second body to
    // the external one, which a later cbody2 replaces; the type must therefore come before cbody2,
    // as Save writes it.
    if (!found) e = 4;
    else if (low == "cfrc") v_body2 = kExternalBody2;
    else if (low == "uservector") v_restype = 1;
  } else if (key == "actson") v_ActsOnBody = StrToIntValue(value, e);
  else if (key == "ltype") v_loctype = StrToIntValue(value, e);
  else if (key == "wset" || key == "vehicle") v_nr = StrToIntValue(value, e);
  else if (key == "bdset") v_SetOfInicies = IntList(value, e);
  else if (key == "conditions") v_SetOfConditions = IntList(value, e);
  else if (key == "wheel") v_component = low == "left" ? 0 : 1;
  else if (key == "loctypeadv") v_loctype_adv = StrictInt(value);
  else if (key == "index") v_index = StrictInt(value);
  else if (key == "loctype") {
    // A leading digit means the numeric form. It goes through StrictInt, so "2a" throws an
    // exception that passes through Read, whereas an unknown word only sets error 4.
    if (!low.empty() && low[0] >= '0' && low[0] <= '9') {
      v_loctype = StrictInt(value);
    } else {
      bool found = false;
      for (const TKindWord& k : kLocWords)
        if (low == k.word) {
          v_loctype = k.kind;
          found = true;
          break;
        }
      if (!found) e = 4;
    }
  } else if (key == "offset") v_xoffset = StrToFloatValue(value, e);
  else if (key == "isubs2") v_isubs2 = absInt() + iSubsystem - 1;
  else if (key == "cs" || key == "bdref") v_bdref = absInt();
  else if (key == "subref") v_isubsref = absInt() + iSubsystem - 1;
  else if (key == "component") {
    // These words choose the loctype and not the component: "fx" gives 0 and "ty" gives 4, while
    // v_component keeps its value.
    static const char* const loc[] = {"fx", "fy", "fz", "tx", "ty", "tz"};
    if (low == "6") v_component = 6;
    else if (low == "x") v_component = 0;
    else if (low == "y") v_component = 1;
    else if (low == "z") v_component = 2;
    else if (low == "module" || low == "modul") v_component = 3;
    else if (low == "vector") {
      // A vector also needs restype 1, because for an expression AvailDropTargets decides by
      // v_restype and not by the component.
      v_component = 4;
      v_restype = 1;
    } else if (low == "dratio") v_component = 5;
    else
      for (int k = 0; k < 6; ++k)
        if (low == loc[k]) v_loctype = k;
  } else if (key == "x" || key == "y" || key == "z") v_ro(key[0] - 'x' + 1) = StrToFloatValue(value, e);
  else if (key == "x2" || key == "y2" || key == "z2") v_ro2(key[0] - 'x' + 1) = StrToFloatValue(value, e);
  else if (key == "svar") {
  } else {
    err = 7;
    return false;
  }
  // the lenient converters flag an error with 1: the reader's converter code
  if (e) err = e;
  return true;
}

// Reads statements until ReadWithKeyword reports a keyword that is not part of this variable, and
// returns that keyword's code for the caller to handle. A result of 0 means failure, with ErrFlag
// set or Err_Code filled in. In the loop p is 0 for an ordinary statement, whose text is then in
// command.
int32_t TVariableInfo::Read(std::string& command, TReadUtil& reader, int32_t iSubsystem) {
  constexpr int32_t kwOprlist = 28;
  int32_t p = ReadWithKeyword(reader, command);
  for (;;) {
    // the operations of an expression variable
    while (p == kwOprlist && reader.Err_Code == 0 && !reader.ErrFlag) {
      // A new list replaces an earlier one. OprListRead has already read the statement after the
      // list, so its result is handled like that of ReadWithKeyword, and command holds the next
      // statement when it is 0.
      v_oprlist = std::make_unique<TOprList>();
      p = v_oprlist->OprListRead(reader, command, iSubsystem);
      if (p == 0 && (reader.Err_Code != 0 || reader.ErrFlag)) return 0;
    }
    if (p != 0) return p;
    if (reader.Err_Code != 0) {
      reader.ErrFlag = true;
      return 0;
    }
    std::string key, value;
    if (!SplitParameter(command, key, value, reader) || reader.ErrFlag) {
      reader.ErrFlag = true;
      return 0;
    }
    int32_t err = 0;
    ApplyStatement(key, value, iSubsystem, err);
    if (err != 0) {
      // The whole statement is kept in ErrStr, so the message can show the text that failed.
      reader.Err_Code = err;
      reader.ErrStr = command;
      reader.ErrFlag = true;
      return 0;
    }
    p = ReadWithKeyword(reader, command);
  }
}

int32_t TVariableInfo::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // Subsystem 1 leaves the numbers and names exactly as they are written.
  return Read(command, reader, 1);
}

// Offers one parameter to the variable. For an unknown name errorCode stays untouched and only the
// false result tells the caller; error 7 from ApplyStatement is dropped.
bool TVariableInfo::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  int32_t err = 0;
  const bool known = ApplyStatement(name, value, 1, err);
  if (known && err) errorCode = err;
  return known;
}

// ---- the check against the opened model ----

TVarWhatDo TVariableInfo::ResolveByName(TElementType kind, bool IgnoreNonCompatible) {
  // Finds the element by its full name and refreshes its numbers, as these may have changed since
  // the variable was stored. If the name is missing, the variable is ignored silently on request,
  // ignored with a log entry in batch mode, or otherwise the user is asked. The numbers are looked
  // up into locals, so a failed search leaves the old ones in place.
  int32_t nr = -1, isubs = -1;
  TVarWhatDo answer = TVarWhatDo::vwdNothing;
  if (FindElementByFullName(kind, ElementName, nr, isubs) == 0) {
    v_nr = nr;
    v_isubs = isubs;
  } else if (IgnoreNonCompatible) {
    // an ignored variable is left in its list and never computed with numbers that name another element
    Ignored = true;
    return TVarWhatDo::vwdIgnore;
  } else if (Unattended()) {
    CallService(foundation::Services().MessageLog,
                FormatOneArg(FormatOneArg(GetResText(kMsgElementNotFound), v_ident), ElementName));
    Ignored = true;
    return TVarWhatDo::vwdIgnore;
  } else {
    std::string picked;
    std::string msg = FormatOneArg(FormatOneArg(GetResText(kMsgElementNotFound), v_ident), ElementName);
    // without the correction form the message still says which element has gone
    if (!results::Services().CorrectVariable) AppMessageDlg(msg, mtWarning, mbOK);
    // vwdNothing here means that a replacement was picked, so its name and numbers are taken over
    // and the check goes on to the bodies. Without a correction service the default answer is to
    // ignore the variable.
    answer = CallService(results::Services().CorrectVariable, TVarWhatDo::vwdIgnore, kind, msg, picked);
    if (answer == TVarWhatDo::vwdNothing) {
      ElementName = picked;
      GetElementIndexByName(kind, picked, v_nr, v_isubs);
    } else if (answer == TVarWhatDo::vwdIgnore) {
      Ignored = true;
      return answer;
    } else {
      return answer;
    }
  }
  // the reference and the second body by their names
  auto body = [&](const std::string& name, int32_t& b, int32_t& s) {
    // An empty name means there is no such body to find. Once one search has ended with ignore or
    // remove, the following one is skipped, so the user is not asked again about the same
    // variable.
    if (answer != TVarWhatDo::vwdNothing || Trim(name).empty()) return;
    int32_t nb = -1, ns = -1;
    if (FindElementByFullName(etBody, name, nb, ns) == 0) {
      b = nb;
      s = ns;
    } else if (IgnoreNonCompatible || Unattended()) {
      if (!IgnoreNonCompatible)
        CallService(foundation::Services().MessageLog,
                    FormatOneArg(FormatOneArg(GetResText(kMsgElementNotFound), v_ident), name));
      Ignored = true;
      answer = TVarWhatDo::vwdIgnore;
    } else {
      std::string picked;
      std::string msg = FormatOneArg(FormatOneArg(GetResText(kMsgElementNotFound), v_ident), name);
      if (!results::Services().CorrectVariable) AppMessageDlg(msg, mtWarning, mbOK);
      answer = CallService(results::Services().CorrectVariable, TVarWhatDo::vwdIgnore, etBody, msg, picked);
      if (answer == TVarWhatDo::vwdNothing) GetElementIndexByName(etBody, picked, b, s);
      if (answer == TVarWhatDo::vwdIgnore) Ignored = true;
    }
  };
  body(BodyRefName, v_bdref, v_isubsref);
  body(Body2Name, v_body2, v_isubs2);
  return answer;
}

// Decides whether the variable fits the opened model: vwdNothing keeps it, the other answers tell
// the caller to ignore or remove it. A stored element name is checked first and settles the
// matter; numbers are tested only when there is no name.
TVarWhatDo TVariableInfo::CompatibleWithCurrentObject(bool IgnoreNonCompatible) {
  const int32_t N = OwnRunData().State.SubsystemCount();
  if (v_isubs < 1 || v_isubs > N || Ignored) return TVarWhatDo::vwdNothing;
  // an external library is found by its caption, not among the model's elements
  if (v_type == 28) {
    // The caption list counts from 0 and v_nr from 1, so a library at place 0 becomes number 1. A
    // caption that is not found falls through to the search among the model's interfaces.
    const int32_t at = ExtLibraryList().GetInterfaceIndexByCaption(ElementName);
    if (at >= 0) {
      v_isubs = 1;
      v_nr = at + 1;
      return TVarWhatDo::vwdNothing;
    }
  }
  auto model = [](int32_t s) -> TQWMBSObject* {
    auto* g = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().State.Subsystem(s));
    return g ? g->Owner : nullptr;
  };
  auto count = [&](TElementType k, int32_t s) {
    TQWMBSObject* m = model(s);
    return m ? m->ElementCount(k, false, false) : 0;
  };
  auto bodies = [&](int32_t s) {
    auto* g = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().State.Subsystem(s));
    return g ? g->fBodyCount : 0;
  };
  auto refFails = [&] {
    // A reference number below 1 means that no reference body is set, which cannot fail. Otherwise
    // both the subsystem and the body number in it must exist.
    if (v_bdref < 1) return false;
    return !(v_isubsref >= 1 && v_isubsref <= N && bodies(v_isubsref) >= v_bdref);
  };
  auto outOf = [&](TElementType k) { return v_nr < 1 || v_nr > count(k, v_isubs); };
  TElementType kind = etNoType;
  bool incompatible = false;
  switch (v_type) {
    case 0: {
      auto* g = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().State.Subsystem(v_isubs));
      incompatible = v_nr < 1 || v_nr > (g ? g->fSizeCount : 0);
      break;
    }
    case 4: incompatible = v_nr < 1 || v_nr > 2001; break;
    case 14: kind = etIdentifier; break;
    case 2: case 21: kind = etJoint; break;
    case 7: kind = etAFrc; break;
    case 8: kind = etBFrc; break;
    case 9: kind = etLFrc; break;
    case 15: kind = etSFrc; break;
    case 32: kind = etSTrq; break;
    case 10: case 11: case 22: case 16: kind = etBody; break;
    case 17: kind = etCFrc; break;
    case 26: kind = etSensor; break;
    case 28: kind = etInterface; break;
    default: return TVarWhatDo::vwdNothing;
  }
  TVarWhatDo answer = TVarWhatDo::vwdNothing;
  bool byNumber = false;
  if (kind != etNoType) {
    if (!Trim(ElementName).empty()) return ResolveByName(kind, IgnoreNonCompatible);
    byNumber = true;
    switch (v_type) {
      case 14: case 26: case 28: incompatible = outOf(kind); break;
      case 2: case 21: case 7: case 8: case 9: case 15: case 32: incompatible = outOf(kind) || refFails(); break;
      case 10: case 11: case 22:
        // Second body 0 is allowed and needs no subsystem. With v_body2 3 in a subsystem of two
        // bodies the variable does not fit.
        incompatible = outOf(kind) || v_body2 < 0 ||
                       (v_body2 > 0 && (v_isubs2 < 1 || v_isubs2 > N || refFails() || bodies(v_isubs2) < v_body2));
        break;
      case 16: incompatible = refFails(); break;
      case 17: incompatible = SubsystemElement(etCFrc, v_nr, v_isubs) == nullptr || refFails(); break;
      default: break;
    }
  }
  if (incompatible) {
    // Ignoring is the answer when the caller asked for silence or the user declines the removal.
    // With automatic deletion or in batch mode the variable is removed without a question, and a
    // message only reports it.
    answer = TVarWhatDo::vwdIgnore;
    if (!IgnoreNonCompatible) {
      const std::string msg = FormatOneArg(FormatOneArg(GetResText(kMsgRemoveVariable), v_ident), v_comment);
      const bool autoDelete = CallService(results::Services().AutoDeleteVars, false);
      if (!autoDelete && !Unattended()) {
        if (AppMessageDlg(msg, mtConfirmation, mbYes | mbNo) == mrYes) answer = TVarWhatDo::vwdRemove;
      } else {
        AppMessageDlg(FormatOneArg(FormatOneArg(GetResText(kMsgVariableRemoved), v_ident), v_comment), mtInformation,
                      mbOK);
        answer = TVarWhatDo::vwdRemove;
      }
    }
  }
  // Fills in the names after a check by number, so that later checks can find the element even if
  // the numbering changes.
  if (byNumber) SetNames();
  return answer;
}

// Derives the stored names from the current numbers, the opposite direction to ResolveByName. The
// reference name is cleared first, so that a variable without a reference body keeps no old name.
// For kinds without an element type here ElementName is left alone, and Body2Name is touched only
// for the relative variables 10 and 11.
void TVariableInfo::SetNames() {
  BodyRefName.clear();
  if (v_bdref != 0) GetElementFullNameByIndex(BodyRefName, etBody, v_bdref, v_isubsref);
  TElementType k = etNoType;
  switch (v_type) {
    case 2: case 21: k = etJoint; break;
    case 7: k = etAFrc; break;
    case 8: k = etBFrc; break;
    case 9: k = etLFrc; break;
    case 10: case 11: case 16: k = etBody; break;
    case 14: k = etIdentifier; break;
    case 15: k = etSFrc; break;
    case 17: k = etCFrc; break;
    case 26: k = etSensor; break;
    case 32: k = etSTrq; break;
    case 33: k = etVariable; break;
    default: break;
  }
  if (k != etNoType) GetElementFullNameByIndex(ElementName, k, v_nr, v_isubs);
  if (v_type == 10 || v_type == 11) {
    Body2Name.clear();
    if (v_body2 >= 1) GetElementFullNameByIndex(Body2Name, etBody, v_body2, v_isubs2);
  }
}

double CurrentVariableValue(TVariableInfo& Var) {
  // External libraries are addressed by caption, with loctype choosing input or output and the
  // index the value in it; other kinds are computed from the model.
  if (Var.v_type == 28) return ExtLibraryList().GetVariableValue(Var.ElementName, Var.v_loctype, Var.v_index);
  return ComputeElementVariable(Var);
}

// Moves the element, the second body and the reference body to the same subsystem, so a variable
// that links two subsystems loses that link.
void TVariableInfo::CorrectSubs(int32_t ISubsNew) { v_isubs = v_isubs2 = v_isubsref = ISubsNew; }

void TVariableInfo::SetCoordOffset(int32_t Offset) {
  // Only a coordinate variable (kind 0) is numbered by coordinate; in the other kinds v_nr counts
  // elements and must not shift.
  if (v_type == 0) v_nr += Offset;
}

// Translates an element type into the variable kind. A contact element becomes the single force
// 17, not the body pair kind 16, and a type that is not listed leaves v_type as it was.
void TVariableInfo::SetForceType(TElementType FType) {
  switch (FType) {
    case etBFrc: v_type = 8; break;
    case etLFrc: v_type = 9; break;
    case etCFrc: v_type = 17; break;
    case etAFrc: v_type = 7; break;
    case etSFrc: v_type = 15; break;
    case etSTrq: v_type = 32; break;
    default: break;
  }
}

// ---- stored values ----

double TVariableInfo::GetVelocity() const {
  // Takes the velocity from the first line of the .tgr file beside the result file, with or
  // without a "var" prefix: "var12.5" gives 12.5. A missing file, a short first line or text that
  // is not a number gives 1.0.
  std::vector<std::string> lines;
  const std::string tgr = ResultFileName(v_FileName(), ".tgr");
  if (!LoadTextLines(tgr, &lines) || lines.empty()) return 1.0;
  std::string first = lines.front();
  if (first.size() <= 3) return 1.0;
  if (StartsText("var", first)) first = first.substr(3);
  double v = 1.0;
  if (!TryStrToFloat(Trim(first), v)) return 1.0;
  return v;
}

// Loads the abscissa and the values of this variable from its result file. An empty file name
// returns false and leaves both arrays alone; later failures show a message and leave them empty.
// An .sgr file is preferred, and .igr is read only when there is none.
bool TVariableInfo::ReadDataFromFile(std::vector<float>& XData, std::vector<float>& YData) {
  const std::string name = v_FileName();
  if (name.empty()) return false;
  XData.clear();
  YData.clear();
  const int32_t n = v_FileVarTotal;
  auto fail = [&] {
    AppMessageDlg(FormatOneArg(GetResText(kMsgResultFileUnreadable), name), mtError, mbOK, true);
    return false;
  };
  // a record count that is not known, or an index outside the records, reads nothing
  if (n < 0 || v_FileIndex < 0 || v_FileIndex > n) return fail();
  if (vf_iabscis > n) vf_iabscis = 0;
  if (v_FileAbscissaIndex > n || v_FileAbscissaIndex < 0) v_FileAbscissaIndex = 0;
  const size_t width = static_cast<size_t>(n) + 1;
  std::string bytes;
  std::vector<float> xs, ys;
  const std::string sgr = ResultFileName(name, ".sgr");
  std::error_code ec;
  if (fs::exists(sgr, ec)) {
    v_v0 = GetVelocity();
    if (!ReadInfoFile(sgr, bytes)) return fail();
    // The division drops an incomplete tail. With n = 2 a point takes 12 bytes, so 24 to 35 bytes
    // give N = 2.
    const size_t N = bytes.size() / (width * 4);
    if (N == 0) return fail();
    for (size_t k = 0; k < N; ++k) {
      // In .sgr each variable's values lie together: with N = 2, variable 1 occupies floats 2 and
      // 3.
      xs.push_back(FloatAt(bytes, static_cast<size_t>(v_FileAbscissaIndex) * N + k));
      ys.push_back(FloatAt(bytes, static_cast<size_t>(v_FileIndex) * N + k));
    }
  } else {
    if (!ReadInfoFile(ResultFileName(name, ".igr"), bytes)) return fail();
    const size_t N = bytes.size() / (width * 4);
    for (size_t k = 0; k < N; ++k) {
      // In .igr the values of one point lie together: with width 3, variable 1 is at floats 1 and
      // 4. A file without a whole point gives empty arrays and still returns true.
      xs.push_back(FloatAt(bytes, k * width + static_cast<size_t>(v_FileAbscissaIndex)));
      ys.push_back(FloatAt(bytes, k * width + static_cast<size_t>(v_FileIndex)));
    }
  }
  for (size_t k = 0; k < xs.size(); ++k) {
    // The filter works on the abscissa, and both limits belong to the range. Because the test is
    // negated, a point whose abscissa is NaN is dropped too.
    if (v_UseFilter && !(xs[k] >= v_Filter_Min && xs[k] <= v_Filter_Max)) continue;
    XData.push_back(xs[k]);
    YData.push_back(ys[k]);
  }
  return true;
}

}  // namespace qw
