// The curve editor on a curve of the four-bar model: the image's point count,
// the kind of the curve (new data for a new kind, one undo step) and the
// expressions of an expression curve, read back from the curve and the text.
#include <QCheckBox>
#include <QComboBox>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/curve_editors.h"
#include "model/curves/curve.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

struct CurveWizard : OpenWizard {
  TQWCurve* curve = nullptr;
  std::unique_ptr<TCurveForm> form;
  std::vector<std::string> messages;
  CurveWizard() : OpenWizard("FourBar") {
    auto c = std::make_unique<TQWCurve>(model.get(), model.get());
    c->SetName("Track");
    curve = c.get();
    model->CurveList.Add(std::move(c));
    auto* d = static_cast<TQWCurveExpression*>(curve->CurveData.get());
    d->X = "cos(p)";
    d->Y = "sin(p)";
    d->Z = "0";
    form = std::make_unique<TCurveForm>(wizard.get());
    form->PanelData->setParent(wizard.get());
    form->PanelData->setGeometry(0, 0, 400, 400);
    form->PanelData->show();
    form->ReplaceCurrentData(curve);
    form->SetUnDoCopy(curve);
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      messages.push_back(r.Msg);
      return mrOk;
    };
  }
  ~CurveWizard() {
    foundation::Services().MessageBox = nullptr;
    form.reset();
  }
  TQwEdit* DataEdit(const char* name) const { return form->CurrentForm->PanelData->findChild<TQwEdit*>(name); }
};

TEST(CurveFormTest, ThePointCountOfTheImage) {
  struct Case {
    const char* text;
    int stored;
    bool refused;
  };
  const Case cases[] = {{"1", 2, false}, {"-1", 2, false}, {"-7", 7, false}, {"120", 120, false},
                        {"2.5", 500, true}, {"abc", 500, true}, {"", 500, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CurveWizard w;
    OpenWizard::TypeInto(w.form->edNPoints, c.text);
    EXPECT_EQ(w.curve->fNPointsGO, c.stored);
    EXPECT_NE(w.Text().find("npointsgo=" + std::to_string(c.stored) + ";"), std::string::npos);
    if (c.refused) {
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_EQ(w.messages[0], GetResText(682));
    } else {
      EXPECT_TRUE(w.messages.empty());
      EXPECT_EQ(w.form->edNPoints->text().toStdString(), std::to_string(c.stored));
    }
  }
}

TEST(CurveFormTest, ExpressionsTypedReachTheCurveData) {
  struct Case {
    const char* edit;
    const char* text;
    std::function<std::string(TQWCurveExpression*)> field;
  };
  const Case cases[] = {
      {"edX", "2*cos(p)", [](TQWCurveExpression* d) { return d->X; }},
      {"edZ", "lc*p", [](TQWCurveExpression* d) { return d->Z; }},
      {"edPMax", "2*pi", [](TQWCurveExpression* d) { return d->fPMax; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    CurveWizard w;
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(w.DataEdit(c.edit), c.text);
    auto* d = static_cast<TQWCurveExpression*>(w.curve->CurveData.get());
    EXPECT_EQ(c.field(d), c.text);
    EXPECT_NE(w.Text().find(std::string(c.text) + ";"), std::string::npos);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  }
  CurveWizard w;
  OpenWizard::TypeInto(w.DataEdit("edPMin"), "1+*");
  EXPECT_FALSE(w.messages.empty());
  EXPECT_EQ(static_cast<TQWCurveExpression*>(w.curve->CurveData.get())->fPMin, "");
}

TEST(CurveFormTest, AKindChangeReplacesTheDataAndTheSameKindKeepsIt) {
  CurveWizard w;
  TQWCurveData* data = w.curve->CurveData.get();
  // the same kind again keeps the data
  emit w.form->cbCurveType->activated(ctExpression);
  EXPECT_EQ(w.curve->CurveData.get(), data);
  EXPECT_EQ(static_cast<TQWCurveExpression*>(data)->X, "cos(p)");

  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  w.model->SetModified(false);
  w.form->cbCurveType->setFocus();
  w.form->cbCurveType->setCurrentIndex(ct3DPoints);
  emit w.form->cbCurveType->activated(ct3DPoints);
  EXPECT_EQ(w.curve->fCurveType, ct3DPoints);
  ASSERT_NE(w.curve->CurveData, nullptr);
  EXPECT_EQ(w.curve->CurveData->Kind(), ct3DPoints);
  EXPECT_TRUE(w.model->fModified);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_EQ(w.Text().find("cos(p)"), std::string::npos);
  EXPECT_NE(w.Text().find("with curve3dpoints;"), std::string::npos);
  EXPECT_NE(w.Text(), before);
}

}  // namespace
}  // namespace qw::test
