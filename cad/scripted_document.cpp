/*
 * Builds the scripted object tree and gives those answers that need more than a stored value. The
 * Add methods keep each new object in its owner's list of unique_ptr, so the returned references
 * stay good while the list grows. Faces, features, mate sub-features and documents are also linked
 * from their predecessor by a raw pointer, and a walk meets them in the order they were added. The
 * answering methods run Check before anything else.
 */
#include "cad/scripted_document.h"

#include <algorithm>

namespace qw::sw {

bool TScriptedEdge::SameSenseAs(IFace* face) {
  Check();
  return std::find(SameSense.begin(), SameSense.end(), face) != SameSense.end();
}

TScriptedFace& TScriptedBody::AddFace(std::vector<float> triangles) {
  auto f = std::make_unique<TScriptedFace>();
  f->Tris = std::move(triangles);
  if (!FaceList.empty()) FaceList.back()->Next = f.get();
  FaceList.push_back(std::move(f));
  return *FaceList.back();
}

TDoubles TScriptedBody::MassProperties(double density) {
  Check();
  LastDensity = density;
  // Only the entries 5 to 11 are scaled, and a shorter list as far as it goes: with density 2, an
  // entry 5 of 3 is answered as 6. Mass itself stays unscaled, so repeated calls do not add up.
  if (!Mass || !ScaleByDensity) return Mass;
  std::vector<double> m = *Mass;
  for (size_t i = 5; i < m.size() && i < 12; ++i) m[i] *= density;
  return m;
}

// Returns the mate, not the sub-feature around it; both sides exist already and can be filled at
// once.
TScriptedMate& TScriptedFeature::AddMate(const std::string& name) {
  auto f = std::make_unique<TScriptedFeature>();
  f->Type = "MateCoincident";
  f->FeatureName = name;
  f->Mate = std::make_unique<TScriptedMate>();
  f->Mate->Sides[0] = std::make_unique<TScriptedMateEntity>();
  f->Mate->Sides[1] = std::make_unique<TScriptedMateEntity>();
  if (!SubFeatures.empty()) SubFeatures.back()->NextSub = f.get();
  SubFeatures.push_back(std::move(f));
  return *SubFeatures.back()->Mate;
}

IFace* TScriptedFeature::Face(int32_t i) {
  Check();
  return i >= 0 && i < static_cast<int32_t>(Faces.size()) ? Faces[static_cast<size_t>(i)] : nullptr;
}

TScriptedComponent& TScriptedComponent::AddChild(const std::string& name) {
  auto c = std::make_unique<TScriptedComponent>();
  c->ComponentName = name;
  Children.push_back(std::move(c));
  return *Children.back();
}

TScriptedBody& TScriptedComponent::AddBody() {
  BodyList.push_back(std::make_unique<TScriptedBody>());
  return *BodyList.back();
}

std::vector<IComponent2*> TScriptedComponent::GetChildren() {
  Check();
  std::vector<IComponent2*> r;
  // The list is then one longer than ChildCount says.
  if (NullChildFirst) r.push_back(nullptr);
  for (auto& c : Children) r.push_back(c.get());
  return r;
}

IDocument* TScriptedComponent::Document() {
  Check();
  return OwnDocument;
}

std::optional<std::vector<IBody*>> TScriptedComponent::Bodies() {
  Check();
  // No bodies is answered as no array at all, not as an empty one.
  if (BodiesNoArray || BodyList.empty()) return std::nullopt;
  std::vector<IBody*> r;
  for (auto& b : BodyList) r.push_back(b.get());
  return r;
}

TScriptedFeature& TScriptedDocument::AddFeature(const std::string& type, const std::string& name) {
  auto f = std::make_unique<TScriptedFeature>();
  f->Type = type;
  f->FeatureName = name;
  if (!Features.empty()) Features.back()->Next = f.get();
  Features.push_back(std::move(f));
  return *Features.back();
}

TScriptedBody& TScriptedDocument::AddBody() {
  BodyList.push_back(std::make_unique<TScriptedBody>());
  return *BodyList.back();
}

TScriptedComponent& TScriptedDocument::MakeRoot() {
  // A second call destroys the earlier root and all below it. The title is copied now, so set it
  // before.
  Root = std::make_unique<TScriptedComponent>();
  Root->ComponentName = Title;
  return *Root;
}

std::optional<std::vector<IBody*>> TScriptedDocument::Bodies() {
  Check();
  if (BodiesNoArray || BodyList.empty()) return std::nullopt;
  std::vector<IBody*> r;
  for (auto& b : BodyList) r.push_back(b.get());
  return r;
}

TScriptedDocument& TScriptedApplication::AddDocument(const std::string& title, int32_t type) {
  auto d = std::make_unique<TScriptedDocument>();
  d->Title = title;
  d->Type = type;
  if (!Documents.empty()) Documents.back()->Next = d.get();
  Documents.push_back(std::move(d));
  // The first document added becomes the active one unless one was set.
  if (!Active) Active = Documents.back().get();
  return *Documents.back();
}

void TScriptedApplication::ActivateDoc(const std::string& title) {
  Check();
  // An unknown title changes nothing; of several equal titles the last wins.
  for (auto& d : Documents)
    if (d->Title == title) Active = d.get();
}

IDocument* TScriptedApplication::OpenDoc(const std::string& fileName, int32_t kind) {
  Check();
  // Recorded before the search, so requests for unknown files show up too.
  Opened.emplace_back(fileName, kind);
  for (auto& [file, doc] : Files)
    if (file == fileName) return doc;
  return nullptr;
}

std::vector<double> ScriptedTransform(const double rows[9], double px, double py, double pz) {
  std::vector<double> e(13, 0.0);
  // Transposes: rows[1], in row 0 and column 1, lands in e[3].
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) e[static_cast<size_t>(3 * c + r)] = rows[3 * r + c];
  e[9] = px, e[10] = py, e[11] = pz, e[12] = 1;
  return e;
}

}  // namespace qw::sw
