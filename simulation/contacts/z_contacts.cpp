#include "simulation/contacts/z_contacts.h"

#include <cmath>

#include "model/contacts/contact.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"
#include "foundation/text_utils.h"

namespace qw {

using contact::Dot;
using contact::Len;
using contact::PointVelocity;

namespace {
double Eval(TIdentifierList* idents, const std::string& text) {
  std::string error;
  return EvalExpression(idents, text, error);
}
}  // namespace

// ---------------------------------------------------------------- surface

TSimZContact::TSimZContact(TBasicElement* AParent) : TSimBasicContact(AParent) {
  auto* data = dynamic_cast<TZContact*>(Owner);
  if (!data || data->Surface.FFunctionDescription != kZFunctionExpression) return;
  // the run's own evaluator of z(p1, p2): the model's data stays as it is
  const std::string text = Trim(data->Surface.fContactFunction).empty() ? "0" : data->Surface.fContactFunction;
  TGlobalParserScope scope;
  TParser& parser = scope.Parser();
  parser.AddVariable("p1", &fP1);
  parser.AddVariable("p2", &fP2);
  if (TQWCustomObject* model = data->GetElOwner()) BindParserToIdentifiers(parser, model->IdentifierList.get(), model);
  auto list = std::make_unique<TEvaluatorList>();
  try {
    list->AddFormula(text);
  } catch (const std::exception&) {
    return;
  }
  fEvaluator = std::move(list);
}

TSimZContact::~TSimZContact() = default;

double TSimZContact::Height(double x, double y) {
  fP1 = x;
  fP2 = y;
  return fEvaluator->Calc(0);
}

void TSimZContact::GetZFunction(double x, double y, double& z, double& zx, double& zy) {
  z = zx = zy = 0.0;
  if (!fEvaluator) return;
  // slopes by central differences
  constexpr double h = 1e-6;
  zx = (Height(x + h, y) - Height(x - h, y)) / (2 * h);
  zy = (Height(x, y + h) - Height(x, y - h)) / (2 * h);
  z = Height(x, y);
}

// ---------------------------------------------------------------- sphere on a surface

TSimZSphereContact::TSimZSphereContact(TBasicElement* AParent) : TSimZContact(AParent) {
  ParentContact = dynamic_cast<TContZSphere*>(Owner);
}

void TSimZSphereContact::RefreshExpressions(bool ForcesOnly) {
  TSimZContact::RefreshExpressions(ForcesOnly);
  if (!ParentContact) return;
  radius = Eval(IdentList(), ParentContact->fRadius);
  for (int32_t i = 1; i <= 3; ++i) roc(i) = Eval(IdentList(), ParentContact->fCenterPoint[static_cast<size_t>(i - 1)]);
}

void TSimZSphereContact::Compute() {
  Moments = {};
  if (!BeginCompute()) return;
  // the sphere centre in body 2's frame
  const TVector3 lever1 = v3::MulT(*A10, roc);
  const TVector3 c = v3::Add(Origin1(), lever1);
  const TVector3 q = v3::Mul(*A20, v3::Sub(c, Origin2()));
  // project the centre onto the surface along the surface normal
  TVector3 s{q.x, q.y, 0.0};
  for (int32_t round = 0; round < 21; ++round) {
    double z, zx, zy;
    GetZFunction(s.x, s.y, z, zx, zy);
    s.z = z;
    TVector3 m{-zx, -zy, 1.0};
    m = v3::Scaled(m, 1.0 / Len(m));
    const TVector3 e = v3::Sub(s, q);
    const double me = Dot(m, e);
    const double dx = m.x * me - e.x, dy = m.y * me - e.y;
    s.x += dx;
    s.y += dy;
    if (std::fabs(dx) + std::fabs(dy) < 1e-7 * radius) break;
  }
  {
    double z, zx, zy;
    GetZFunction(s.x, s.y, z, zx, zy);
    s.z = z;
  }
  success = true;
  xold = s.x;
  yold = s.y;
  // the normal points to the upper side of the surface
  TVector3 n = v3::Sub(q, s);
  double len = Len(n);
  if (len < 1e-300) {
    double z, zx, zy;
    GetZFunction(s.x, s.y, z, zx, zy);
    n = {-zx, -zy, 1.0};
    len = Len(n);
  }
  n = v3::Scaled(n, 1.0 / len);
  const bool below = n.z < 0;
  if (below) n = v3::Scaled(n, -1.0);
  n0 = v3::MulT(*A20, n);
  const double d = Dot(v3::Sub(q, s), n);
  if (d > radius) return;
  Delta = radius - d;
  double N = Delta * ncStiffness;
  if (VelocityNeeded()) {
    // the material point of body 1 at the contact, minus body 2 at the surface point
    const TVector3 v1 = v3::Add(PointVelocity(SimBody1, lever1),
                                v3::Cross(SimBody1->Omi0Body(), v3::Scaled(n0, -radius)));
    v21 = ibody2 > 0 ? v3::Sub(v1, PointVelocity(SimBody2, v3::MulT(*A20, s))) : v1;
    N -= Dot(v21, n0) * ncDamping;
  }
  if (N < 0) {
    Delta = 0;
    return;
  }
  r1cont = v3::Sub(lever1, v3::Scaled(n0, radius));
  r2cont = v3::Sub(v3::Add(r1cont, Origin1()), Origin2());
  AddForces(N);
  ForceComputed = true;
}

}  // namespace qw
