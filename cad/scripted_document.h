/*
 * Stands in for a CAD server behind the interfaces of solidworks_interface.h: a caller fills the
 * public fields or uses the Add methods, and the code that reads documents gets those values back.
 * Walks start at the application's first document and go through features or components down to
 * bodies, faces and edges. Owners hold unique_ptr, while links across the tree are raw pointers
 * that must not outlive their targets. The calls that only step to the next object, and a face's
 * Feature, answer even when Fail is set, so a walk can get past a failing object.
 */
#pragma once
// The scripted in-memory CAD document: an application with documents,
// components, bodies, faces, edges, features and mates whose answers are
// the values set here. Each object owns what it holds; "Fail" makes every
// call of that object throw, as a server's failing call does.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/solidworks_interface.h"

namespace qw::sw {

// Mixed into each scripted class beside its interface. Fail belongs to the one object and is not
// handed down to what it owns.
class TScripted {
 public:
  bool Fail = false;

 protected:
  // Used as "return Check(), value": the comma operator runs the check first, so a failing object
  // throws before its value is looked at.
  void Check() const {
    if (Fail) throw TCadServerError("the server failed");
  }
};

// Kind and Params are independent: the three parameter calls all return the same Params, whatever
// the kind, so a curve with missing or unfitting parameters can be set up.
class TScriptedCurve : public ICurve, public TScripted {
 public:
  // kOther answers false to all four questions.
  enum TKind { kOther, kCircle, kEllipse, kLine, kBspline } Kind = kOther;
  TDoubles Params;
  bool IsCircle() override { return Check(), Kind == kCircle; }
  bool IsEllipse() override { return Check(), Kind == kEllipse; }
  bool IsLine() override { return Check(), Kind == kLine; }
  bool IsBspline() override { return Check(), Kind == kBspline; }
  TDoubles CircleParams() override { return Check(), Params; }
  TDoubles EllipseParams() override { return Check(), Params; }
  TDoubles BsplineParams() override { return Check(), Params; }
};

class TScriptedEdge : public IEdge, public TScripted {
 public:
  TDoubles Params;
  // Null until set; GetCurve then answers null. The pointer it gives out remains owned by the
  // edge.
  std::unique_ptr<TScriptedCurve> Curve;
  std::vector<double> Start, End;
  // the faces in whose sense the edge runs
  std::vector<IFace*> SameSense;
  TDoubles Parameters() override { return Check(), Params; }
  ICurve* GetCurve() override { return Check(), Curve.get(); }
  std::vector<double> StartVertexPoint() override { return Check(), Start; }
  std::vector<double> EndVertexPoint() override { return Check(), End; }
  // Compares by address, so SameSense must hold the very face objects the caller asks about.
  bool SameSenseAs(IFace* face) override;
};

// Owns none of its edges or links: EdgeList, OwnFeature and Next point to objects held elsewhere.
class TScriptedFace : public IFace, public TScripted {
 public:
  TDoubles Material;
  // No value means the server gives no triangles, which differs from an empty list. AddFace always
  // sets a value.
  std::optional<std::vector<float>> Tris;
  std::vector<IEdge*> EdgeList;  // edges owned by the body
  IFeature* OwnFeature = nullptr;
  // Set by TScriptedBody::AddFace when the following face is added; a face put into FaceList by
  // hand has to be linked by hand.
  IFace* Next = nullptr;
  TDoubles MaterialValues() override { return Check(), Material; }
  std::optional<std::vector<float>> Triangles() override { return Check(), Tris; }
  IFace* NextFace() override { return Next; }
  std::vector<IEdge*> Edges() override { return Check(), EdgeList; }
  IFeature* Feature() override { return OwnFeature; }
};

// Owns its faces and edges. Faces are reached through FirstFace and then NextFace, and FaceCount
// is taken from the list, so the two agree only while the links follow the list.
class TScriptedBody : public IBody, public TScripted {
 public:
  TDoubles Mass;
  TDoubles Material;
  std::vector<std::unique_ptr<TScriptedFace>> FaceList;
  // Keeps the edges alive for the faces' EdgeList; one edge can be listed by two faces.
  std::vector<std::unique_ptr<TScriptedEdge>> EdgeStore;
  // a new face after the last one
  TScriptedFace& AddFace(std::vector<float> triangles);
  // Also notes the density in LastDensity, even when Mass has no value.
  TDoubles MassProperties(double density) override;
  TDoubles MaterialValues() override { return Check(), Material; }
  int32_t FaceCount() override { return Check(), static_cast<int32_t>(FaceList.size()); }
  IFace* FirstFace() override { return Check(), FaceList.empty() ? nullptr : FaceList.front().get(); }
  // the density the last mass properties were asked with
  double LastDensity = 0;
  // mass properties per unit density: scaled by the density asked for
  bool ScaleByDensity = false;
};

// One side of a mate. It refers to its component by name only, so nothing ties it to an existing
// component.
class TScriptedMateEntity : public IMateEntity, public TScripted {
 public:
  std::string Component;
  int32_t Kind = 0;
  TDoubles Params;
  std::string ComponentName() override { return Check(), Component; }
  int32_t Type() override { return Check(), Kind; }
  TDoubles Parameters() override { return Check(), Params; }
};

class TScriptedMate : public IMate, public TScripted {
 public:
  TDoubles Types;
  double MateValue = 0;
  // Null until filled; AddMate creates both. Entity gives null for a null side and for an index
  // other than 0 or 1.
  std::unique_ptr<TScriptedMateEntity> Sides[2];
  TDoubles TypeData() override { return Check(), Types; }
  double Value() override { return Check(), MateValue; }
  IMateEntity* Entity(int32_t side) override { return Check(), side >= 0 && side < 2 ? Sides[side].get() : nullptr; }
};

// A feature can stand in two separate chains: Next joins the features of a document, NextSub the
// sub-features of one parent. AddFeature and AddMate each set only their own link.
class TScriptedFeature : public IFeature, public TScripted {
 public:
  std::string Type, FeatureName;
  std::vector<std::unique_ptr<TScriptedFeature>> SubFeatures;
  std::unique_ptr<TScriptedMate> Mate;
  // Not owned; Face(i) gives null outside the range.
  std::vector<IFace*> Faces;
  IBody* OwnBody = nullptr;
  TDoubles Material;
  IFeature* Next = nullptr;
  IFeature* NextSub = nullptr;
  // a mate sub-feature of a mate group
  TScriptedMate& AddMate(const std::string& name);
  std::string TypeName() override { return Check(), Type; }
  std::string Name() override { return Check(), FeatureName; }
  IFeature* NextFeature() override { return Next; }
  IFeature* FirstSubFeature() override { return Check(), SubFeatures.empty() ? nullptr : SubFeatures.front().get(); }
  IFeature* NextSubFeature() override { return NextSub; }
  IMate* SpecificMate() override { return Check(), Mate.get(); }
  int32_t FaceCount() override { return Check(), static_cast<int32_t>(Faces.size()); }
  IFace* Face(int32_t i) override;
  IBody* Body() override { return Check(), OwnBody; }
  TDoubles MaterialValues() override { return Check(), Material; }
};

// Needed because components point to documents while documents own components.
class TScriptedDocument;

class TScriptedComponent : public IComponent2, public TScripted {
 public:
  std::string ComponentName;
  std::vector<std::unique_ptr<TScriptedComponent>> Children;
  bool NullChildFirst = false;  // the children array starts with an empty element
  TScriptedDocument* OwnDocument = nullptr;
  bool IsFixed = false;
  TDoubles Material;
  // No value means the server gives no placement; ScriptedTransform builds a fitting one.
  TDoubles Placement;  // 13 values
  std::vector<std::unique_ptr<TScriptedBody>> BodyList;
  // Makes Bodies answer no array although bodies exist. GetBody ignores it and still gives the
  // first one, so a reader's second way to the body can be exercised.
  bool BodiesNoArray = false;
  TScriptedComponent& AddChild(const std::string& name);
  TScriptedBody& AddBody();
  std::vector<IComponent2*> GetChildren() override;
  // Does not count the empty element that NullChildFirst puts in front.
  int32_t ChildCount() override { return Check(), static_cast<int32_t>(Children.size()); }
  std::string Name() override { return Check(), ComponentName; }
  // Defined in the .cpp file, since turning the pointer into an IDocument* needs the complete
  // document class.
  IDocument* Document() override;
  bool Fixed() override { return Check(), IsFixed; }
  TDoubles MaterialValues() override { return Check(), Material; }
  TDoubles Transform() override { return Check(), Placement; }
  std::optional<std::vector<IBody*>> Bodies() override;
  IBody* GetBody() override { return Check(), BodyList.empty() ? nullptr : BodyList.front().get(); }
};

// Holds both shapes of a document: Root with its components, and BodyList for a part. Nothing ties
// Type to which of them is filled; whoever sets up the document keeps them fitting.
class TScriptedDocument : public IDocument, public TScripted {
 public:
  int32_t Type = 1;
  bool IsVisible = true;
  std::string Title;
  TDoubles Material;
  std::vector<std::unique_ptr<TScriptedFeature>> Features;
  // Null until MakeRoot, and RootComponent answers null until then.
  std::unique_ptr<TScriptedComponent> Root;
  std::vector<std::unique_ptr<TScriptedBody>> BodyList;  // the part view's bodies
  bool BodiesNoArray = false;
  IDocument* Next = nullptr;
  TScriptedFeature& AddFeature(const std::string& type, const std::string& name);
  TScriptedBody& AddBody();
  TScriptedComponent& MakeRoot();
  int32_t GetType() override { return Check(), Type; }
  bool Visible() override { return Check(), IsVisible; }
  std::string GetTitle() override { return Check(), Title; }
  TDoubles MaterialValues() override { return Check(), Material; }
  IFeature* FirstFeature() override { return Check(), Features.empty() ? nullptr : Features.front().get(); }
  IComponent2* RootComponent() override { return Check(), Root.get(); }
  std::optional<std::vector<IBody*>> Bodies() override;
  IBody* FirstBody() override { return Check(), BodyList.empty() ? nullptr : BodyList.front().get(); }
  IDocument* GetNext() override { return Next; }
};

// The entry point. Active and the documents in Files are raw pointers. OpenDoc only looks up
// Files: it neither adds the document to Documents nor makes it active.
class TScriptedApplication : public IApplication, public TScripted {
 public:
  std::vector<std::unique_ptr<TScriptedDocument>> Documents;
  TScriptedDocument* Active = nullptr;
  bool IsVisible = false;
  // what OpenDoc was asked: the file and the kind
  std::vector<std::pair<std::string, int32_t>> Opened;
  // the document a file opens; none for other files
  std::vector<std::pair<std::string, TScriptedDocument*>> Files;
  TScriptedDocument& AddDocument(const std::string& title, int32_t type);
  IDocument* GetFirstDocument() override { return Check(), Documents.empty() ? nullptr : Documents.front().get(); }
  void ActivateDoc(const std::string& title) override;
  void SetVisible(bool visible) override { Check(), IsVisible = visible; }
  IDocument* OpenDoc(const std::string& fileName, int32_t kind) override;
  IDocument* ActiveDoc() override { return Check(), Active; }
};

// a placement answer: rotation (rows) turned into the column-by-column layout, and the position
std::vector<double> ScriptedTransform(const double rows[9], double px, double py, double pz);

}  // namespace qw::sw
