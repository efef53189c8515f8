#pragma once
// Small model parts for the tests of editing and undo: a graphic object
// whose kind-12 references and box are plain data, a body that counts its
// destruction, and helpers that fill a model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/vector_force.h"
#include "model/graphic_object_base.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "foundation/services.h"

namespace qw::test {

// a graphic object with kind-12 elements only: refs[k] is the index that
// element k refers to
class TTestGO : public TCustomGraphicObject {
 public:
  explicit TTestGO(TQWCustomObject* model, TReadWriteElement* owner = nullptr) : TCustomGraphicObject(model, owner) {
    BasicElementType = etGO;
    CanCopy = true;
  }
  std::vector<int32_t> refs;
  TVector3 lo{0, 0, 0}, hi{0, 0, 0};
  bool edgesWanted = false;

  void CalcInertia(double& m, TVector3& c, TMatrix3& J) override { m = 0; }
  void CalcGabarites(TVector3& a, TVector3& b) override {
    a = lo;
    b = hi;
  }
  TVector3 GetNearestPoint(const TVector3&) override { return {1e20, 1e20, 1e20}; }
  int32_t ElementCount() const override { return static_cast<int32_t>(refs.size()); }
  void ForEachGOReference(const std::function<void(int32_t, int32_t&)>& fn) override {
    for (size_t k = 0; k < refs.size(); ++k) fn(static_cast<int32_t>(k), refs[k]);
  }
  bool CanComputeEdges() override { return edgesWanted; }
  void ComputeEdges() override { edgesWanted = false; }
  void ElAssign(TBasicElement* source, bool copyHandle) override {
    TCustomGraphicObject::ElAssign(source, copyHandle);
    if (auto* g = dynamic_cast<TTestGO*>(source)) {
      refs = g->refs;
      lo = g->lo;
      hi = g->hi;
    }
  }
  void Draw() override {}
  void Refresh() override {}

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TTestGO>(model);
  }
};

// a body that counts how many bodies of its class were freed
class TCountedBody : public TBody {
 public:
  using TBody::TBody;
  inline static int32_t Freed = 0;
  ~TCountedBody() override { ++Freed; }

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TCountedBody>(model);
  }
};

inline TTestGO& AddGO(TQWCustomObject& m, const std::string& name, std::vector<int32_t> refs = {}) {
  auto g = std::make_unique<TTestGO>(&m);
  g->SetName(name);
  g->refs = std::move(refs);
  TTestGO& r = *g;
  m.GOList.Add(std::move(g));
  r.fIndex = m.GOList.Count() - 1;
  return r;
}

template <class B = TBody>
B& AddBody(TQWMBSObject& m, const std::string& name) {
  auto b = std::make_unique<B>(&m);
  b->SetName(name);
  B& ref = *b;
  m.BodyList.Add(std::move(b));
  m.OnBodyListChanged(false, false);
  return ref;
}

template <class T>
T& AddLink(TQWMBSObject& m, TOOList<TBasicElement>& list, const std::string& name, TBody* b1, TBody* b2) {
  auto e = std::make_unique<T>(&m);
  e->SetName(name);
  e->SetBody1(b1);
  e->SetBody2(b2);
  T& ref = *e;
  list.Add(std::move(e));
  return ref;
}

// the model core with messages and force classes, once per test program
class EditFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    foundation::Services().MessageLog = [this](const std::string& line) { logged.push_back(line); };
  }
  void TearDown() override { foundation::Services().MessageLog = nullptr; }
  std::vector<std::string> logged;
};

}  // namespace qw::test
