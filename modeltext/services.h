#pragma once
// Services of the model text and expression library: what it asks of the
// model core, the run and the equation generator. Each is installed by the
// library named on its line; installing again replaces it. The rule for an
// empty service is the one of platform/service_call.h: the call takes the
// answer named on its line.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/service_call.h"

namespace qw {

class TBasicElement;
class TQWCustomObject;
struct TUserVariableFacts;
enum TArgumentType : int32_t;
enum TExpressionType : int32_t;

namespace modeltext {

struct TServices {
  // ---- the model core (InitModelCore) ----
  // the point (atPoint, also for oriented points), joint (atJoint) or body (atBody) named
  // Name in Model, letter case ignored; empty: none, every pointer argument stays empty
  std::function<TBasicElement*(TArgumentType Kind, const std::string& Name, TQWCustomObject* Model)>
      ModelElement;
  // the 0-based index of that element among the points, oriented points, joints or bodies
  // of Model, -1 when there is none; empty: -1
  std::function<int32_t(TArgumentType Kind, const std::string& Name, TQWCustomObject* Model)>
      ModelElementIndex;
  // the value of a body's inertia parameter Index (0..9: mass, ix, iy, iz, ixy, ixz, iyz,
  // cx, cy, cz), false when Body is no body of a model; empty: false
  std::function<bool(TBasicElement* Body, int32_t Index, double& Value)> BodyInertia;
  // the user variable of that full name in Model, false when there is none; empty: false
  std::function<bool(TQWCustomObject* Model, const std::string& Name, TUserVariableFacts& Facts)>
      UserVariable;
  // the expression check of a numeric input (ShowMessages shows why it fails); empty: the
  // interpreter's translation alone decides
  std::function<bool(const std::string& Text, TExpressionType Kind, TQWCustomObject* Model, bool ShowMessages)>
      VerifyExpression;
  // shows the message of a reader error code (the readers pass mode 1); empty: nothing is
  // shown, the read still stops or goes on as it would
  std::function<void(int32_t errorCode, const std::string& text, int32_t mode)> ReadError;

  // ---- the run (simulation) ----
  // the model of the run-time object opened for simulation, used when a call names no
  // model; empty: none
  std::function<TQWCustomObject*()> RunTimeModel;
  // the value of a name of the run's state ("t", x/v/a<subsystem>_<coordinate>) that the interpreter
  // does not know otherwise, false for any other name; empty: false (the name stays unknown)
  std::function<bool(const std::string& Name, double& Value)> StateVariable;

  // ---- the equation generator, while it writes task code ----
  // one token of an expression to its spelling in the generated code (Context: the model);
  // empty: the token stays
  std::function<void(std::string& Token, TQWCustomObject* Context)> GeneratorIdentRewrite;
  // a library call's argument text rewritten for the generated code; empty: it stays
  std::function<void(std::string& Name, std::string& Args)> GeneratorFunctionRewrite;
};

// the process-wide services of the model text library
TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace modeltext
}  // namespace qw
