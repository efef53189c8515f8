#pragma once
// A model built in code for the tree and assembly tests: bodies, general
// joints made of elementary transformations; the model's services are empty
// in each test unless it installs one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/joint_services.h"
#include "model/joints/joint_data_kinds.h"
#include "model/kinematic_tree.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "model/model_core.h"
#include "model/symbolic_position.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "foundation/services.h"

namespace qw::testing_tree {

constexpr double kPi = std::numbers::pi;

// one transformation of a chain: kind, axis or offset, value (degrees for rotations)
struct TStep {
  int32_t Kind;
  TVector3 Axis;
  double Value = 0.0;
};

class TreeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    model = std::make_unique<TQWMBSObject>(nullptr);
  }
  void TearDown() override {
    model.reset();
    model::ResetServices();
    foundation::Services().MessageLog = nullptr;
    FreeFunctionLibrary();
  }

  TBody* Body(const std::string& name) {
    auto b = std::make_unique<TBody>(model.get());
    b->SetName(name);
    TBody* p = b.get();
    model->BodyList.Add(std::move(b));
    return p;
  }

  TJoint* Joint(int32_t kind, TBody* b1, TBody* b2, const std::string& name = "") {
    auto j = std::make_unique<TJoint>(model.get());
    TJoint* p = j.get();
    model->JointList.Add(std::move(j));
    p->SetElementType(kind);
    p->SetBody1(b1);
    p->SetBody2(b2);
    if (!name.empty()) p->SetName(name);
    return p;
  }

  // a general joint whose chain is the steps
  TJoint* Chain(TBody* b1, TBody* b2, const std::vector<TStep>& steps, const std::string& name = "") {
    TJoint* j = Joint(jkComm, b1, b2, name);
    TGeneralizedJoint* g = j->GeneralData();
    for (const TStep& s : steps) {
      TET* et = g->AppendET(s.Kind);
      if (s.Kind == etTC) {
        for (int32_t i = 1; i <= 3; ++i) et->TC()->SetCoordExpression(i, FloatToStrGeneral(s.Axis(i), 17));
        et->TC()->RefreshNumeric();
      } else {
        et->SetAxis(s.Axis);
        et->SetCoord0(s.Value);
      }
    }
    return j;
  }

  // a chain of links bodies "L1", "L2", ... from the base, each joint one
  // metre along x from the body before; the last body, the lists rebuilt
  TBody* ChainAlongX(int32_t links) {
    TBody* previous = BaseBody.get();
    for (int32_t i = 1; i <= links; ++i) {
      TBody* b = Body("L" + std::to_string(i));
      Chain(previous, b, {{etTC, {1, 0, 0}}});
      previous = b;
    }
    Rebuild();
    return previous;
  }

  // one variable rotation about z (tree weight 1.001)
  TJoint* Revolute(TBody* b1, TBody* b2, double degrees = 0.0) {
    return Chain(b1, b2, {{etRV, {0, 0, 1}, degrees}});
  }

  // the body lists, the joint list and the tree
  void Rebuild() { model->OnBodyListChanged(false, true); }
  // the labels of the tree, built again over the full body list
  TTreeSearch Tree() { return BuildKinematicTree(*model, true); }

  static double Deg(double rad) { return rad * 180.0 / kPi; }
  static double Rad(double deg) { return deg * kPi / 180.0; }

  std::unique_ptr<TQWMBSObject> model;
  std::vector<std::string> log;

};

}  // namespace qw::testing_tree
