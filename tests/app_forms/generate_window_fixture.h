// The main window of tests that open a model folder through File, Open and
// generate or compile it: messages kept, the input options with this
// machine's C++ compiler, a pendulum of symbolic equations.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/open_form.h"
#include "input/forms/text_editor.h"
#include "model/input_options.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {

// every message is kept; questions get the queued answers, others OK
struct TKeptMessages {
  std::vector<std::string> shown;
  std::deque<int32_t> answers;
  TKeptMessages() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      if (answers.empty()) return static_cast<int32_t>(mrOk);
      const int32_t a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  ~TKeptMessages() { foundation::Services().MessageBox = nullptr; }
  TKeptMessages(const TKeptMessages&) = delete;
  TKeptMessages& operator=(const TKeptMessages&) = delete;
  bool Said(const std::string& part) const {
    for (const auto& m : shown)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string a;
    for (const auto& m : shown) a += m.substr(0, 300) + "\n";
    return a;
  }
};

// a pendulum with symbolic equations by the direct method; main goes into its main block
inline std::string SymbolicPendulumText(const std::string& main = "") {
  return "with main; version=70 ; generation=direct; " + main +
         "\r\n"
         "with egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
         "with body1; name=\"Bob\"; \r\n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.02; rcx=0.5; rcy=0; rcz=0; \r\n"
         "with joint1; name=\"Hinge\"; type=comm; bd1=\"Base0\"; bd2=\"Bob\"; \r\n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-30; \r\nwith end;\r\n";
}

class TGenerateWindowTest : public ::testing::Test {
 protected:
  TKeptMessages boxes;
  std::unique_ptr<TCadWizardForm> wizard;
  std::unique_ptr<TInputOptions> keptOptions;

  // the main window shown, the options as the program has them with the C++
  // compiler of this machine
  void ShowWindow() {
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
    if (InputOptions) {
      keptOptions = std::make_unique<TInputOptions>();
      keptOptions->Assign(*InputOptions);
    }
    if (!InputOptions) InputOptions = std::make_unique<TInputOptions>();
    InputOptions->VisualCLPath = "/usr/bin/g++";
    InputOptions->DefaultLanguage = 1;
  }
  void TearDown() override {
    if (wizard && wizard->Main()->Editor) wizard->Main()->Editor->close();
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    if (keptOptions) InputOptions->Assign(*keptOptions);
  }
  TMainForm* Main() const { return wizard->Main(); }
  QAction* MenuItem(const char* name) const { return wizard->findChild<QAction*>(name); }

  // File, Open from the folder from: the node picked in the dialog's tree, OK
  void OpenThroughTheDialog(const std::string& from, const std::string& node) {
    Main()->PathName = from;
    qw::test::PickInNextOpenDialog(node);
    auto* open = wizard->findChild<QToolButton*>("tbtnOpenMBS");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    QApplication::processEvents();
  }
};

}  // namespace qw::test
