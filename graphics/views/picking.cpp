// Picking: the scene is drawn once more in GL feedback mode into a pick
// window of a few pixels around the pointer; the pass-through values that
// the drawing emits before each object are integer ids of a table that
// lives for one pass (a vertex marker is its index + 0.5).
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "graphics/graphic_object.h"
#include "graphics/views/animation_window.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"

namespace qw {

using namespace v3;

namespace {

// ids are exact in a float up to 2^24
constexpr int32_t kMaxPickId = 1 << 24;

TMatrix3 PickTurningMatrix(double angle, const TVector3& axis) {
  TMatrix3 m;
  Turning(angle, &axis, &m);
  return m;
}

// Copies n vertices starting at pos, 12 floats each, so two need 24 values. When the buffer ends
// too early, or n is negative, it returns false and leaves out unchanged.
bool ReadVertices(const std::vector<float>& b, size_t pos, int32_t n, std::vector<TFeedbackVertex>& out) {
  if (n < 0 || pos + static_cast<size_t>(n) * kFeedbackVertexSize > b.size()) return false;
  out.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const float* p = &b[pos + static_cast<size_t>(i) * kFeedbackVertexSize];
    TFeedbackVertex& v = out[static_cast<size_t>(i)];
    v.x = p[0];
    v.y = p[1];
    v.z = p[2];
    v.w = p[3];
    std::copy(p + 4, p + 12, v.rest);
  }
  return true;
}

// Holds the camera fields Narrow overwrites. One that Narrow newly changes must be added here, in
// Save and in Restore.
struct TSavedView {
  TVector3 TargetPnt;
  TMatrix3 Orientation;
  double ViewField, Distance, ClipLeft, ClipTop;
  int32_t Width, Height, Left, Bottom;
};

TSavedView Save(const TObjectView& v) {
  // Filled by position: the order must match the member order of TSavedView.
  return {v.TargetPnt, v.Orientation(), v.FViewField, v.FDistance, v.clipLeft, v.clipTop,
          v.vpWidth,   v.vpHeight,      v.vpLeft,      v.vpBottom};
}

// SetOrientation is used, not a plain assignment, so that As0 returns as well.
void Restore(TObjectView& v, const TSavedView& s) {
  v.FDistance = s.Distance;
  v.SetOrientation(s.Orientation);
  v.TargetPnt = s.TargetPnt;
  v.vpWidth = s.Width;
  v.vpHeight = s.Height;
  v.vpLeft = s.Left;
  v.vpBottom = s.Bottom;
  v.clipLeft = s.ClipLeft;
  v.clipTop = s.ClipTop;
  // Comes last because a changed field runs InitScene, which reads the viewport and clip values
  // set above.
  v.SetViewField(s.ViewField);
}

// the view narrowed to a window of `size` pixels at (x, y); the eye point of the distances
void Narrow(TObjectView& v, int32_t x, int32_t y, int32_t size, bool turnTarget, TVector3& e) {
  // In parallel projection nothing turns: the target slides under the pointer and the extents
  // shrink. Distances are then measured from a point 1000 out along the camera's z axis.
  if (v.ProjectionType() == ptOrtho) {
    TVector3 q, d;
    v.GetEyeBeam(v.vpLeft + x, y, q, d);
    v.TargetPnt = {q.x, q.y, 0.0};
    v.clipLeft = size * v.clipLeft / v.vpHeight;
    v.clipTop = size * v.clipTop / v.vpHeight;
    e = MulT(v.As0, TVector3{q.x, q.y, 1000.0});
  } else {
    // The ray through the pixel, with y flipped to count upwards. It uses muv and the full height,
    // so it must precede SetViewField and SetViewPort.
    const TVector3 dv = Scaled(TVector3{(x - v.vpWidth / 2.0) * v.muv, (v.vpHeight - y - v.vpHeight / 2.0) * v.muv, -1.0},
                               v.FDistance + v.TargetPnt.z);
    TVector3 u = dv;
    Vec3Normalize(u);
    // The cross product gives the axis that turns the view direction onto the ray, and its length
    // is the sine of the angle. The min below keeps rounding from pushing asin beyond 1.
    TVector3 w = Cross(TVector3{0.0, 0.0, -1.0}, u);
    const double a = Vec3Length(w);
    if (a != 0) w = Scaled(w, 1.0 / a);
    const TMatrix3 r = PickTurningMatrix(std::asin(std::min(1.0, a)), w);
    v.SetOrientation(Mul(v.Orientation(), Transposed(r)));
    if (turnTarget) {
      // the target moves onto the ray and turns with the camera
      TVector3 uu = Scaled(u, v.FDistance);
      // The eye sits at the target plus (0,0,FDistance) in camera axes. Moving the target along
      // the ray by FDistance and adding this z makes the camera turn about its eye, so what it
      // sees stays in the same perspective.
      uu.z += v.FDistance;
      v.TargetPnt = Mul(r, Add(v.TargetPnt, uu));
    } else {
      TVector3 t = Add(v.TargetPnt, dv);
      t.z = 0.0;
      t = MulT(r, t);
      v.TargetPnt.x = t.x;
      v.TargetPnt.y = t.y;
    }
    // A field of 30 degrees over 600 pixels becomes 0.5 degrees for a window of 10.
    v.SetViewField(size * v.FViewField / v.vpHeight);
  }
  // Puts the pointer at the centre of a square viewport, and runs InitScene, which loads the
  // narrowed projection and the muv that UnprojectPoint needs.
  v.SetViewPort(0, 0, size, size);
}

// a feedback pass writes no pixel: the frame buffer keeps the frame shown
struct TFrameKeeper {
  // The flag is read before the pass and written back by the destructor, so early returns and
  // exceptions restore it too.
  explicit TFrameKeeper(TAWPaintBox* box) : Box(box), Kept(box && box->FrameKept()) {}
  ~TFrameKeeper() {
    if (Box) Box->KeepFrame(Kept);
  }
  TFrameKeeper(const TFrameKeeper&) = delete;
  TFrameKeeper& operator=(const TFrameKeeper&) = delete;
  TAWPaintBox* Box;
  bool Kept;
};

}  // namespace

// Gives the id sent before an object's primitives: its table position plus 1, with 0 for none. An
// object drawn in several pieces finds its old entry and keeps one id.
float TAnimationWindow::PickToken(TBasicElement* object) {
  if (!object && fDrawingVector) return PickTokenOfVector(fDrawingVector);
  if (!object) return 0.0f;
  // The fraction is what tells a vertex mark from an id: index 7 is sent as 7.5, and ParseFeedback
  // gets 7 back.
  if (object == &SinglePoint()) return static_cast<float>(SinglePoint().Index) + 0.5f;
  // Entries of vectors also name their owner as Element; the second test keeps the owner's own id
  // apart from those.
  for (size_t i = 0; i < fPickTable.size(); ++i)
    if (fPickTable[i].Element == object && !fPickTable[i].Vector) return static_cast<float>(i + 1);
  if (static_cast<int32_t>(fPickTable.size()) >= kMaxPickId) return 0.0f;
  fPickTable.push_back({object, nullptr});
  return static_cast<float>(fPickTable.size());
}

// The entry keeps the owner next to the vector, so a pick reports both.
float TAnimationWindow::PickTokenOfVector(TAVector* vector) {
  if (!vector) return 0.0f;
  for (size_t i = 0; i < fPickTable.size(); ++i)
    if (fPickTable[i].Vector == vector) return static_cast<float>(i + 1);
  if (static_cast<int32_t>(fPickTable.size()) >= kMaxPickId) return 0.0f;
  fPickTable.push_back({vector->Owner, vector});
  return static_cast<float>(fPickTable.size());
}

// Draws the scene in feedback mode and returns the values written. fPickTable belongs to the last
// attempt and must live until the ids are resolved. bufferSize keeps its growth, so later passes
// start with the size that worked.
std::vector<float> TAnimationWindow::FeedbackPass(int32_t& bufferSize, bool limited) {
  std::vector<float> buffer;
  for (int32_t attempt = 0; attempt < 10; ++attempt) {
    // Gives up past a million values. From 10000 the sizes double up to 640000, seven passes; the
    // next size, 1280000, resets to 10000 and returns nothing.
    if (limited && bufferSize > 1000000) {
      bufferSize = 10000;
      return {};
    }
    // Sized before its address goes to GL, and not touched again until GL has left feedback mode,
    // since a reallocation would move it.
    buffer.assign(static_cast<size_t>(bufferSize), 0.0f);
    glFeedbackBuffer(bufferSize, GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    GLView->FeedBackMode = true;
    // Ids are handed out anew in each attempt.
    fPickTable.clear();
    try {
      SingleAWindDraw();
    } catch (...) {
      // GL and the flag return to normal drawing before the exception goes on; the callers then
      // restore the camera.
      glRenderMode(GL_RENDER);
      GLView->FeedBackMode = false;
      throw;
    }
    const GLint count = glRenderMode(GL_RENDER);
    GLView->FeedBackMode = false;
    // a pass that drew nothing is done as well; only an overflow tries again
    if (count >= 0) {
      buffer.resize(static_cast<size_t>(count));
      return buffer;
    }
    // A negative count means the buffer overflowed.
    bufferSize *= 2;
  }
  return {};
}

// Walks the buffer token by token, remembers the id last passed through, and keeps the hit nearest
// to e. The view must still be narrowed, as the hit tests unproject with it. A cut-off buffer ends
// the walk with what was found so far.
TFeedbackParse ParseFeedback(const TObjectView& view, const std::vector<float>& b, const TVector3& e,
                             const std::function<bool(int32_t id)>& isNearAllClass) {
  TFeedbackParse out;
  // The pointer lies at the centre of the pick window.
  const double c = PickWindowSize / 2;
  int32_t current = 0, pendingVertex = -1;
  double best = std::numeric_limits<double>::infinity();
  std::vector<TFeedbackVertex> v;
  TVector3 hit;
  size_t pos = 0;
  // Makes the current object the result if it is at least as near as the best so far. At equal
  // distance the one drawn later wins. With needObject set, primitives without an id are ignored.
  auto take = [&](double d, bool needObject) {
    if (needObject && current == 0) return false;
    if (d > best) return false;
    best = d;
    out.Found = true;
    out.ResultId = current;
    if (current == kSinglePointId) out.VertexIndex = pendingVertex;
    out.NearestP = hit;
    return true;
  };
  while (pos < b.size()) {
    const float tok = b[pos];
    if (!(std::fabs(tok - std::nearbyint(tok)) == 0.0f)) {
      out.Error = "Non-integer feedback token!";
      break;
    }
    const auto t = static_cast<int32_t>(tok);
    // GL's feedback tokens: 1792 pass-through, 1793 point, 1794 and 1799 line, 1795 polygon, 1797
    // drawn pixels. A wrong step length shows up here or in the test above.
    if (t < 1792 || t > 1799 || t == 1798) {
      out.Error = "Unknown TOKEN " + std::to_string(t);
      break;
    }
    if (t == 1792) {
      if (pos + 1 >= b.size()) break;
      const float val = b[pos + 1];
      if (!std::isnan(val)) {
        // Ids arrive as whole numbers and vertex marks end in .5, so a tolerance of 0.1 separates
        // them. A NaN leaves the current object as it is.
        if (std::fabs(val) < 2147483647.0f && std::fabs(val - std::nearbyint(val)) > 0.1f) {
          current = kSinglePointId;
          pendingVertex = static_cast<int32_t>(std::nearbyint(val - 0.5f));
        } else {
          current = static_cast<int32_t>(std::nearbyint(val));
        }
      }
      pos += 2;
    } else if (t == 1793 || t == 1797) {
      if (!ReadVertices(b, pos + 1, 1, v)) break;
      // Ordinary points get a tiny distance and win over lines and faces; vertex marks compete
      // with their real depth.
      const bool overAll = t == 1793 && current != kSinglePointId;
      // a vertex mark lies on its own lines and faces: at about their depth it wins
      const double shorten = current == kSinglePointId ? 0.99 : 1.0;
      if (view.PointNearPoint(c, c, v.data(), hit, e, overAll)) take(shorten * Vec3Length(Sub(hit, e)), t == 1793);
      // One token and 12 values.
      pos += 13;
    } else if (t == 1794 || t == 1799) {
      if (!ReadVertices(b, pos + 1, 2, v)) break;
      if (view.PointNearLine(c, c, v.data(), hit)) {
        // The first line near the pointer whose object passes the filter is noted, whatever its
        // distance; GetNearestObject lets it replace the nearest hit.
        if (isNearAllClass && !out.ClassCandidate && current > 0 && isNearAllClass(current)) {
          out.ClassCandidate = true;
          out.ClassCandidateId = current;
        }
        take(Vec3Length(Sub(hit, e)), false);
      }
      pos += 25;
    } else if (t == 1795) {
      if (pos + 1 >= b.size()) break;
      const auto n = static_cast<int32_t>(b[pos + 1]);
      if (!ReadVertices(b, pos + 2, n, v)) break;
      // PointInPolygon has to run first, since it fills hit. The face is stored when it takes the
      // lead, for the normal later on.
      if (view.PointInPolygon(c, c, n, v.data(), hit) && take(Vec3Length(Sub(hit, e)), false)) out.NearestFace = v;
      // Token, corner count and 12 values per corner: 38 for a triangle.
      pos += 12 * static_cast<size_t>(n) + 2;
    } else {
      pos += 13;
    }
  }
  return out;
}

// Narrows the camera to the pointer, runs a feedback pass, and resolves the best hit through
// fPickTable. If the hit is a body, nearestP and aNormal come back in the body's own frame.
// Without a hit nearestP keeps the caller's value and aNormal is zero.
TBasicElement* TAnimationWindow::GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal,
                                                  TGrid* grid, bool needNormal) {
  const TFrameKeeper keep(PaintBox);
  PickedVector = nullptr;
  if (!CanDraw || !fMousePickMode) return nullptr;
  aNormal = {0.0, 0.0, 0.0};
  TObjectView& view = *GLView;
  // A set FeedBackMode means a pass is already running, and a second one would replace its buffer
  // and table.
  if (view.FeedBackMode || !FAutoMouseDetection || !MakeViewCurrent()) return nullptr;
  glFlush();
  // Done while the camera still shows the whole window.
  if (grid) CalcGridPoint(x, y, grid);
  TVector3 e, dir;
  view.GetEyeBeam(x, y, e, dir);
  // Every way out after Narrow must go through Restore, the exception path included.
  const TSavedView saved = Save(view);
  Narrow(view, x, y, PickWindowSize, true, e);
  std::vector<float> buffer;
  try {
    buffer = FeedbackPass(FeedbackBufferSize, true);
  } catch (...) {
    Restore(view, saved);
    throw;
  }
  auto objectOf = [&](int32_t id) -> TBasicElement* {
    return id > 0 && id <= static_cast<int32_t>(fPickTable.size()) ? fPickTable[static_cast<size_t>(id - 1)].Element
                                                                    : nullptr;
  };
  std::function<bool(int32_t)> isClass;
  // When no filter is set, isClass stays empty and ParseFeedback skips the class test.
  if (NearAllClass) isClass = [&](int32_t id) { return objectOf(id) && NearAllClass(objectOf(id)); };
  const TFeedbackParse parse = ParseFeedback(view, buffer, e, isClass);
  // hover picking runs on every mouse move: a bad buffer is said once
  if (!parse.Error.empty() && !fTokenErrorShown) {
    fTokenErrorShown = true;
    AppMessageDlg(parse.Error, mtError, mbOK);
  }
  TBasicElement* result = nullptr;
  if (parse.Found) {
    nearestP = parse.NearestP;
    if (parse.ResultId == kSinglePointId) {
      result = &SinglePoint();
      SinglePoint().Index = parse.VertexIndex;
    } else if (parse.ResultId > 0 && parse.ResultId <= static_cast<int32_t>(fPickTable.size())) {
      result = fPickTable[static_cast<size_t>(parse.ResultId - 1)].Element;
      PickedVector = fPickTable[static_cast<size_t>(parse.ResultId - 1)].Vector;
    }
    // the pick window clips a hit triangle into a polygon of more corners:
    // the normal is taken from the three corners that span the most area
    if (needNormal && parse.NearestFace.size() >= 3) {
      const auto& f = parse.NearestFace;
      // The first corner is fixed and all pairs of the others are tried. For (0,0), (1,0), (2,0),
      // (2,3) the first two pairs give 0 and 3, the last gives 6 and wins. As j stays below k, the
      // winding and so the normal's side are kept.
      std::array<TFeedbackVertex, 3> best{f[0], f[1], f[2]};
      double bestArea = -1;
      for (size_t j = 1; j + 1 < f.size(); ++j)
        for (size_t k = j + 1; k < f.size(); ++k) {
          const double area = std::fabs((static_cast<double>(f[j].x) - f[0].x) * (f[k].y - f[0].y) -
                                        (static_cast<double>(f[k].x) - f[0].x) * (f[j].y - f[0].y));
          if (area > bestArea) {
            bestArea = area;
            best = {f[0], f[j], f[k]};
          }
        }
      aNormal = view.ComputeNormal(best.data());
    }
  }
  // Model to body frame: the position is subtracted before the turn; a direction is just turned. A
  // null result fails the cast and passes by.
  if (auto* body = dynamic_cast<TBody*>(result)) {
    nearestP = MulT(body->Orientation, Sub(nearestP, body->Position));
    if (needNormal) aNormal = MulT(body->Orientation, aNormal);
  }
  // Not earlier: ParseFeedback and ComputeNormal work with the narrowed camera.
  Restore(view, saved);
  view.FeedBackMode = false;
  // Replaces the object alone; nearestP, aNormal and PickedVector still describe the nearest hit.
  // It needs the table, which is cleared after it.
  if (parse.ClassCandidate) result = objectOf(parse.ClassCandidateId);
  fPickTable.clear();
  return result;
}

// Collects the objects under the pointer, at any depth, in drawing order and without repeats. It
// shares the pass and the hit tests with GetNearestObject, but compares no distances.
std::vector<TBasicElement*> TAnimationWindow::GetObjectList(int32_t x, int32_t y) {
  const TFrameKeeper keep(PaintBox);
  std::vector<TBasicElement*> list;
  TObjectView& view = *GLView;
  if (view.FeedBackMode || !FAutoMouseDetection || !MakeViewCurrent()) return list;
  // A point that survives clipping to these 10 pixels is at most about 7.1 from the centre, so it
  // always meets the 21 pixel limit of PointNearPoint.
  constexpr int32_t kListWindow = 10;
  TVector3 e;
  const TSavedView saved = Save(view);
  Narrow(view, x, y, kListWindow, false, e);
  std::vector<float> b;
  try {
    // Without the limit the buffer may double through all ten attempts, and the size reached is
    // kept for the next call.
    b = FeedbackPass(ObjectListBufferSize, false);
  } catch (...) {
    Restore(view, saved);
    throw;
  }
  const double c = kListWindow / 2;
  TBasicElement* current = nullptr;
  std::vector<TFeedbackVertex> v;
  TVector3 hit;
  // Primitives drawn under no known id share one null entry.
  auto append = [&] {
    if (std::find(list.begin(), list.end(), current) == list.end()) list.push_back(current);
  };
  size_t pos = 0;
  std::string error;
  while (b.size() >= 2 && pos < b.size()) {
    const float tok = b[pos];
    if (std::fabs(tok - std::nearbyint(tok)) != 0.0f) {
      error = "Non-integer feedback token!";
      break;
    }
    const auto t = static_cast<int32_t>(tok);
    if (t == 1792 && pos + 1 < b.size()) {
      const auto id = static_cast<int32_t>(std::nearbyint(b[pos + 1]));
      current = id > 0 && id <= static_cast<int32_t>(fPickTable.size()) ? fPickTable[static_cast<size_t>(id - 1)].Element
                                                                          : nullptr;
      pos += 2;
    } else if (t == 1793 && ReadVertices(b, pos + 1, 1, v)) {
      if (view.PointNearPoint(c, c, v.data(), hit, {0, 0, 0}, false)) append();
      pos += 13;
    } else if ((t == 1794 || t == 1799) && ReadVertices(b, pos + 1, 2, v)) {
      if (view.PointNearLine(c, c, v.data(), hit)) append();
      pos += 25;
    } else if (t == 1795 && pos + 1 < b.size()) {
      const auto n = static_cast<int32_t>(b[pos + 1]);
      // A face cut off by the buffer's end stops the walk quietly; the objects found before it are
      // still returned.
      if (!ReadVertices(b, pos + 2, n, v)) break;
      if (view.PointInPolygon(c, c, n, v.data(), hit)) append();
      pos += 12 * static_cast<size_t>(n) + 2;
    } else if (t == 1797) {
      // Pixel rectangles are stepped over here, while ParseFeedback tests them like points.
      pos += 13;
    } else if (t >= 1792 && t <= 1799 && t != 1796 && t != 1798) {
      break;  // a primitive cut off at the end of the buffer
    } else {
      error = "Unknown TOKEN " + std::to_string(t);
      break;
    }
  }
  // Shares its flag with GetNearestObject, so the user sees one message for both.
  if (!error.empty() && !fTokenErrorShown) {
    fTokenErrorShown = true;
    AppMessageDlg(error, mtError, mbOK);
  }
  // Camera first, then the table; the list holds element pointers, so it doesn't depend on the ids
  // any more.
  Restore(view, saved);
  view.FeedBackMode = false;
  fPickTable.clear();
  return list;
}

}  // namespace qw
