// The coordinates tab: eleven branches in their order, every element
// numbered in its branch, the generalized coordinates of the tree joints
// first (in tree order) and those of the cut joints after them; the elements
// of an included subsystem are counted with the model's own.
#include <QTreeWidget>

#include <string>
#include <vector>

#include "foundation/messages.h"
#include "input/forms/coordinates_form.h"
#include "model/joints/joint.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kCoordinatesTab = 12;

std::vector<std::string> Texts(QTreeWidgetItem* node) {
  std::vector<std::string> r;
  for (int i = 0; i < node->childCount(); ++i) r.push_back(node->child(i)->text(0).toStdString());
  return r;
}

TCoordForm* OpenCoordinates(OpenWizard& w) {
  w.Click(w.Category(kCoordinatesTab));
  return dynamic_cast<TCoordForm*>(w.wizard->ActiveForm());
}

TEST(CoordinatesTab, ElevenBranchesAndTheCoordinatesInTheOrderOfTheEquations) {
  OpenWizard w("FourBar");
  TCoordForm* f = OpenCoordinates(w);
  ASSERT_NE(f, nullptr);
  QTreeWidget* t = f->TreeView1;
  ASSERT_EQ(t->topLevelItemCount(), 11);
  const int captions[11] = {699, 700, 660, 701, 702, 703, 706, 704, 705, 707, 697};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(t->topLevelItem(i)->text(0).toStdString(), GetResText(captions[i])) << i;
    // no subsystems: no nested branches
    for (int k = 0; k < t->topLevelItem(i)->childCount(); ++k)
      EXPECT_EQ(t->topLevelItem(i)->child(k)->childCount(), 0);
  }
  EXPECT_EQ(Texts(t->topLevelItem(3)), (std::vector<std::string>{"Crank: 1", "Coupler: 2", "Rocker: 3"}));
  // the joints: numbered in list order, the cut one marked
  std::vector<std::string> joints, tree, cut;
  int n = 0;
  for (int i = 0; i < w.model->JointList.Count(); ++i) {
    auto* j = dynamic_cast<TJoint*>(w.model->JointList[i]);
    ASSERT_NE(j, nullptr);
    ASSERT_FALSE(j->CanRemoveJoint());
    std::string name = j->GetName() + (j->direction < 0 ? "[-1]" : "");
    if (j->fCutJoint) name += " " + GetResText(711);
    joints.push_back(name + ": " + std::to_string(++n));
    (j->fCutJoint ? cut : tree).push_back(j->GetName());
  }
  EXPECT_EQ(Texts(t->topLevelItem(4)), joints);
  ASSERT_EQ(cut.size(), 1u);
  // one coordinate a revolute joint: the three of the tree, then the cut joint's
  const std::vector<std::string> coords = Texts(t->topLevelItem(2));
  ASSERT_EQ(coords.size(), 4u) << ::testing::PrintToString(coords) << ::testing::PrintToString(joints);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(coords[i].rfind(std::to_string(i + 1) + ": ", 0), 0u) << coords[i];
    EXPECT_EQ(coords[i].find(GetResText(711)), std::string::npos);
  }
  EXPECT_EQ(coords[3], "4: " + cut[0] + "(1), " + GetResText(711));
  // the identifiers of the model
  EXPECT_EQ(Texts(t->topLevelItem(10)), (std::vector<std::string>{"mc: 1", "lc: 2"}));
}

TEST(CoordinatesTab, TheElementsOfAnIncludedSubsystemCountWithTheModels) {
  OpenWizard w("Crane");
  TCoordForm* f = OpenCoordinates(w);
  ASSERT_NE(f, nullptr);
  QTreeWidget* t = f->TreeView1;
  ASSERT_EQ(t->topLevelItemCount(), 11);
  // the included subsystem is listed and numbered
  EXPECT_EQ(Texts(t->topLevelItem(0)), (std::vector<std::string>{"Arm: 1"}));
  std::vector<std::string> bodies = Texts(t->topLevelItem(3));
  ASSERT_EQ(bodies.size(), 3u);
  for (const char* name : {"Tower", "Arm.Link", "Arm.Hook"}) {
    bool found = false;
    for (const std::string& b : bodies) found = found || b.rfind(std::string(name) + ": ", 0) == 0;
    EXPECT_TRUE(found) << name;
  }
  // three joints of one coordinate each (the foot is rigid)
  std::vector<std::string> coords = Texts(t->topLevelItem(2));
  ASSERT_EQ(coords.size(), 2u);
  EXPECT_EQ(coords[0].rfind("1: ", 0), 0u);
  EXPECT_EQ(coords[1].rfind("2: ", 0), 0u);
  // shown afresh each time the tab is shown
  EXPECT_EQ(t->topLevelItem(0)->childCount(), 1);
  f->SetList();
  EXPECT_EQ(t->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(t->topLevelItemCount(), 11);
}

TEST(CoordinatesTab, EachExternalSubsystemGetsItsOwnNumberedBranch) {
  OpenWizard w("Plant");
  TCoordForm* f = OpenCoordinates(w);
  ASSERT_NE(f, nullptr);
  QTreeWidget* t = f->TreeView1;
  ASSERT_EQ(t->topLevelItemCount(), 11);
  // the external subsystems are not counted among the subsystems
  QTreeWidgetItem* subs = t->topLevelItem(0);
  // the coordinates: the model's own, then a branch per external subsystem,
  // its numbering restarting
  QTreeWidgetItem* coords = t->topLevelItem(2);
  ASSERT_EQ(coords->childCount(), 3);
  EXPECT_EQ(coords->child(0)->text(0).toStdString(), "1: Hinge(1)");
  const char* names[2] = {"P1", "P2"};
  for (int k = 0; k < 2; ++k) {
    QTreeWidgetItem* sub = coords->child(k + 1);
    const std::string caption = sub->text(0).toStdString();
    EXPECT_NE(caption.find(names[k]), std::string::npos) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 3), "(" + std::to_string(k + 2) + ")") << caption;
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_EQ(sub->child(0)->text(0).toStdString(), "1: Shaft(1)");
  }
  // the bodies: the model's own, numbered; each subsystem's in its branch
  QTreeWidgetItem* bodies = t->topLevelItem(3);
  ASSERT_EQ(bodies->childCount(), 3);
  EXPECT_EQ(bodies->child(0)->text(0).toStdString(), "Frame: 1");
  EXPECT_EQ(Texts(bodies->child(1)), (std::vector<std::string>{"Rotor: 1"}));
  EXPECT_EQ(Texts(bodies->child(2)), (std::vector<std::string>{"Rotor: 1"}));
  // the subsystem branch: no external subsystem numbered, two nested branches
  for (int i = 0; i < subs->childCount(); ++i)
    EXPECT_EQ(subs->child(i)->text(0).toStdString().find(": "), std::string::npos);
}

}  // namespace
}  // namespace qw::test
