// The offer of new identifiers after an expression with names the model does
// not know, typed into the crank's mass in the body editor: OK defines them
// with the values given and the mass takes the text; Escape or the window's
// close defines nothing, and the model, its text and its undo list stay as
// they were.
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/qw_edit.h"
#include "foundation/services.h"
#include "input/forms/body_editor.h"
#include "model/bodies/body.h"
#include "model/forms/identifier_dialogs.h"
#include "model/identifiers.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

struct OfferWizard : OpenWizard {
  std::vector<std::string> said;
  OfferWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      said.push_back(r.Msg);
      return static_cast<int32_t>(mrOk);
    };
    Click(Node(3, "Crank"));
  }
  ~OfferWizard() { foundation::Services().MessageBox = nullptr; }
  TBody* Crank() const { return model->BodyList[0]; }
  TQwEdit* Mass() const { return Find<TQwEdit>("edMass"); }
};

TEST(NewIdentifiersOffer, EscapeDefinesNothingAndLeavesTheModelAsItWas) {
  struct Case {
    const char* how;
    bool byClose;
  } cases[] = {{"Escape", false}, {"close", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    OfferWizard w;
    const std::string before = w.Text();
    const std::string mass = w.Crank()->GetMassBody();
    const int idents = w.model->IdentifierList->Count();
    const int records = w.model->UndoList.Count();
    w.model->SetModified(false);
    // every offer is declined, however often the field asks again
    int offers = 0;
    bool named = true;
    QTimer decline;
    decline.setInterval(10);
    QObject::connect(&decline, &QTimer::timeout, [&] {
      auto* f = qobject_cast<TNewSymbolsFrm*>(QApplication::activeModalWidget());
      if (!f || !f->isVisible()) return;
      ++offers;
      named = named && f->StringGrid->rowCount() == 1 && f->StringGrid->item(0, 0) &&
              f->StringGrid->item(0, 0)->text() == "qmass";
      if (c.byClose) {
        f->close();
      } else {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && f->isAncestorOf(focus) ? focus : f, Qt::Key_Escape);
        // a grid editor takes the first Escape itself
        if (f->isVisible()) QTest::keyClick(f, Qt::Key_Escape);
      }
    });
    decline.start();
    OpenWizard::TypeInto(w.Mass(), "2*qmass");
    EXPECT_GE(offers, 1);
    EXPECT_TRUE(named);
    EXPECT_EQ(w.model->IdentifierList->FindByName("qmass"), nullptr);
    EXPECT_EQ(w.model->IdentifierList->Count(), idents);
    EXPECT_EQ(w.model->IdentifierList->NewIdentifiers.Count(), 0);
    EXPECT_EQ(w.Crank()->GetMassBody(), mass);
    EXPECT_EQ(w.Text(), before);
    EXPECT_EQ(w.model->UndoList.Count(), records);
    EXPECT_FALSE(w.model->fModified);
    // the body shown again: its mass as it was
    w.Click(w.Node(3, "Coupler"));
    w.Click(w.Node(3, "Crank"));
    EXPECT_EQ(w.Mass()->text().toStdString(), mass);
    EXPECT_EQ(w.model->IdentifierList->FindByName("qmass"), nullptr);
    EXPECT_EQ(w.Text(), before);
  }
}

TEST(NewIdentifiersOffer, OkDefinesTheNamesWithTheirValues) {
  OfferWizard w;
  const int records = w.model->UndoList.Count();
  OnNextModal([&](QWidget* d) {
    auto* f = qobject_cast<TNewSymbolsFrm*>(d);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->StringGrid->rowCount(), 1);
    f->StringGrid->item(0, 1)->setText("1.5");
    QTest::mouseClick(f->Button1, Qt::LeftButton);
  });
  OpenWizard::TypeInto(w.Mass(), "2*qmass");
  TIdentifier* q = w.model->IdentifierList->FindByName("qmass");
  ASSERT_NE(q, nullptr);
  EXPECT_DOUBLE_EQ(q->GetValue(), 1.5);
  EXPECT_EQ(w.Crank()->GetMassBody(), "2*qmass");
  EXPECT_GT(w.model->UndoList.Count(), records);
  EXPECT_TRUE(w.model->fModified);
}

}  // namespace
}  // namespace qw::test
