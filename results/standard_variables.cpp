/*
 * Builds the identifiers and descriptions of output variables and creates ready-made vector
 * variables for a picked body or force. StandardVariableName and StandardVariableComment switch on
 * the same kind numbers and read the variable's number, subsystem, local type and component, so
 * those fields must be filled first. CreateElementVectorVariables does this in that order, taking
 * the numbers from Locate. Elements and their names are looked up through the subsystems of the
 * current run data, and descriptions come from numbered message texts filled by FormatArgs.
 */
#include "results/standard_variables.h"

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/mbs_object.h"
#include "model/two_body_element.h"
#include "simulation/ext_library.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

std::string I(int32_t v) { return IntToStr(v); }

// a message text with its "%" items filled in order by the arguments (texts
// already formatted); "%%" is a "%", items past the arguments stay empty
std::string FormatArgs(const std::string& text, const std::vector<std::string>& args) {
  // Example: "%s: %5.2f %%" with the arguments "a" and "1.5" gives "a: 1.5 %". Width and precision
  // have no effect, as the arguments are finished texts, and an index as in "%1:s" is skipped too:
  // items are filled strictly in order.
  std::string r;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      r += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      r += '%';
      ++i;
      continue;
    }
    // an item: flags, width, precision and index up to its type letter
    size_t j = i + 1;
    while (j < text.size() && std::string("0123456789:.-").find(text[j]) != std::string::npos) ++j;
    if (j < text.size() && std::string("sdgfeunmx").find(text[j]) != std::string::npos) {
      if (next < args.size()) r += args[next];
      ++next;
      i = j;
    } else {
      // A "%" that starts no item stays in the text, as in "50% of"; scanning goes on with the
      // character after it.
      r += '%';
    }
  }
  return r;
}

std::string Msg(int32_t id, const std::vector<std::string>& args) { return FormatArgs(GetResText(id), args); }

std::string Cut200(std::string s) {
  // The limit counts bytes, not characters.
  if (s.size() > 200) s.resize(200);
  return s;
}

std::string Letter(int32_t c) {
  // Code 4, "v", is the component CreateElementVectorVariables gives its variables. A code outside
  // 0..5 yields an empty text.
  static const char* const l[] = {"x", "y", "z", "m", "v", "Kd"};
  return c >= 0 && c <= 5 ? l[c] : "";
}

// The texts of codes 0 to 5 have consecutive message numbers, 449 to 454: code 2 takes 451.
std::string ComponentWord(int32_t c) { return c >= 0 && c <= 5 ? Cut200(GetResText(449 + c)) : std::string(); }

std::string QuantityWord(int32_t a) {
  static const int32_t ids[] = {483, 484, 485, 1522, 868, 869};
  return a >= 0 && a <= 5 ? Cut200(GetResText(ids[a])) : std::string();
}

TBasicElement* ElementOf(TElementType k, const TVariableInfo& v) { return SubsystemElement(k, v.v_nr, v.v_isubs); }

// the element's name in its own model
std::string ElementName(TElementType k, const TVariableInfo& v) {
  TBasicElement* el = ElementOf(k, v);
  auto* g = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().State.Subsystem(v.v_isubs));
  std::string n;
  // The name stays empty when the element, its subsystem or the subsystem's model is not found; an
  // identifier then shows empty brackets, as in "jRFx()".
  if (el && g && g->Owner) g->Owner->GetElementFullName(el, false, n);
  return n;
}

std::string FullName(TElementType k, int32_t nr, int32_t isubs) {
  std::string n;
  GetElementFullNameByIndex(n, k, nr, isubs);
  return n;
}

std::string BodyName(int32_t nr, int32_t isubs) {
  std::string n;
  BodyNameOfIndex(nr, isubs, n);
  return n;
}

// the kind code of a force element
int32_t KindCode(TElementType k, const TVariableInfo& v) {
  auto* el = dynamic_cast<TBiLinkElement*>(ElementOf(k, v));
  // -1 stands for an element that is missing or of another class, so it matches none of the codes
  // tested by the callers.
  return el ? el->GetElementType() : -1;
}

std::string Pick(int32_t i, std::initializer_list<const char*> items) {
  // An index outside the list yields an empty text instead of reading past the items.
  return i >= 0 && i < static_cast<int32_t>(items.size()) ? items.begin()[i] : "";
}

std::vector<std::string> PointArgs(const TVector3& p) {
  return {FloatToStrShort(p.x), FloatToStrShort(p.y), FloatToStrShort(p.z)};
}

// The order of joining decides which "%" item each text fills, since FormatArgs works by position.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Starts empty and is handed out for filling. Entry n - 1 describes the quantity with v_nr = n of
// kind 34.
std::vector<std::string>& SolverQuantityComments() {
  static std::vector<std::string> list;
  return list;
}

// Name may be v.v_ident itself, as in CreateElementVectorVariables, so each case should finish its
// text before assigning it. An unknown kind gives an empty name.
void StandardVariableName(int32_t Kind, const TVariableInfo& v, std::string& Name) {
  const std::string L = Letter(v.v_component);
  const int32_t lt = v.v_loctype;
  auto bracket = [](const std::string& s) { return "(" + s + ")"; };
  switch (Kind) {
    case 0:
      // Subsystem first, then number: lt 1 with subsystem 2 and number 5 gives "V2.5".
      Name = lt >= 0 && lt <= 2 ? Pick(lt, {"X", "V", "A"}) + I(v.v_isubs) + "." + I(v.v_nr) : "";
      break;
    case 2: Name = Pick(lt, {"jRF", "jRM"}) + L + bracket(ElementName(etJoint, v)); break;
    case 21: Name = Pick(lt, {"jAF", "jAM"}) + L + bracket(ElementName(etJoint, v)); break;
    case 4: Name = "Uvar" + I(v.v_nr); break;
    case 5: Name = "Expression"; break;
    case 7: Name = Pick(lt, {"F", "M"}) + L + bracket(ElementName(etAFrc, v)); break;
    case 8:
    case 32: {
      // Components 5 and 6 have their own letters here; Letter would give "Kd" for 5 and nothing
      // for 6.
      const std::string c = v.v_component >= 0 && v.v_component <= 4 ? L
                            : v.v_component == 5                     ? "L"
                            : v.v_component == 6                     ? "VL"
                                                                     : "";
      Name = ElementName(Kind == 8 ? etBFrc : etSTrq, v) + ":" + c;
      break;
    }
    case 9: {
      // Elements of kind code 0 report displacements, "dR:" and "dPi:", where the others report
      // velocities, "V:" and "Omega:", under the same local types 2 and 3.
      const bool plain = KindCode(etLFrc, v) == 0;
      const std::string prefix = lt == 0   ? "F:"
                                 : lt == 1 ? "M:"
                                 : lt == 2 ? (plain ? "dR:" : "V:")
                                 : lt == 3 ? (plain ? "dPi:" : "Omega:")
                                           : "";
      Name = prefix + ElementName(etLFrc, v) + ":" + L;
      break;
    }
    case 10:
      // The second body is named only when v_body2 is above 0: "om:z(arm/base)" as against
      // "om:z(arm)".
      Name = Pick(lt, {"ang:", "om:", "e:"}) + L + "(" + BodyName(v.v_nr, v.v_isubs) +
             (v.v_body2 > 0 ? "/" + BodyName(v.v_body2, v.v_isubs2) : "") + ")";
      break;
    case 11:
    case 26: {
      // The two kinds differ only in the first name: a body for 11, a sensor for 26. The second
      // body appears only with the two-point types 3 to 5, so a v_body2 set with types 0 to 2 does
      // not show in the identifier.
      const std::string first = Kind == 11 ? BodyName(v.v_nr, v.v_isubs) : FullName(etSensor, v.v_nr, v.v_isubs);
      Name = Pick(lt, {"r:", "v:", "a:", "r12:", "v12:", "a12:"}) + L + "(" + first +
             (v.v_body2 > 0 && lt >= 3 ? "/" + BodyName(v.v_body2, v.v_isubs2) : "") + ")";
      break;
    }
    case 14: Name = v.v_ident; break;
    case 15: Name = ElementName(etSFrc, v) + ":" + L; break;
    case 16: {
      const std::string B = BodyName(v.v_nr, v.v_isubs);
      Name = lt == 0   ? "contF_Set(" + B + ")"
             : lt == 1 ? "contF(" + B + "):" + L
             : lt == 2 ? "contM(" + B + "):" + L
                       : "";
      break;
    }
    case 17: {
      const int32_t a = v.v_loctype_adv;
      const int32_t code = KindCode(etCFrc, v);
      // The element's kind code decides what quantities 4 and 5 are called: "W" and "A" for codes
      // 0 and 4, "R" and "V" for the rest.
      const bool pointKind = code == 0 || code == 4;
      std::string s = "cFrc-";
      s += a == 0   ? "R"
           : a == 1 ? "N"
           : a == 2 ? "Ffr"
           : a == 3 ? "D"
           : a == 4 ? (pointKind ? "W" : "R")
           : a == 5 ? (pointKind ? "A" : "V")
                    : "";
      if (lt == 1) s += "[" + I(v.v_index) + "]";
      s += "(" + ElementName(etCFrc, v) + ")";
      // Quantity 3 has no component. Quantities 4 and 5 show one only for x, y and z; the rest
      // show whatever Letter gives. Example: quantity 1, lt 1, index 2, component 2 on the element
      // "wheel" gives "cFrc-N[2](wheel):z".
      if ((a != 3 && a != 4 && a != 5) || ((a == 4 || a == 5) && v.v_component < 3)) s += ":" + L;
      Name = s;
      break;
    }
    case 18: {
      const std::vector<TUserVector>& vectors = UserVectors();
      // v_nr counts from 1; a number without a vector leaves the name empty.
      Name = v.v_nr >= 1 && v.v_nr <= static_cast<int32_t>(vectors.size())
                 ? vectors[static_cast<size_t>(v.v_nr - 1)].Name
                 : std::string();
      break;
    }
    case 19: Name = "VSet"; break;
    case 22: {
      // The empty third item only keeps the places of the later ones, as type 2 is handled before
      // it. "a_u:" applies to the y component with v_loctype_adv 1 alone.
      const std::string p = lt == 2 ? (v.v_loctype_adv == 1 && v.v_component == 1 ? "a_u:" : "a:")
                                    : Pick(lt, {"r:", "v:", "", "ang:", "om:", "e:"});
      Name = p + L + "(" + BodyName(v.v_nr, v.v_isubs) + "/track)";
      break;
    }
    case 27: Name = lt == 0 ? "Ne" + I(v.v_index) : lt == 1 ? "Ni" + I(v.v_index) : ""; break;
    case 28: {
      // the external library of that caption names its own inputs and outputs
      auto* c = dynamic_cast<TExtLibraryInterface*>(ExtLibraryList().GetInterfaceByCaption(v.ElementName));
      // Without an interface of that caption the name stays empty.
      Name = c ? c->GetStandardVariableName(v.v_loctype, v.v_index) : std::string();
      break;
    }
    case 33: Name = FullName(etVariable, v.v_nr, v.v_isubs); break;
    case 34:
      // Numbers count from 1: v_nr 7 gives "TEq". The order has to agree with
      // SolverQuantityComments, which is read by the same number.
      Name = v.v_nr >= 1 && v.v_nr <= 11
                 ? Pick(v.v_nr - 1, {"TRatio", "NFE(AStep)", "NFE", "Th(AStep)", "Th(Step)", "h", "TEq", "TAllForces",
                                     "TKinematics", "TJacobian", "T3DContForces"})
                 : "";
      break;
    default: Name.clear(); break;
  }
}

void StandardVariableComment(int32_t Kind, const TVariableInfo& v, std::string& Comment) {
  const std::string CW = ComponentWord(v.v_component);
  const int32_t lt = v.v_loctype;
  // The name of the reference body, used in the texts of kinds 10, 11, 16 and 17.
  const std::string ref = FullName(etBody, v.v_bdref, v.v_isubsref);
  // Cleared first because many branches set nothing. Kinds 5, 15, 18, 19, 22 and 27 have a name
  // above but no text here, so their comment stays empty.
  Comment.clear();
  switch (Kind) {
    case 0:
      // The message number is offset by the local type, here 486 to 488, as in several cases
      // below. The arguments are number, then subsystem, the reverse of the identifier.
      if (lt >= 0 && lt <= 2) Comment = Msg(486 + lt, {I(v.v_nr), I(v.v_isubs)});
      break;
    case 2:
      if (lt == 0 || lt == 1) Comment = Msg(466 + lt, {FullName(etJoint, v.v_nr, v.v_isubs), CW});
      break;
    case 21:
      if (lt == 0 || lt == 1) Comment = Msg(468 + lt, {GetJointNameByIndex(v.v_nr, v.v_isubs), CW});
      break;
    case 4: Comment = Msg(477, {I(v.v_nr)}); break;
    case 7:
      if (lt == 0 || lt == 1) Comment = Msg(470 + lt, {FullName(etAFrc, v.v_nr, v.v_isubs), CW});
      break;
    case 8: {
      const std::string c = v.v_component == 5 ? GetResText(661) : v.v_component == 6 ? GetResText(407) : CW;
      Comment = Msg(472, {FullName(etBFrc, v.v_nr, v.v_isubs), c});
      break;
    }
    case 32: {
      const std::string c = v.v_component == 5 ? GetResText(10158) : v.v_component == 6 ? GetResText(811) : CW;
      Comment = Msg(1519, {FullName(etSTrq, v.v_nr, v.v_isubs), c});
      break;
    }
    case 9:
      // Other components leave the comment empty, although the identifier is still built.
      if (v.v_component >= 0 && v.v_component <= 5) {
        const bool plain = KindCode(etLFrc, v) == 0;
        const std::string q = lt == 0   ? GetResText(475)
                              : lt == 1 ? GetResText(476)
                              : lt == 2 ? GetResText(plain ? 809 : 407)
                              : lt == 3 ? GetResText(plain ? 810 : 811)
                                        : "";
        Comment = Msg(473, {ElementName(etLFrc, v), q, CW});
      }
      break;
    case 10:
      if (lt >= 0 && lt <= 2)
        Comment = Msg(489 + lt, {FullName(etBody, v.v_nr, v.v_isubs), BodyName(v.v_body2, v.v_isubs2), ref, CW});
      break;
    case 11: {
      // The arguments must keep their order, as they fill the text by position. For type 3 the
      // second point and its body come first; for types 4 and 5 the first point leads.
      const std::string b1 = FullName(etBody, v.v_nr, v.v_isubs), b2 = FullName(etBody, v.v_body2, v.v_isubs2);
      // a point's own motion is taken relative to the fixed base, named as in the identifier
      if (lt >= 0 && lt <= 2)
        Comment = Msg(492 + lt, Join(PointArgs(v.v_ro), {b1, v.v_body2 > 0 ? b2 : BodyName(0, 1), ref, CW}));
      else if (lt == 3) Comment = Msg(495, Join(Join(PointArgs(v.v_ro2), {b2}), Join(PointArgs(v.v_ro), {b1, ref, CW})));
      else if (lt == 4 || lt == 5)
        Comment = Msg(lt == 4 ? 496 : 465, Join(Join(PointArgs(v.v_ro), {b1}), Join(PointArgs(v.v_ro2), {b2, ref, CW})));
      break;
    }
    case 14: Comment = v.v_comment; break;
    case 16: {
      const std::string B = BodyName(v.v_nr, v.v_isubs);
      if (lt == 0) Comment = Msg(510, {B});
      else if (lt == 1) Comment = Msg(511, {B, CW, ref});
      else if (lt == 2) Comment = Msg(512, Join(PointArgs(v.v_ro), {B, CW, ref}));
      break;
    }
    case 17: {
      // For quantities from 3 on the component is passed as an empty text rather than left out, so
      // that the reference body still lands in the last place.
      const std::string QW = QuantityWord(v.v_loctype_adv), el = ElementName(etCFrc, v);
      if (lt == 0) Comment = Msg(481, {el, QW});
      else if (lt == 1 && v.v_loctype_adv < 3) Comment = Msg(482, {QW, I(v.v_index), el, CW, ref});
      else if (lt >= 1) Comment = Msg(482, {QW, I(v.v_index), el, "", ref});
      break;
    }
    case 26:
      Comment = GetResText(40173) + ":" + FullName(etSensor, v.v_nr, v.v_isubs) + "; " +
                Pick(lt, {"r; ", "v; ", "a; "}) + CW;
      break;
    case 28: {
      auto* c = dynamic_cast<TExtLibraryInterface*>(ExtLibraryList().GetInterfaceByCaption(v.ElementName));
      if (c) Comment = c->GetStandardVariableComment(v.v_loctype, v.v_index);
      break;
    }
    case 33: Comment = GetResText(1526); break;
    case 34: {
      const auto& list = SolverQuantityComments();
      // A list that is empty or too short leaves the comment empty.
      if (v.v_nr >= 1 && v.v_nr <= static_cast<int32_t>(list.size())) Comment = list[static_cast<size_t>(v.v_nr - 1)];
      break;
    }
    default: break;
  }
}

// ---- vector variables of a picked element ----

namespace {

// the element's number within its subsystem's model and that subsystem; false when not found
bool Locate(TElementType kind, TBasicElement* el, int32_t& nr, int32_t& isubs, int32_t* global = nullptr) {
  // Counts the elements of this kind in the subsystems already passed. With 4 bodies in the first
  // subsystem, the second body of the next one has nr 2, isubs 2 and the global number 4 + 2 = 6.
  int32_t before = 0;
  for (int32_t s = 1; s <= OwnRunData().State.SubsystemCount(); ++s) {
    auto* g = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().State.Subsystem(s));
    // Subsystems without a model of their own are skipped and add nothing to the global number.
    if (!g || !g->Owner) continue;
    const int32_t n = g->Owner->ElementCount(kind, false, false);
    for (int32_t k = 1; k <= n; ++k)
      if (g->Owner->GetElement(k - 1, kind, false) == el) {
        nr = k;
        isubs = s;
        if (global) *global = before + k;
        return true;
      }
    before += n;
  }
  // The outputs are untouched here, so the values the caller preset remain.
  return false;
}

}  // namespace

// The caller owns the returned variables; an unknown Command gives an empty list. Point goes into
// v_ro of each one.
std::vector<std::unique_ptr<TVariableInfo>> CreateElementVectorVariables(TBasicElement* Element,
                                                                         const TVector3& Point, int32_t Command,
                                                                         TBasicElement* ForceLink) {
  std::vector<std::unique_ptr<TVariableInfo>> list;
  int32_t nr = 1, isubs = 1, global = -1;
  const bool found = Locate(etBody, Element, nr, isubs, &global);
  auto make = [&](int32_t kind, int32_t loctype) {
    auto v = std::make_unique<TVariableInfo>();
    v->v_component = 4;
    v->v_restype = 1;
    v->v_ro = Point;
    v->v_type = kind;
    v->v_loctype = loctype;
    // An element that was not found still yields a variable, with number -1 in subsystem 1.
    v->v_nr = found ? nr : -1;
    v->v_isubs = isubs;
    // The name and comment are built from the fields above, so this has to come after all of them.
    StandardVariableName(v->v_type, *v, v->v_ident);
    StandardVariableComment(v->v_type, *v, v->v_comment);
    list.push_back(std::move(v));
  };
  auto bodyVectors = [&] {
    auto v = std::make_unique<TVariableInfo>();
    v->v_component = 4;
    v->v_restype = 1;
    v->v_ro = Point;
    v->v_type = 19;
    v->v_SetOfConditions = {1, 1, 1};
    // The set holds the body's number counted over all subsystems, while v_nr below counts within
    // its own.
    v->v_SetOfInicies = {found ? global : -1};
    v->v_nr = found ? nr : -1;
    v->v_isubs = isubs;
    StandardVariableName(19, *v, v->v_ident);
    std::string full;
    if (Element) full = Element->GetFullName();
    // Kind 19 has no text in StandardVariableComment, so the comment is made here; without an
    // Element the name in it is empty.
    v->v_comment = FormatArgs(GetResText(kMsgBodyVectors), {full});
    list.push_back(std::move(v));
  };
  switch (Command) {
    case 0: bodyVectors(); break;
    case 1: make(11, 0); break;
    case 2: make(11, 1); break;
    case 3: make(11, 2); break;
    case 4: make(10, 1); break;
    case 5: make(10, 2); break;
    case 6: make(11, 0); make(11, 1); make(11, 2); break;
    // One variable per type, in the order r, v, a.
    case 7: make(10, 1); make(10, 2); break;
    case 100: {
      auto* force = dynamic_cast<TBiLinkElement*>(ForceLink);
      // With no force, or a link of another class, the position vector of the point is offered
      // instead.
      if (!force) {
        make(11, 0);
        break;
      }
      const TElementType type = force->GlobalElementType();
      auto v = std::make_unique<TVariableInfo>();
      v->v_component = 4;
      v->v_restype = 1;
      v->v_ro = Point;
      v->SetForceType(type);
      // A body that is not the force's first counts as the second, without a further check.
      v->v_ActsOnBody = static_cast<TBasicElement*>(force->GetBody1()) == Element ? 1 : 2;
      // the element's own subsystem and its number there
      int32_t fnr = -1, fsubs = 1;
      Locate(type, force, fnr, fsubs);
      v->v_nr = fnr;
      v->v_isubs = fsubs;
      // These values select "N" for etCFrc and "F" for etAFrc in StandardVariableName; the second
      // variable made below takes the next value, for "Ffr" or "M". Forces of other types give one
      // variable.
      if (type == etCFrc) v->v_loctype_adv = 1;
      if (type == etAFrc) v->v_loctype = 0;
      std::unique_ptr<TVariableInfo> second;
      if (type == etCFrc || type == etAFrc) {
        second = std::make_unique<TVariableInfo>();
        second->Assign(v.get(), -1);
        if (type == etCFrc) second->v_loctype_adv = 2;
        else second->v_loctype = 1;
      }
      // Naming waits until both variables have their final fields, so that each gets its own
      // identifier and comment.
      for (auto* d : {v.get(), second.get()}) {
        if (!d) continue;
        StandardVariableName(d->v_type, *d, d->v_ident);
        StandardVariableComment(d->v_type, *d, d->v_comment);
      }
      // Moved only after the loop, which still needs both pointers; the first variable stays ahead
      // of the second.
      list.push_back(std::move(v));
      if (second) list.push_back(std::move(second));
      break;
    }
    default: break;
  }
  return list;
}

}  // namespace qw
