#pragma once
// Plane geometry in Extended precision: implicit lines, polygon area and
// orientation, point-in-polygon on coordinate arrays of any numeric kind,
// outer boundaries and holes of contour sets, section properties by edges.
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/profile_matrix.h"

namespace qw {

// the line a*y - b*x = c; (a, b) is its direction; a = b = 0 is invalid
struct TLineEquation2D {
  long double a = 0, b = 0, c = 0;
};

// Element kinds of coordinate arrays (the magnitude is the element size):
// -8 Int64, -4 32-bit signed, -2 16-bit unsigned, -1 8-bit unsigned,
// 1 8-bit signed, 2 16-bit signed, 4 Single, 6 the 6-byte real, 8 Double,
// 10 Extended (10-byte x87 format). Element i lies at Base + i*Stride; a
// Stride of 0 means the element size. Another kind reads as +infinity.
long double ReadNumberAt(int32_t Kind, const void* Base, int32_t Index, int32_t Stride);

// L := (Dx, Dy, Dx*Y - Dy*X); False (L unusable) when Dx = Dy = 0
bool LineFromPointDir(TLineEquation2D& L, long double Dx, long double Dy, long double X,
                      long double Y);
// the line through (X, Y) perpendicular to L0; False for a zero direction
bool LinePerpendicular(TLineEquation2D& L, const TLineEquation2D& L0, long double X, long double Y);
// the line through (X, Y) along the sum of the unit directions of L1 and L2;
// False when that sum is zero
bool LineBisector(TLineEquation2D& L, const TLineEquation2D& L1, const TLineEquation2D& L2,
                  long double X, long double Y);
// False for parallel or invalid lines, or a point 1e6 or more from the origin
bool LineIntersection(long double& X, long double& Y, const TLineEquation2D& L1,
                      const TLineEquation2D& L2);
// |a*Y - b*X - c| / sqrt(a^2 + b^2) (no division for a = b = 0)
long double PointLineDistance(const TLineEquation2D& L, long double X, long double Y);

// divides A and B by sqrt(A^2 + B^2) unless that is 0; returns the length
long double Normalise2(long double& A, long double& B);
double Normalise2(double& A, double& B);

// 1/2 * sum of (x(i-1)*y(i) - x(i)*y(i-1)), the predecessor of 1 being N:
// positive for counter-clockwise order in a y-up frame
long double PolygonSignedArea(int32_t N, VectRPtr X, VectRPtr Y);
int32_t PolygonOrientation(int32_t N, VectRPtr X, VectRPtr Y);  // +1 or -1

// +1 inside, -1 outside, 0 on the boundary. N vertices of kind Kind at XBase
// (vertex i at index i-1, or Index(i)-1 with an index vector) and YBase; a
// null YBase means interleaved pairs (y after each x; a Stride of 0 then
// means the pair size). -1 when XBase is null.
int32_t PointInPolygon(int32_t Kind, int32_t N, const void* XBase, int32_t Stride, VectIPtr Index,
                       const void* YBase, long double X, long double Y);
// True when none of the N points lies outside the polygon of M vertices
bool AllPointsInside(int32_t N, VectRPtr X, VectRPtr Y, int32_t M, VectRPtr PX, VectRPtr PY);

// one flag per contour: 0 when its orientation agrees with its nesting (outer
// boundaries counter-clockwise, holes clockwise), 1 when it must be reversed
std::vector<int32_t> ContourHoleFlags(std::span<const int32_t> Counts, std::span<const VectRPtr> Xs,
                                      std::span<const VectRPtr> Ys);

// adds the edge (X1, Y1) -> (X2, Y2) to the area A, the first moments
// Sy = int y dA and Sx = int x dA, the product Sxy = int x*y dA and the second
// moments Sxx = int x^2 dA and Syy = int y^2 dA (about the origin; a closed
// counter-clockwise polygon gives the region's values, clockwise their negatives)
void AccumulateSectionEdge(long double& A, long double& Sy, long double& Sx, long double& Sxy,
                           long double& Sxx, long double& Syy, long double X1, long double Y1,
                           long double X2, long double Y2);

}  // namespace qw
