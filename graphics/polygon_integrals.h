#pragma once
// Exact mass integrals of one polygon face of a mesh: the measure (volume,
// area or length), the first moments and the inertia tensor about the origin
// of a solid bounded by the mesh, of the mesh as a shell, or of its edges as
// wires.
#include <cstdint>
#include <span>

#include "foundation/vector3.h"

namespace qw {

// Measure dimension of a mesh: 3 - ordinal of the element's solid type.
inline constexpr int32_t kMeasureWire = 1;
inline constexpr int32_t kMeasureShell = 2;
inline constexpr int32_t kMeasureSolid = 3;

// Adds the integrals of one face (or one contour of a face) to T0, T1 and T2
// and returns the face's own contribution to T0.
//   Count    signed vertex count: its sign is the orientation sign of the
//            contour (negative for a contour that is subtracted, a hole),
//            |Count| the number of vertices;
//   Vertices vertex storage; vertex number k (1-based) is Vertices[k - 1];
//   Indices  1-based vertex numbers of the face in face order, or empty for
//            the consecutive vertices 1..|Count|;
//   Normal   the face normal (right-hand rule over the vertex order);
//   M        kMeasureSolid, kMeasureShell or kMeasureWire;
//   T0       measure; T1 (may be null) first moments, T1(i) = integral of x_i;
//   T2       (may be null) inertia about the origin: diagonal integral of
//            y^2 + z^2 etc., off-diagonal minus integral of xy etc.
// For a closed mesh with outward normals M = 3 yields the enclosed solid's
// integrals; an inward mesh yields them negated. A wire counts every edge of
// the face, the closing edge included, with a positive length whatever the
// contour's orientation.
// Nothing is added (and 0 returned) for |Count| < 2, missing vertices, a
// vertex number outside Vertices, or another M.
long double AddFaceIntegrals(int32_t Count, std::span<const TVector3> Vertices,
                             std::span<const int32_t> Indices, const TVector3& Normal, int32_t M,
                             long double& T0, TVector3* T1, TMatrix3* T2);

}  // namespace qw
