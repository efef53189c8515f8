#pragma once
// Rotation services: the vector and matrix operations that task libraries
// call back through the service table, rotation angles and axes of a matrix,
// elementary rotations applied to a matrix, and Euler parameters (unit
// quaternions e0 + e1 i + e2 j + e3 k).
#include <cstdint>

#include "foundation/vector3.h"

namespace qw {

// ---- service operations (C calling convention, for the service table) ----
// Vectors and matrices by address; every operation copies its inputs first,
// so a result may share storage with an input.
extern "C" {

// R := S V
void MultVecScalar(const TVector3* V, double S, TVector3* R);
// A . B
double ScalarMult(const TVector3* A, const TVector3* B);
// |V|
double Vect_Len(const TVector3* V);
// rotation angle in [0, pi] and unit axis of a (possibly slightly distorted)
// rotation matrix in the convention of Turning: Turning(Angle, Axis) = M
void MkVectAng(double* Angle, TVector3* Axis, const TMatrix3* M);
// the three angles of M for the axis sequence i, j, k (k = i: Euler, else
// Cardan with k = 6 - i - j); other axes leave the angles unchanged
void GetRotAngles(const TMatrix3* M, int32_t i, int32_t j, int32_t k, double* A1, double* A2,
                  double* A3);
// transposes M in place
void Transpose(TMatrix3* M);
// M := n n^T (1 - cos) + cos I - sin [n]x, n = Axis/|Axis|: the transpose of
// the right-hand rotation; the identity when |Axis| <= 1e-12
void Turning(double Angle, const TVector3* Axis, TMatrix3* M);
// R := M^T V when Transposed, else M V
void Mult_m_v_3x1(bool Transposed, const TMatrix3* M, const TVector3* V, TVector3* R);
// R := A x B
void Mult_vect(const TVector3* A, const TVector3* B, TVector3* R);
// R := A B, A B^T, A^T B, A^T B^T
void Mult_m_m(const TMatrix3* A, const TMatrix3* B, TMatrix3* R);
void Mult_m_mT(const TMatrix3* A, const TMatrix3* B, TMatrix3* R);
void Mult_mT_m(const TMatrix3* A, const TMatrix3* B, TMatrix3* R);
void Mult_mT_mT(const TMatrix3* A, const TMatrix3* B, TMatrix3* R);

}  // extern "C"

// ---- rotation routines of the program ----

// component Axis (1..3) of A x B; 0 for another axis
double VectProductComponent(const TVector3& A, const TVector3& B, int32_t Axis);
// angles of the sequence 1-2-3, or of 1-2-1 when |m13| >= 0.866; true when
// the 1-2-1 angles were taken
bool Mat3ToCardanAngles(const TMatrix3& M, double& A1, double& A2, double& A3);
// M such that M^T A points along B (a rotation about A x B; by pi about a
// perpendicular of A for opposite vectors); the identity for parallel or zero vectors
void Mat3RotationBetween(const TVector3& A, const TVector3& B, TMatrix3& M);
// M := M E when PostMultiply, else E M, E the elementary rotation about Axis
// (1..3); another axis leaves M unchanged
void ElementaryRotation(int32_t Axis, TMatrix3& M, bool PostMultiply, double Angle);
// rotation matrix of the Euler parameters, and its transpose
void QuaternionToMat3(TMatrix3& M, double e0, double e1, double e2, double e3);
void QuaternionToMat3T(TMatrix3& M, double e0, double e1, double e2, double e3);
// Euler parameters of a rotation matrix (e0 >= 0)
void Mat3ToQuaternion(const TMatrix3& M, double& e0, double& e1, double& e2, double& e3);

}  // namespace qw
