// The linear force elements tab: the 6x6 matrix editor writes each entry as
// typed (no symmetry), refuses a bad entry with a message, and Cancel brings
// back every entry; OK is one undo step. A damper loses the bilinear variant
// and shows no stationary force; point B2 follows from both bodies' frames.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/linear_force_editor.h"
#include "model/bodies/body.h"
#include "model/forces/linear_force.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// Drives the linear force tab with simulated clicks and keys, then compares the form, the force in
// the model, the saved text and the undo list. LinearWizard opens the FourBar model, adds one
// force, records the text of each message box and answers it with mrYes. InMatrixEditor queues the
// typing and the closing click before it opens the matrix window. After an undo the tests fetch
// the force from LFrcList again instead of using an earlier pointer or reference.
constexpr int kLinearTab = 7;

struct LinearWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  LinearWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
    // The category click must come first: the next line dereferences Form() without a check, and
    // that cast gives null unless a TLFrcForm is the active form.
    Click(Category(kLinearTab));
    QTest::mouseClick(Form()->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The handler captures this, so it is removed before asked and the base are destroyed; a later
  // message box would otherwise call into a dead object.
  ~LinearWizard() { foundation::Services().MessageBox = nullptr; }
  TLFrcForm* Form() const { return dynamic_cast<TLFrcForm*>(wizard->ActiveForm()); }
  TLFrc* Force() const { return dynamic_cast<TLFrc*>(model->LFrcList[0]); }
  // opens the matrix of an edit, lets Act type into the editor, then presses OK or Cancel
  void InMatrixEditor(TQwEdit* edit, const std::function<void(TMatrixForm*)>& act, bool ok) {
    // The zero timer is queued before the window opens and fires in the event loop that runs while
    // it is open. Queued after ceMatrixButtonClick, the typing would come too late.
    QTimer::singleShot(0, [this, act, ok] {
      TMatrixForm* m = Form()->MatrixForm.get();
      // A failed ASSERT leaves only this lambda, not the test; it keeps act and the button click
      // from using a null form.
      ASSERT_NE(m, nullptr);
      act(m);
      QTest::mouseClick(ok ? m->btnOK : m->btnCancel, Qt::LeftButton);
    });
    Form()->ceMatrixButtonClick(edit);
  }
  // r and c count from 1 and Edits is stored row by row: (1, 2) is index 1, (2, 1) is index 6 and
  // (4, 5) is 6 * 3 + 5 - 1 = 22.
  static TQwEdit* Cell(TMatrixForm* m, int r, int c) { return m->Edits[static_cast<size_t>(6 * (r - 1) + c - 1)]; }
};

TEST(LinearForceEditor, TheMatrixEditorStoresEachEntryAsTypedAndCancelBringsAllBack) {
  // each matrix of its edit, Cancel keeps all of them as they were
  struct Case {
    // Member pointers let the table be built before there is a wizard; each pass applies them to
    // its own new form and force.
    TQwEdit* TLFrcForm::*edit;
    TLFrcMatrix TLFrc::*matrix;
    bool bilinear;
  } cases[] = {{&TLFrcForm::ceMatrix, &TLFrc::ElementMatrix, false},
               {&TLFrcForm::ceMatrix2, &TLFrc::ElementMatrix2, true},
               {&TLFrcForm::ceDissMatrix, &TLFrc::DissMatrix, false}};
  for (const Case& c : cases) {
    LinearWizard w;
    ASSERT_NE(w.Form(), nullptr);
    ASSERT_NE(w.Force(), nullptr);
    EXPECT_EQ(w.Force()->GetName(), "LFrc1");
    SCOPED_TRACE((w.Form()->*c.edit)->objectName().toStdString());
    EXPECT_EQ((w.Form()->*c.edit)->text().toStdString(), GetResText(722));
    if (c.bilinear) {
      w.Form()->gbBilinearClick(1);
      EXPECT_FALSE(w.Form()->PanelForBilinear->isHidden());
    }
    // Taken after the switch to the bilinear variant, so what that switch changes is not counted
    // as an effect of the matrix window.
    const std::string before = w.Text();
    const int records = w.model->UndoList.Count();
    w.InMatrixEditor(w.Form()->*c.edit, [](TMatrixForm* m) {
      OpenWizard::TypeInto(LinearWizard::Cell(m, 1, 2), "100");
      OpenWizard::TypeInto(LinearWizard::Cell(m, 2, 1), "200");
      OpenWizard::TypeInto(LinearWizard::Cell(m, 6, 6), "3");
    }, false);
    // The force is new, so its matrix was empty when the window opened, and Cancel has to leave
    // all 36 entries empty.
    for (const auto& row : w.Force()->*c.matrix)
      for (const std::string& e : row) EXPECT_EQ(e, "");
    EXPECT_EQ(w.Text(), before);
    EXPECT_EQ(w.model->UndoList.Count(), records);
    // OK: the entries as typed, (1, 2) and (2, 1) independent, one step
    w.InMatrixEditor(w.Form()->*c.edit, [](TMatrixForm* m) {
      OpenWizard::TypeInto(LinearWizard::Cell(m, 1, 2), "100");
      OpenWizard::TypeInto(LinearWizard::Cell(m, 2, 1), "200");
      OpenWizard::TypeInto(LinearWizard::Cell(m, 4, 5), "mc*2");
    }, true);
    const TLFrcMatrix& m = w.Force()->*c.matrix;
    EXPECT_EQ(m[0][1], "100");
    EXPECT_EQ(m[1][0], "200");
    EXPECT_EQ(m[3][4], "mc*2");
    EXPECT_EQ(m[4][3], "");
    EXPECT_EQ((w.Form()->*c.edit)->text().toStdString(), GetResText(725));
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // Reading the saved text into a second model shows that the entries survive as expressions:
    // mc*2 comes back as text, not as a number.
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    const TLFrcMatrix& read = dynamic_cast<TLFrc*>(back.LFrcList[0])->*c.matrix;
    EXPECT_EQ(read[0][1], "100");
    EXPECT_EQ(read[1][0], "200");
    EXPECT_EQ(read[3][4], "mc*2");
    // Cancel after earlier entries: every entry comes back, the earlier ones too
    w.InMatrixEditor(w.Form()->*c.edit, [](TMatrixForm* m) {
      OpenWizard::TypeInto(LinearWizard::Cell(m, 1, 2), "7");
      OpenWizard::TypeInto(LinearWizard::Cell(m, 3, 3), "8");
    }, false);
    // Cancel returns to the state at the opening of this window, not to an empty matrix: (1, 2)
    // goes from 7 back to the 100 accepted by the earlier OK.
    EXPECT_EQ(m[0][1], "100");
    EXPECT_EQ(m[2][2], "");
    // undo takes the whole matrix back
    w.wizard->MakeUnDo(1, true);
    // The force is looked up again because m refers into the object that was in the list before
    // the undo.
    for (const auto& row : dynamic_cast<TLFrc*>(w.model->LFrcList[0])->*c.matrix)
      for (const std::string& e : row) EXPECT_EQ(e, "");
  }
  // a bad entry: the check's message, the old entry stays
  LinearWizard w;
  // Drops messages from the setup, so that a non-empty list below can only come from the typing.
  w.asked.clear();
  w.InMatrixEditor(w.Form()->ceMatrix, [](TMatrixForm* m) {
    OpenWizard::TypeInto(LinearWizard::Cell(m, 1, 1), "5");
    OpenWizard::TypeInto(LinearWizard::Cell(m, 2, 2), "1+*");
    // The same cell takes a good value right after the refusal, so a bad entry must not block the
    // editor.
    OpenWizard::TypeInto(LinearWizard::Cell(m, 2, 2), "6");
  }, true);
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(w.Force()->ElementMatrix[0][0], "5");
  EXPECT_EQ(w.Force()->ElementMatrix[1][1], "6");
  w.asked.clear();
  w.InMatrixEditor(w.Form()->ceMatrix, [](TMatrixForm* m) { OpenWizard::TypeInto(LinearWizard::Cell(m, 3, 3), "2*/"); }, false);
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(w.Force()->ElementMatrix[2][2], "");
}

TEST(LinearForceEditor, ADamperHasNoBilinearVariantAndShowsNoStationaryForce) {
  LinearWizard w;
  TLFrcForm* f = w.Form();
  EXPECT_EQ(w.Force()->GetElementType(), 0);
  EXPECT_EQ(f->lbMatrix->text().toStdString(), GetResText(665) + ":");
  const char* forces[3] = {"edFX", "edFY", "edFZ"};
  for (int i = 0; i < 3; ++i) {
    // The texts 10, 20 and 30 differ per axis, so a mix-up of edits would show; the 20 is looked
    // for again after the undo.
    OpenWizard::TypeInto(f->ForceEdits[static_cast<size_t>(i)], std::to_string(10 * (i + 1)));
    EXPECT_EQ(w.Force()->Force0[static_cast<size_t>(i)], std::to_string(10 * (i + 1))) << forces[i];
  }
  // Set directly on the force, which the form does not see until ReplaceCurrentData loads it
  // again.
  w.Force()->Bilinear = true;
  f->ReplaceCurrentData(w.Force());
  EXPECT_FALSE(f->gbStatFrc->isHidden());
  EXPECT_FALSE(f->PanelForDissMatrix->isHidden());
  const int records = w.model->UndoList.Count();
  f->SetElementTypeByIndex(1);
  EXPECT_EQ(w.Force()->GetElementType(), 1);
  EXPECT_FALSE(w.Force()->Bilinear);
  EXPECT_TRUE(f->PanelForBilinear->isHidden());
  EXPECT_TRUE(f->gbStatFrc->isHidden());
  EXPECT_TRUE(f->PanelForDissMatrix->isHidden());
  EXPECT_TRUE(f->PanelForPoint21->isHidden());
  for (TQwEdit* e : f->ForceEdits) EXPECT_TRUE(e->text().isEmpty());
  EXPECT_EQ(f->lbMatrix->text().toStdString(), GetResText(666) + ":");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // The change of type cleared several things in one step, so a single undo has to restore the
  // type, the bilinear flag and the force texts together.
  w.wizard->MakeUnDo(1, true);
  auto* back = dynamic_cast<TLFrc*>(w.model->LFrcList[0]);
  EXPECT_EQ(back->GetElementType(), 0);
  EXPECT_TRUE(back->Bilinear);
  EXPECT_EQ(back->Force0[1], "20");
}

TEST(LinearForceEditor, PointsFramesAndPointB2OnBody2) {
  LinearWizard w;
  TLFrcForm* f = w.Form();
  TLFrc* e = w.Force();
  TBody* b1 = dynamic_cast<TBody*>(w.model->BodyList[0]);
  TBody* b2 = dynamic_cast<TBody*>(w.model->BodyList[1]);
  e->SetBody1(b1);
  e->SetBody2(b2);
  f->ReplaceCurrentData(e);
  // the point edits of both ends and of point B1
  struct Point {
    std::array<TQwEdit*, 3> TLFrcForm::*edits;
    std::function<std::string(TLFrc*, int)> read;
  } points[] = {{&TLFrcForm::Point1Edits, [](TLFrc* x, int k) { return x->GetPointExpression(1, k); }},
                {&TLFrcForm::Point2Edits, [](TLFrc* x, int k) { return x->GetPointExpression(2, k); }},
                {&TLFrcForm::Point21Edits, [](TLFrc* x, int k) { return x->GetAttachmentPoint21(k); }}};
  for (const Point& p : points)
    for (int k = 1; k <= 3; ++k) {
      // The three point sets all get 0.1, 0.2, 0.3; the last set leaves point B1 at the values the
      // computation below starts from.
      const std::string text = "0." + std::to_string(k);
      const int records = w.model->UndoList.Count();
      OpenWizard::TypeInto((f->*p.edits)[static_cast<size_t>(k - 1)], text);
      EXPECT_EQ(p.read(e, k), text);
      EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    }
  // an axis of frame 2 and an angle of frame 1
  f->cbRot[4]->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
  // signal is sent by hand.
  emit f->cbRot[4]->activated(0);
  EXPECT_EQ(e->GetAxis(2, 2), 1);
  QTest::mouseClick(f->seAngle[0], Qt::LeftButton);
  f->seAngle[0]->selectAll();
  QTest::keyClicks(f->seAngle[0], "30");
  QTest::keyClick(f->seAngle[0], Qt::Key_Return);
  EXPECT_DOUBLE_EQ(e->GetAngle(1, 1), 30.0);

  // point B1 = (0.1, 0.2, 0.3) in body 1's frame; body 1 turned 90 degrees about z at
  // (1, 0, 0), body 2 turned 90 degrees about x at (0, 2, 0):
  // g = (1 - 0.2, 0.1, 0.3), B2 = A2^T (g - r2) = (0.8, 0.3, 1.9)
  b1->Position = {1.0, 0.0, 0.0};
  b1->Orientation = {{0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};
  b2->Position = {0.0, 2.0, 0.0};
  // The nine numbers are read as rows. g - r2 = (0.8, -1.9, 0.3), and the transpose turns it into
  // (0.8, 0.3, 1.9); reading them as columns would reverse both turns and give another point.
  b2->Orientation = {{1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0}};
  const int records = w.model->UndoList.Count();
  f->btnCompute2Body->click();
  const double expected[3] = {0.8, 0.3, 1.9};
  for (int k = 1; k <= 3; ++k) {
    // The coordinate is computed in floating point but kept as an expression text, so it is
    // compared as a number with a tolerance.
    EXPECT_NEAR(std::stod(e->GetPointExpression(2, k)), expected[k - 1], 1e-12) << k;
    EXPECT_EQ(f->Point2Edits[static_cast<size_t>(k - 1)]->text().toStdString(), e->GetPointExpression(2, k));
  }
  // The button writes three coordinates, yet they count as one undo step, unlike the typed
  // coordinates above with one step each.
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
}

}  // namespace
}  // namespace qw::test
