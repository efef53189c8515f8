// The kinematic tree of a model: tree weights of the joints, a shortest-path
// tree grown from the base body, tree and cut joints with their directions,
// the placement of the bodies down the tree and the suggested method of
// equation generation.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/kinematic_tree.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/forces/sfrc_element.h"
#include "model/services.h"

namespace qw {


namespace {

constexpr double kStartLabel = 5000000.0;

TJoint* TreeAsJoint(TBasicElement* e) { return e ? e->AsJointElement() : nullptr; }

// rods, mates, constant-velocity joints and contacts are always cut
bool NeverTreeKind(int32_t kind) { return kind == jkRod || kind == jkMate || kind == jkConVel || kind == jkCont; }

// the joints of the model and its subsystems, in element order (the own list is
// built once, not once per joint)
std::vector<TJoint*> ModelJoints(TQWMBSObject& model) {
  const int32_t n = model.ElementCount(etJoint, false, true);
  std::vector<TJoint*> joints;
  joints.reserve(n > 0 ? n : 0);
  TElementListRef own = model.GetElementList(etJoint, false, false);
  const int32_t m = own ? own.Count() : 0;
  for (int32_t i = 0; i < n; ++i)
    if (TJoint* j = TreeAsJoint(i < m ? own.Item(i) : model.GetElement(i, etJoint, false))) joints.push_back(j);
  return joints;
}

bool Links(TJoint* j, TBody* a) { return j->GetBody1() == a || j->ActualBody2() == a; }

// a joint to a subsystem's external body counts only through a connection
bool Usable(TJoint* j) { return !j->GetExternalEl() || j->IncludedElement(); }

// a number of its own for each pass that numbers bodies
uint64_t NextMark() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// lists of bodies by body: the entries of each key body in one list, in the
// order they were added (counted, then placed; no sort, no list per body)
template <class T>
class TListsByBody {
 public:
  void Add(size_t slot, T value) { added_.push_back({slot, value}); }
  // after the last Add, for slots below count
  void Build(size_t count) {
    start_.assign(count + 1, 0);
    for (const auto& [slot, value] : added_) ++start_[slot + 1];
    for (size_t k = 1; k <= count; ++k) start_[k] += start_[k - 1];
    values_.resize(added_.size());
    std::vector<size_t> at(start_.begin(), start_.end() - 1);
    for (const auto& [slot, value] : added_) values_[at[slot]++] = value;
    added_.clear();
    added_.shrink_to_fit();
  }
  // the positions [first, last) of the entries of slot
  std::pair<size_t, size_t> Of(size_t slot) const {
    if (start_.empty() || slot >= start_.size() - 1) return {0, 0};
    return {start_[slot], start_[slot + 1]};
  }
  T Value(size_t position) const { return values_[position]; }

 private:
  std::vector<std::pair<size_t, T>> added_;
  std::vector<size_t> start_;
  std::vector<T> values_;
};

class TTreeBuilder {
 public:
  TTreeBuilder(TQWMBSObject& model, std::vector<TBody*>& bodies) : model_(model), bodies_(bodies) {
    base_ = BaseBody.get();
    // each body of the list keeps its first position in it
    for (size_t i = 0; i < bodies_.size(); ++i) {
      TBody* b = bodies_[i];
      if (b->TreeMark == mark_) continue;
      b->TreeMark = mark_;
      b->TreeIndex = static_cast<uint32_t>(i);
    }
    nodes_.assign(bodies_.size(), TTreeNode{});
  }

  // the labels and predecessors of the search
  TTreeSearch Search() const {
    TTreeSearch search;
    search.Nodes.reserve(bodies_.size() + others_.size());
    for (TBody* b : bodies_) search.Nodes.emplace(b, nodes_[b->TreeIndex]);
    for (const auto& [b, node] : others_) search.Nodes.emplace(b, node);
    return search;
  }

  void Reset() {
    base_->ConnectedJoints.clear();
    for (TBody* b : bodies_) {
      b->AdjustedJoint = nullptr;
      b->ConnectedJoints.clear();
    }
    const size_t joints = model_.fFullJointList.size();
    // the joints take the first half of the build's share
    const auto tick = model_.StageTicker(0.0, 0.5, static_cast<double>(joints));
    for (size_t k = 0; k < joints; ++k) {
      tick(k + 1);
      TJoint* j = TreeAsJoint(model_.fFullJointList[k]);
      if (!j) continue;
      TBody* b1 = j->GetBody1();
      TBody* b2 = j->ActualBody2();
      if (b2 != b1) {
        if (b1 && HasList(b1)) {
          b1->ConnectedJoints.push_back(j);
          neighbours_.Add(Slot(b2), b1);
        }
        if (b2 && b2 != ExternalBody.get() && HasList(b2)) {
          b2->ConnectedJoints.push_back(j);
          neighbours_.Add(Slot(b1), b2);
        }
      }
      Weigh(j);
    }
    // a body's neighbours keep the order of the joint list
    neighbours_.Build(bodies_.size() + otherSlots_.size());
  }

  void Grow() {
    model_.MaxWeight = 0.0;
    TBody* current = base_;
    double currentLabel = 0.0;
    Node(base_).Label = 0.0;
    // the search takes the second half
    const auto tick = model_.StageTicker(0.5, 1.0, static_cast<double>(bodies_.size()));
    for (size_t step = 0; step < bodies_.size(); ++step) {
      tick(step + 1);
      Relax(current, currentLabel);
      // bodies pulled in by joints that must not be cut reach their neighbours too
      std::vector<TBody*> pulled;
      pulled.swap(pulled_);
      for (TBody* p : pulled) Relax(p, Node(p).Label);
      // the lowest label outside the tree, the first body of the list among equals
      TBody* candidate = base_;
      double smallest = kStartLabel;
      while (!queue_.empty()) {
        const auto [label, index, b] = queue_.top();
        if (b->InTree() || b == current || label != Node(b).Label) {
          queue_.pop();
          continue;
        }
        if (label < kStartLabel) {
          candidate = b;
          smallest = label;
          queue_.pop();
        }
        break;
      }
      // nothing more is reached: the remaining steps would change nothing
      if (candidate == base_) break;
      const size_t pulledBefore = pulled_.size();
      Attach(candidate);
      if (!candidate->InTree()) {
        // no tree joint: the body would stay the candidate of every further step
        Relax(candidate, smallest);
        break;
      }
      auto* adjusted = TreeAsJoint(candidate->AdjustedJoint);
      if (adjusted && adjusted->JointOfBody) {
        Node(candidate).Label = 6.0;
        smallest = 6.0;
      }
      for (size_t i = pulledBefore; i < pulled_.size(); ++i) Node(pulled_[i]).Label = smallest;
      current = candidate;
      currentLabel = smallest;
      if (smallest > model_.MaxWeight) model_.MaxWeight = smallest;
    }
  }

  void Finish() {
    // joints that keep coordinates weigh nothing after the search
    for (TJoint* j : ModelJoints(model_)) {
      if (j->CanRemoveJoint()) continue;
      auto* g = dynamic_cast<TGeneralizedJoint*>(j->JointData.get());
      if (g && g->ETList.Count() > 0) j->weight = 0.0;
      if (j->Kind() == jkFict)
        if (auto* f = dynamic_cast<TFictJoint*>(j->JointData.get())) j->degree = j->gen_var = f->CoordNumber();
    }
    base_->ConnectedJoints.clear();
  }

 private:
  // b is a body of the list
  bool InList(const TBody* b) const { return b && b->TreeMark == mark_; }
  // the base body and the bodies of the list have their joint lists built
  bool HasList(const TBody* b) const { return b == base_ || InList(b); }
  // the slot of b among the keys of the neighbour lists: the bodies of the
  // list by their position, any other body (the base, none) after them
  size_t Slot(TBody* b) {
    if (InList(b)) return b->TreeIndex;
    const auto [it, added] = otherSlots_.emplace(b, bodies_.size() + otherSlots_.size());
    return it->second;
  }
  size_t SlotOf(TBody* b) const {
    if (InList(b)) return b->TreeIndex;
    const auto it = otherSlots_.find(b);
    return it == otherSlots_.end() ? static_cast<size_t>(-1) : it->second;
  }
  TTreeNode& Node(TBody* b) { return InList(b) ? nodes_[b->TreeIndex] : others_[b]; }

  static void Weigh(TJoint* j) {
    j->degree = 0;
    j->SetCutJoint(true);
    j->direction = 1;
    j->gen_var = 0;
    j->weight = 100.0;
    j->help_var = 0;
    j->t_var = 0;
    const int32_t kind = j->Kind();
    if (auto* g = dynamic_cast<TGeneralizedJoint*>(j->JointData.get())) {
      if (g->ETList.Count() > 0) j->weight = 0.001;
      for (TET* et : g->ETList) {
        if (!et || !et->GetEnabled()) continue;
        const int32_t k = et->GetETType();
        if (k == etTV || k == etRV) {
          j->weight += 1.0;
          ++j->degree;
        } else if (k == etTT || k == etRT) {
          ++j->t_var;
        }
      }
      if (std::fabs(j->UserWeight) > 1e-10) j->weight = std::fabs(j->UserWeight);
      j->gen_var = j->degree;
      j->n_cnstr = 6;
    } else if (kind == jkFict && j->JointData) {
      j->degree = 6;
      j->weight = j->UserWeight > 1e-10 ? j->UserWeight : 6.0;
      auto* f = dynamic_cast<TFictJoint*>(j->JointData.get());
      j->n_cnstr = f ? f->ConstrNumber() : 0;
      j->gen_var = j->degree;
    } else if (kind == jkRod && j->JointData) {
      j->n_cnstr = 1;
    }
    // the generator's count: three point equations and the spin coupling
    if (kind == jkConVel && j->JointData) j->n_cnstr = 4;
  }

  // the weight of the lightest usable joint between a and b (0 for none)
  double Lightest(TBody* a, TBody* b) const {
    double best = 1100000.0;
    if (HasList(b))
      for (TBasicElement* e : b->ConnectedJoints) {
        TJoint* j = TreeAsJoint(e);
        if (!j || NeverTreeKind(j->Kind()) || !Links(j, a) || !(j->weight < best)) continue;
        if (!Usable(j)) continue;
        best = j->weight;
      }
    return best < 1000000.0 ? best : 0.0;
  }

  // the bodies of the list joined to current lower their labels through it
  void Relax(TBody* current, double currentLabel) {
    const auto [from, to] = neighbours_.Of(SlotOf(current));
    for (size_t n = from; n != to; ++n) {
      TBody* b = neighbours_.Value(n);
      if (!InList(b) || b->InTree() || b == current) continue;
      const double w = Lightest(current, b);
      TTreeNode& node = Node(b);
      if (w > 1e-10 && currentLabel + w < node.Label) {
        node.Label = currentLabel + w;
        node.Pred = current;
        queue_.emplace(node.Label, b->TreeIndex, b);
      }
    }
  }

  // b joins the tree through the lightest joint to its predecessor, which
  // becomes its tree joint (such a joint exists: it lowered b's label)
  void Attach(TBody* b) {
    TBody* p = Node(b).Pred;
    double w = 1000000.0;
    // b's joints keep the order of the model's joint list
    for (TBasicElement* e : b->ConnectedJoints) {
      TJoint* j = TreeAsJoint(e);
      if (!j || NeverTreeKind(j->Kind())) continue;
      const bool between = (j->GetBody1() == p && j->ActualBody2() == b) || (j->GetBody1() == b && j->ActualBody2() == p);
      if (between && j->weight < w && Usable(j)) w = j->weight;
    }
    for (TBasicElement* e : b->ConnectedJoints) {
      TJoint* j = TreeAsJoint(e);
      if (!j || NeverTreeKind(j->Kind())) continue;
      const bool sameWeight = std::fabs(j->weight - w) < 1e-10 && Usable(j);
      if (sameWeight && j->GetBody1() == p && j->ActualBody2() == b) {
        j->SetCutJoint(false);
        b->AdjustedJoint = j;
        break;
      }
      if (sameWeight && j->ActualBody2() == p && j->GetBody1() == b) {
        j->SetCutJoint(false);
        b->AdjustedJoint = j;
        j->direction = -1;
        break;
      }
    }
    PullIn(b);
  }

  // joints that must not be cut attach their other body at once, depth first;
  // the way down is kept in a list of its own, so that a long chain of such
  // joints does not run out of stack
  void PullIn(TBody* root) {
    struct TLevel {
      TBody* b;
      std::vector<TBasicElement*> connected;  // as the body's list stood on entering it
      size_t next;
    };
    std::vector<TLevel> down;
    auto enter = [&](TBody* b) {
      if (HasList(b)) down.push_back({b, b->ConnectedJoints, 0});
    };
    enter(root);
    while (!down.empty()) {
      TLevel& level = down.back();
      if (level.next >= level.connected.size()) {
        down.pop_back();
        continue;
      }
      TBasicElement* e = level.connected[level.next++];
      TBody* b = level.b;
      TJoint* j = TreeAsJoint(e);
      if (!j || e == b->AdjustedJoint || j->CanCut || NeverTreeKind(j->Kind())) continue;
      const bool bIsFirst = j->GetBody1() == b;
      TBody* o = bIsFirst ? j->ActualBody2() : j->GetBody1();
      if (!o || o == base_ || o == ExternalBody.get() || o->InTree()) continue;
      j->SetCutJoint(false);
      o->AdjustedJoint = j;
      Node(o).Pred = b;
      if (j->ActualBody2() == b) j->direction = -1;
      pulled_.push_back(o);
      // o's joints before the next joint of b (level may move as the list grows)
      enter(o);
    }
  }

  TQWMBSObject& model_;
  std::vector<TBody*>& bodies_;
  TBody* base_ = nullptr;
  const uint64_t mark_ = NextMark();     // the number the bodies of the list carry
  std::vector<TTreeNode> nodes_;         // labels and predecessors by position in the list
  std::unordered_map<const TBody*, TTreeNode> others_;  // those of bodies outside the list
  std::unordered_map<const TBody*, size_t> otherSlots_;  // neighbour slots of bodies outside the list
  std::vector<TBody*> pulled_;           // attached without becoming the current body
  TListsByBody<TBody*> neighbours_;      // bodies of the list joined to a body, by its slot
  using TQueued = std::tuple<double, size_t, TBody*>;              // label, position, body
  std::priority_queue<TQueued, std::vector<TQueued>, std::greater<TQueued>> queue_;
};

using namespace v3;

// the tree joints of the model by their parent body, in the order of the joint
// list: one list for all parents (no list per body to make and free)
class TChildJoints {
 public:
  explicit TChildJoints(TQWMBSObject& model) {
    for (TBasicElement* e : model.fFullJointList) {
      TJoint* j = TreeAsJoint(e);
      if (!j || j->GetCutJoint()) continue;
      TBody* b1 = j->GetBody1();
      TBody* b2 = j->ActualBody2();
      if (!b1 || !b2 || b1 == b2) continue;
      TBody* parent = j->direction >= 0 ? b1 : b2;
      // each parent gets a slot of its own
      if (parent->ChildMark != mark_) {
        parent->ChildMark = mark_;
        parent->ChildSlot = static_cast<uint32_t>(slots_++);
      }
      joints_.Add(parent->ChildSlot, j);
    }
    // a parent's joints keep the order of the joint list
    joints_.Build(slots_);
  }
  // the positions [first, last) of the joints of parent b
  std::pair<size_t, size_t> Of(TBody* b) const {
    if (!b || b->ChildMark != mark_) return {0, 0};
    return joints_.Of(b->ChildSlot);
  }
  TJoint* Joint(size_t position) const { return joints_.Value(position); }

 private:
  const uint64_t mark_ = NextMark();
  size_t slots_ = 0;
  TListsByBody<TJoint*> joints_;
};

// the bodies placed so far: each placement has a number of its own, which a
// body keeps once it is placed (no list of flags to make per placement)
class TPlacedBodies {
 public:
  TPlacedBodies() : mark_(++last_) {}
  // true when b was not placed before
  bool Insert(TBody* b) {
    if (b->PlacedMark == mark_) return false;
    b->PlacedMark = mark_;
    ++count_;
    return true;
  }
  size_t size() const { return count_; }

 private:
  static inline std::atomic<uint64_t> last_{0};
  uint64_t mark_;
  size_t count_ = 0;
};

// places the children of b from the joints' r12 and A12, depth first; the
// way down is kept in a list of its own, so that a long chain of bodies does
// not run out of stack
void PlaceChildren(TQWMBSObject& model, const TChildJoints& children, TBody* root, bool initial,
                   TPlacedBodies& placed) {
  const double bodies = static_cast<double>(std::max<size_t>(model.fFullBodyList.size(), 1));
  TBody* base = BaseBody.get();
  struct TLevel {
    TBody* b;
    size_t next, end;  // positions of b's joints in children
  };
  std::vector<TLevel> down;
  // the bodies placed take the second half of the placement's share
  const auto tick = model.StageTicker(0.5, 1.0, bodies);
  auto enter = [&](TBody* b) {
    const auto [first, last] = children.Of(b);
    if (first < last) down.push_back({b, first, last});
  };
  enter(root);
  while (!down.empty()) {
    TLevel& level = down.back();
    if (level.next >= level.end) {
      down.pop_back();
      continue;
    }
    TJoint* j = children.Joint(level.next++);
    TBody* b = level.b;
    TBody* c = TreeChild(j, b);
    if (!c || c == base || c == ExternalBody.get()) continue;
    // a body is placed once: a tree has no second way to it
    if (!placed.Insert(c)) continue;
    tick(placed.size());
    const TVector3& r = j->r12;
    const TMatrix3& a = j->A12;
    if (b != base) {
      if (j->direction >= 0) {
        ChildFrame(b->Position, b->Orientation, r, a, c->Position, c->Orientation);
      } else {
        c->Orientation = Mul(b->Orientation, Transposed(a));
        const TVector3 d = Mul(c->Orientation, r);
        c->Position = {b->Position.x - d.x, b->Position.y - d.y, b->Position.z - d.z};
      }
    } else {
      if (j->direction >= 0) {
        c->Position = r;
        c->Orientation = a;
      } else {
        c->Position = Mul(a, r, true);
        Vec3Negate(c->Position);
        c->Orientation = Transposed(a);
      }
      // into the frame of the model that owns the joint
      if (TQWCustomObject* owner = j->GetElOwner())
        ChildFrame(owner->basePosition, owner->baseOrientation, c->Position, c->Orientation, c->Position,
                   c->Orientation);
    }
    if (initial) {
      c->Position0 = c->Position;
      c->Orientation0 = c->Orientation;
    }
    // the children of c before the next joint of b
    enter(c);
  }
}

}  // namespace

double TTreeSearch::Label(const TBody* body) const {
  if (body && body == BaseBody.get()) return 0.0;
  const auto it = Nodes.find(body);
  return it == Nodes.end() ? kUnreachedLabel : it->second.Label;
}

TBody* TTreeSearch::Pred(const TBody* body) const {
  const auto it = Nodes.find(body);
  return it == Nodes.end() ? nullptr : it->second.Pred;
}

TBody* TreeChild(TJoint* j, TBody* parent) {
  if (!j || j->GetCutJoint()) return nullptr;
  TBody* b1 = j->GetBody1();
  TBody* b2 = j->ActualBody2();
  if (!b1 || !b2 || b1 == b2) return nullptr;
  if (j->direction >= 0) return b1 == parent ? b2 : nullptr;
  return b2 == parent ? b1 : nullptr;
}

void ChildFrame(const TVector3& xp, const TMatrix3& rp, const TVector3& r, const TMatrix3& a, TVector3& xc,
                TMatrix3& rc) {
  // both are computed before either is written: the child may be the parent's storage
  const TVector3 x = v3::Add(xp, v3::Mul(rp, r));
  const TMatrix3 m = v3::Mul(rp, a);
  xc = x;
  rc = m;
}

namespace {
// the search over the full or the included body list; its labels go to
// labels when they are asked for
void SearchTree(TQWMBSObject& model, bool full, TTreeSearch* labels) {
  model.EnsureBodyLists();
  std::vector<TBody*>& bodies = full ? model.fFullBodyList : model.fIncludedBodyList;
  if (bodies.empty() || !BaseBody) return;
  TTreeBuilder builder(model, bodies);
  builder.Reset();
  builder.Grow();
  builder.Finish();
  if (labels) *labels = builder.Search();
}
}  // namespace

TTreeSearch BuildKinematicTree(TQWMBSObject& model, bool full) {
  TTreeSearch labels;
  SearchTree(model, full, &labels);
  return labels;
}

void TQWMBSObject::CalcTree(bool full) {
  // the tree built last still holds while nothing it is built from has changed
  if (full && TreeKept()) return;
  // the bodies keep what the search found; its labels are not asked for here
  SearchTree(*this, full, nullptr);
}

void TQWMBSObject::CalcSystemPosition(bool initial) { CalcSystemPosition(initial, nullptr); }

namespace {
void PlaceOnTree(TQWMBSObject& model, bool initial, const std::vector<TBasicElement*>* joints);
}  // namespace

void TQWMBSObject::CalcSystemPosition(bool initial, const std::vector<TBasicElement*>* joints) {
  if (!BaseBody) return;
  // within a stage that tells its progress: the tree the first half (none when
  // the tree built last is kept), the placement the rest
  const auto [from, to] = fRefreshShares;
  const double mid = TreeKept() ? from : (from + to) / 2;
  if (!joints) {
    const TStageShares tree(*this, from, mid);
    CalcTree(true);
  }
  const TStageShares placement(*this, joints ? from : mid, to);
  PlaceOnTree(*this, initial, joints);
}

void TQWMBSObject::CalcInitialAndPresentPosition() {
  if (!BaseBody) return;
  // within a stage that tells its progress: the tree (when it is built) and
  // the first placement half of its share, the second placement the rest
  const auto [from, to] = fRefreshShares;
  const double mid = (from + to) / 2;
  const double built = TreeKept() ? from : (from + mid) / 2;
  {
    const TStageShares tree(*this, from, built);
    CalcTree(true);
  }
  {
    const TStageShares initial(*this, built, mid);
    PlaceOnTree(*this, true, nullptr);
  }
  StageProgress(0.5);
  const TStageShares present(*this, mid, to);
  PlaceOnTree(*this, false, nullptr);
}

namespace {

// the placement of CalcSystemPosition over the tree as it was built last
void PlaceOnTree(TQWMBSObject& model, bool initial, const std::vector<TBasicElement*>* joints) {
  if (joints) {
    for (TBasicElement* e : *joints)
      if (TJoint* j = TreeAsJoint(e)) j->CalcRelativePosition(false, true);
  } else {
    // the joints' positions take the first half of the placement's share
    const size_t count = model.fFullJointList.size();
    const auto tick = model.StageTicker(0.0, 0.5, static_cast<double>(count));
    for (size_t k = 0; k < count; ++k) {
      if (TJoint* j = TreeAsJoint(model.fFullJointList[k])) j->CalcRelativePosition(initial, true);
      tick(k + 1);
    }
  }
  TPlacedBodies placed;
  PlaceChildren(model, TChildJoints(model), BaseBody.get(), initial, placed);
  if (!initial && model.HasAutoDetection())
    for (TBasicElement* e : model.fFullJointList) {
      TJoint* j = TreeAsJoint(e);
      if (j && j->GetAutoDetection()) j->CalcRelativePosition(false, true);
    }
}

}  // namespace

int32_t TQWMBSObject::SuggestGenerationMethod() {
  if (EquationType == etLinear) return 0;
  MaxWeight = 0.0;
  CalcTree(false);
  if (MaxWeight <= 10.0) return 0;
  if (ElementCount(etJoint, true, true) < 16) return 2;
  return CanArticulated() ? 1 : 2;
}

bool TQWMBSObject::CanArticulated() {
  if (HasExtSubsystems() || fElOwner != nullptr) return false;
  const int32_t nf = ElementCount(etSFrc, false, true);
  for (int32_t i = 0; i < nf; ++i) {
    TBasicElement* f = GetElement(i, etSFrc, false);
    if (f && SpecialForceInfoOf(f).Gearing) return false;
  }
  for (TJoint* j : ModelJoints(*this)) {
    if (!j->GetCutJoint() || j->CanRemoveJoint()) continue;
    const bool unassignedExternal = j->GetExternalEl() && !(j->GetBody1() && j->ActualBody2() && j->ActualBody2() != ExternalBody.get());
    if (!unassignedExternal) return false;
  }
  return true;
}

int32_t TQWMBSObject::FictTreeJointCount() {
  int32_t count = 0;
  for (TJoint* j : ModelJoints(*this)) {
    if (j->Kind() == jkFict && !j->GetCutJoint()) ++count;
  }
  return count;
}

}  // namespace qw
