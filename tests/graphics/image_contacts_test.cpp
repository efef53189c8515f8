// Contacts on the polyhedral image of a graphic object: the checks read the
// kinds of the image's real elements and its search-tree flag, and a model
// with such a contact and its image reads and saves unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/contacts/contact.h"
#include "model/mbs_object.h"
#include "tests/model/edit_test_util.h"

namespace qw {
namespace {

// Places in GOList follow the order of calls, and the tests use that place as the image index. The
// owner pointer is set while go still holds the object, and ref is taken before release() hands it
// to the list, so the returned reference stays good as long as the model keeps the image.
TGraphicObject& AddImage(TQWMBSObject& m, const std::string& name, const std::vector<int32_t>& kinds) {
  auto go = std::make_unique<TGraphicObject>(&m);
  go->SetName(name);
  for (int32_t kind : kinds) {
    auto e = std::make_unique<TGraphicElement>(&m);
    e->SetGrElementType(kind);
    e->FGrObjectOwner = go.get();
    go->GEList.Add(std::move(e));
  }
  TGraphicObject& ref = *go;
  m.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
  return ref;
}

// Needs two bodies in the model beforehand, since the contact joins BodyList[0] to BodyList[1].
// The element type is set before CFrcData is cast, because the cast expects the data record of
// that type. goIndex counts from 0 in GOList.
TContFrc& AddSurfaceContact(TQWMBSObject& m, const std::string& name, int32_t goIndex) {
  TContFrc& c = test::AddLink<TContFrc>(m, m.CFrcList, name, m.BodyList[0], dynamic_cast<TBody*>(m.BodyList[1]));
  c.SetElementType(ckZSphere);
  auto* d = dynamic_cast<TContZSphere*>(c.CFrcData.get());
  d->Surface.SetFunctionDescription(kZFunctionPolyGO);
  d->Surface.SetPolyGOIndex(&m, goIndex);
  d->SetRadius("0.1");
  return c;
}

// Keeps the order of the problems, so a comparison also checks that errors come before warnings.
std::vector<std::string> Texts(const TProblemList& l) {
  std::vector<std::string> r;
  for (const TProblemLine& p : l) r.push_back(p.Text);
  return r;
}

// Solid holds only kinds the check accepts. Mixed shows that one accepted kind, the bar, does not
// excuse the others, and Empty gets an error of its own with no tree warning even when the flag is
// set.
TEST(ImageContacts, ChecksReadTheImagesElementKindsAndTreeFlag) {
  TQWMBSObject m(nullptr);
  test::AddBody(m, "A");
  test::AddBody(m, "B");
  AddImage(m, "Solid", {ge::POLYGON, ge::BAR, ge::ELLIPSOID, ge::CYLINDER, ge::ZPARAMETRICAL, ge::ASC});
  TGraphicObject& coil = AddImage(m, "Coil", {ge::SPRING});
  AddImage(m, "Mixed", {ge::BAR, ge::ELLIPSE, ge::SPRING3D});
  AddImage(m, "Empty", {});
  // Element numbers count from 0, so with one spring both 1 and -1 are out of range and give -1
  // instead of a kind.
  EXPECT_EQ(coil.GraphicElementKind(0), ge::SPRING);
  EXPECT_EQ(coil.GraphicElementKind(1), -1);
  EXPECT_EQ(coil.GraphicElementKind(-1), -1);

  const std::string error1500 = GetResText(272) + ": Z - " + GetResText(1500);
  const std::string error249 = GetResText(272) + ": Z - " + GetResText(249);
  const std::string warning1506 = GetResText(271) + ": Z - " + GetResText(1506);
  struct TCase {
    int32_t index;
    bool stale;
    std::vector<std::string> texts;
  } cases[] = {{0, false, {}},
               {0, true, {warning1506}},
               {1, false, {error1500}},
               {2, true, {error1500, warning1506}},
               {3, true, {error249}}};
  // Every pass adds one more contact to the same model, but Verify runs on the new one alone, so
  // problems of earlier passes do not mix in.
  for (const TCase& k : cases) {
    for (int32_t i = 0; i < m.GOList.Count(); ++i)
      dynamic_cast<TGraphicObject*>(m.GOList.GetItem(i))->fNeedRecalcZSurfaces = k.stale;
    TContFrc& c = AddSurfaceContact(m, "Z", k.index);
    TProblemList problems;
    c.Verify(problems, "Z", &c);
    EXPECT_EQ(Texts(problems), k.texts) << k.index << " " << k.stale;
  }
  // a new image has no search tree yet
  EXPECT_TRUE(TGraphicObject(&m).NeedRecalcZSurfaces());
}

// Ground takes index 0 so that the contact has to refer to 1; a reference that always fell on the
// first image would fail here.
TEST(ImageContacts, SurfaceContactOnAnImageReadsAndSavesUnchanged) {
  TQWMBSObject m(nullptr);
  AddImage(m, "Ground", {ge::BAR});
  AddImage(m, "Road", {ge::POLYGON, ge::BAR});
  test::AddBody(m, "A");
  test::AddBody(m, "B");
  AddSurfaceContact(m, "OnRoad", 1);
  const std::string first = m.SaveAsString();
  EXPECT_NE(first.find("functiontype=polygo;   polygoindex=1; "), std::string::npos) << first;
  // the contact block as written, and the whole text once read
  auto contacts = [](const std::string& t) {
    const size_t a = t.find("  with cfrc;");
    return a == std::string::npos ? std::string() : t.substr(a);
  };
  TQWMBSObject r(nullptr);
  ASSERT_TRUE(r.ReadFromString(first)) << first;
  const std::string second = r.SaveAsString();
  // The helper gives an empty string when the marker is absent, and two empty strings would
  // compare equal, so the block must be shown to exist first.
  EXPECT_FALSE(contacts(first).empty());
  EXPECT_EQ(contacts(second), contacts(first));
  TQWMBSObject r2(nullptr);
  ASSERT_TRUE(r2.ReadFromString(second));
  // The first round compares only the contact block; from the second text on, the whole model has
  // to repeat exactly.
  EXPECT_EQ(r2.SaveAsString(), second);
  ASSERT_EQ(r.CFrcList.Count(), 1);
  auto* d = dynamic_cast<TContZSphere*>(dynamic_cast<TContFrc*>(r.CFrcList[0])->CFrcData.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Surface.fPolyGOIndex, 1);
  EXPECT_EQ(r.GOList.GetItem(1)->GetName(), "Road");
}

}  // namespace
}  // namespace qw
