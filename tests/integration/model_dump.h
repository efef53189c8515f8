/*
 * Turns a model into text by walking it depth first and appending to one string stream. A model
 * writes a line of its own fields, then a line for each identifier, then its element lists, then
 * the models nested in its subsystems by recursion. Lines open with a path such as
 * "model.joint0:", so a difference between two dumps points at its owner. Elements write their
 * common fields first and add link, joint or body sections according to their runtime type. Since
 * addresses are part of the text, dumps are comparable only within one process, for the same model
 * object.
 */
#pragma once
// A field-by-field text of a model: every element of every list (bodies,
// joints with their transformations, force elements, contacts, subsystems
// and their models) with the fields of the element classes, the model's own
// fields and its identifiers. Two dumps of one model compare equal when
// nothing wrote into it; numbers to the last digit, pointers as addresses.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/bodies/body.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"

namespace qw::testing_sim {

class TModelDump {
 public:
  // Emptying the stream first lets one instance be used for several dumps without the earlier text
  // staying in front.
  std::string Text(TQWMBSObject& model) {
    out.str("");
    Model(model, "model");
    return out.str();
  }

 private:
  std::ostringstream out;

  // Seventeen significant digits tell any two different doubles apart, so a change in the last bit
  // shows: 0.1 becomes 0.10000000000000001. Comparing text also makes -0 differ from 0, while a
  // NaN matches a NaN printed alike, unlike ==. The longest output takes about 24 characters, well
  // within the buffer.
  void Put(const char* key, double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    out << ' ' << key << '=' << b;
  }
  void Put(const char* key, const std::string& s) { out << ' ' << key << "=\"" << s << '"'; }
  // Records identity, not content: a pointer redirected to an equal object still changes the dump.
  // A plain char pointer passed as a value would also land here rather than in the string
  // overload, because the conversion to void pointer ranks higher.
  void Put(const char* key, const void* p) { out << ' ' << key << '=' << p; }
  void Put(const char* key, const TVector3& v) {
    out << ' ' << key << '=';
    Put("x", v.x);
    Put("y", v.y);
    Put("z", v.z);
  }
  // The matrix is indexed from 1, and its entries go out row by row with empty keys.
  void Put(const char* key, const TMatrix3& m) {
    out << ' ' << key << "=[";
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) Put("", m(i, j));
    out << ']';
  }
  // The size precedes the entries, so a list of 1 and 2 under key x0 reads " x0#2{ =1 =2}" and an
  // empty one " x0#0{}". T must be a type some Put overload accepts.
  template <class T>
  void PutList(const char* key, const std::vector<T>& list) {
    out << ' ' << key << "#" << list.size() << '{';
    for (const T& v : list) Put("", v);
    out << '}';
  }

  void Model(TQWMBSObject& m, const std::string& path) {
    out << path << ':';
    Put("name", m.GetName());
    // Flags, enumerations and counters are cast to double to reach the numeric overload; a double
    // holds any 32-bit integer exactly.
    Put("needAuto", static_cast<double>(m.fNeedAutoDetection));
    Put("method", static_cast<double>(m.fEquationGenerationMethod));
    Put("symbolic", static_cast<double>(m.fEquationSymbolic));
    Put("equationsOK", static_cast<double>(m.fEquationsOK));
    Put("ncoord", static_cast<double>(m.fNCoordinates));
    Put("ncnstr", static_cast<double>(m.fNConstraints));
    Put("jacobians", static_cast<double>(m.JacobianMatricies));
    Put("equationType", static_cast<double>(m.EquationType));
    Put("maxWeight", m.MaxWeight);
    // Copied into a vector of doubles so that PutList can print it whatever integer type the
    // sequence holds.
    PutList("sequence", std::vector<double>(m.JointSequence.begin(), m.JointSequence.end()));
    Put("treeModified", static_cast<double>(m.TreeModified));
    Put("dragBody", static_cast<const void*>(m.DragBody));
    Put("main", static_cast<double>(m.IsMainObject));
    Put("tsim", m.cTSimulation);
    Put("tint", m.cTInterval);
    Put("err", m.cIntError);
    Put("ndof", static_cast<double>(m.ObjectNDOF));
    Put("tol", m.ConstrErrTol);
    PutList("x0", m.XInitial);
    PutList("v0", m.VInitial);
    Put("basePosition", m.basePosition);
    Put("baseOrientation", m.baseOrientation);
    out << '\n';
    if (m.IdentifierList)
      for (int32_t i = 0; i < m.IdentifierList->Count(); ++i) {
        TIdentifier* id = m.IdentifierList->Identifiers[i];
        out << path << ".ident" << i << ':';
        Put("name", id->Name);
        Put("expr", id->GetExpression());
        Put("rapid", static_cast<double>(id->fRapidRefresh));
        Put("enabled", static_cast<double>(id->fEnabled));
        Put("error", static_cast<double>(id->fErrorCode));
        // The address of the slot is dumped, not the number stored there.
        Put("slot", static_cast<const void*>(id->SimulArrayValue));
        out << '\n';
      }
    List(m.BodyList, path + ".body");
    // Labels follow the order of TwoBodyDataList, so its second list gives paths such as
    // "model.bfrc0". Reordering that list would mislabel the lines, and a list past the seventh is
    // labelled "list".
    const char* names[] = {"joint", "bfrc", "strq", "lfrc", "cfrc", "afrc", "sfrc"};
    for (size_t k = 0; k < m.TwoBodyDataList.size(); ++k)
      List(*m.TwoBodyDataList[k], path + "." + (k < 7 ? names[k] : "list"));
    List(m.WFrcList, path + ".wfrc");
    List(m.ConnList, path + ".conn");
    List(m.SubsList, path + ".subs");
    List(m.CurveList, path + ".curve");
    // Nested models come after the element lines of this one, with paths such as
    // "model.subs0.model.body0".
    for (int32_t i = 0; i < m.SubsList.Count(); ++i)
      for (TQWMBSObject* sub : SubModels(m.SubsList[i])) Model(*sub, path + ".subs" + std::to_string(i) + ".model");
  }

  // Gives one model or none: a subsystem of another class, or one whose model is null or of
  // another type, yields an empty vector, so the caller's loop needs no null test.
  static std::vector<TQWMBSObject*> SubModels(TBasicElement* subsystem) {
    auto* s = dynamic_cast<TSubsystem*>(subsystem);
    auto* m = s ? dynamic_cast<TQWMBSObject*>(s->SubsystemModel()) : nullptr;
    if (!m) return {};
    return {m};
  }

  template <class L>
  void List(L& list, const std::string& path) {
    for (int32_t i = 0; i < list.Count(); ++i) Element(list[i], path + std::to_string(i));
  }

  // A null entry still gets a line, so a slot that is emptied or filled shows up and the numbering
  // of its neighbours holds.
  void Element(TBasicElement* e, const std::string& path) {
    if (!e) {
      out << path << ": null\n";
      return;
    }
    out << path << ':';
    Put("name", e->fName);
    Put("handle", static_cast<double>(e->fHandle));
    Put("type", static_cast<double>(e->BasicElementType));
    Put("mbsOwner", static_cast<const void*>(e->MBSOwner()));
    Put("basicOwner", static_cast<const void*>(e->fBasicOwner));
    Put("elOwner", static_cast<const void*>(e->fElOwner));
    Put("tag", static_cast<double>(e->QWTag));
    Put("nres", static_cast<double>(e->fNResults));
    out << " results#" << e->GetResults().size();
    for (const auto& r : e->GetResults()) PutList("", r);
    std::vector<std::string> text;
    // The element's own saved lines are added, which brings in data that no section below names.
    // They are joined by '|' to keep the element on one line.
    e->Save(text);
    out << " text{";
    for (const std::string& l : text) out << l << '|';
    out << '}';
    // The three casts are independent tests, not alternatives: an element that passes several gets
    // each matching section.
    if (auto* b = dynamic_cast<TBiLinkElement*>(e)) BiLink(*b);
    if (auto* j = dynamic_cast<TJoint*>(e)) Joint(*j);
    if (auto* b = dynamic_cast<TBody*>(e)) Body(*b);
    out << '\n';
  }

  void BiLink(TBiLinkElement& b) {
    Put("extPoint", static_cast<const void*>(b.fExtConnectionPoint));
    Put("ext", static_cast<double>(b.fExternalEl));
    Put("auto", static_cast<double>(b.fAutoDetection));
    Put("autoRef1", static_cast<const void*>(b.fAutoDetectionRefBody1));
    Put("autoRef2", static_cast<const void*>(b.fAutoDetectionRefBody2));
    Put("kind", static_cast<double>(b.fElementType));
    for (const auto& p : b.fAttachmentPoints)
      for (const std::string& s : p) Put("ap", s);
    // Both the body addresses and their handles are written, so a relinked body and a renumbered
    // one are each visible.
    Put("body1", static_cast<const void*>(b.fbody1));
    Put("body2", static_cast<const void*>(b.fbody2));
    Put("h1", static_cast<double>(b.Body1Handle));
    Put("h2", static_cast<double>(b.Body2Handle));
    Put("p1", b.nAttachmentPoints[0]);
    Put("p2", b.nAttachmentPoints[1]);
  }

  void Joint(TJoint& j) {
    Put("cut", static_cast<double>(j.fCutJoint));
    Put("jointPoint", j.FJointPoint);
    Put("connect1", j.FConnectPoint[0]);
    Put("connect2", j.FConnectPoint[1]);
    Put("weight", j.weight);
    Put("direction", static_cast<double>(j.direction));
    Put("offset", static_cast<double>(j.OfsetIndex));
    Put("inpCoor", static_cast<double>(j.inpCoorIndex));
    Put("r12", j.r12);
    Put("A12", j.A12);
    Put("r120", j.r120);
    Put("A120", j.A120);
    Put("residual", j.Residual);
    Put("forceCount", static_cast<double>(j.fJointForceCount));
    // The assembly may be absent; then a null address and the empty list "assemblyS#0{}" are
    // written, so the keys are present either way.
    const TJointMotion* assembly = j.AssemblyIfMade();
    Put("assemblyCoords", static_cast<const void*>(assembly ? assembly->SLocalCoordArray : nullptr));
    PutList("assemblyS", assembly ? assembly->SLocalJointMatrix : std::vector<TVector3>{});
    // Null transformations are skipped but keep their index, so a gap reads as et0 followed by
    // et2. The initial coordinate is read only where ETData is set.
    if (TGeneralizedJoint* g = j.GeneralData())
      for (int32_t i = 0; i < g->ETList.Count(); ++i) {
        TET* et = g->ETList[i];
        if (!et) continue;
        out << " et" << i << '(';
        Put("enabled", static_cast<double>(et->GetEnabled()));
        if (et->ETData) Put("coord0", et->Coord0());
        out << ')';
      }
  }

  // Current and initial placement are both dumped, so a change to either one is seen separately.
  void Body(TBody& b) {
    Put("position", b.Position);
    Put("orientation", b.Orientation);
    Put("position0", b.Position0);
    Put("orientation0", b.Orientation0);
    Put("adjusted", static_cast<const void*>(b.AdjustedJoint));
  }
};

}  // namespace qw::testing_sim
