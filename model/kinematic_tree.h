#pragma once
// The kinematic tree of a model: the search that picks the tree joints, and
// the step from a body to its child across a tree joint that the placement
// of the bodies and the assembly share.
#include <unordered_map>

#include "foundation/vector3.h"

namespace qw {

class TBody;
class TJoint;
class TQWMBSObject;

// the label of a body that the tree search has not reached
inline constexpr double kUnreachedLabel = 10000000.0;

// what one tree search found for a body; it lives only in the search
struct TTreeNode {
  double Label = kUnreachedLabel;  // distance from the base body
  TBody* Pred = nullptr;      // the body the label was last lowered from, or the puller
};

// the outcome of one tree search over a body list
struct TTreeSearch {
  std::unordered_map<const TBody*, TTreeNode> Nodes;

  // the body's label (the base body 0, a body the search did not see kUnreachedLabel)
  double Label(const TBody* body) const;
  TBody* Pred(const TBody* body) const;
};

// builds the tree over the full or the included body list: joint weights,
// tree and cut joints with their directions, each body's tree joint; the
// bodies keep only their tree joint and joint list, the labels come back
TTreeSearch BuildKinematicTree(TQWMBSObject& model, bool full);

// the child of parent across the tree joint j, or null when j is cut, links
// fewer than two bodies or is not walked from parent
TBody* TreeChild(TJoint* j, TBody* parent);

// the child's frame from its parent's frame (xp, rp) and the child's
// placement (r, a) relative to the parent: xc = xp + rp r, rc = rp a
void ChildFrame(const TVector3& xp, const TMatrix3& rp, const TVector3& r, const TMatrix3& a, TVector3& xc,
                TMatrix3& rc);

}  // namespace qw
