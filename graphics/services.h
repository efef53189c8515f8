#pragma once
// The hooks through which the graphics library calls code above it. Higher
// libraries install them at start-up; each line says who and what the
// graphics do while the hook is empty. graphics::ResetServices() empties
// them all (tests).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "graphics/kinds/zparametric.h"
#include "modeltext/read_write_element.h"

namespace qw {

class TBody;
class TGraphicElement;
class TQWCustomObject;

struct TGraphicsServices {
  // cad: the class of "with face;" children; empty: the block is unknown to an element
  TReadWriteElementFactory FaceClass;
  // cad: the class of "with edge;" children; empty: the block is unknown to an element
  TReadWriteElementFactory EdgeClass;
  // cad: an edge's drawing points for a size factor (may throw); empty: edges keep their points
  std::function<void(TReadWriteElement& edge, double scale)> ComputeEdgePoints;
  // cad: a copy of an edge; empty: a copied element takes no edges
  std::function<std::unique_ptr<TReadWriteElement>(const TReadWriteElement& edge)> CopyEdge;
  // cad: the edge has curve parameters; empty: the points of every edge are computed
  std::function<bool(const TReadWriteElement& edge)> EdgeHasParameters;
  // cad: an edge's drawing points when it is visible and has curve parameters (false otherwise);
  // empty: edges of the cad library are not drawn
  std::function<bool(const TReadWriteElement& edge, std::vector<TVector3>& points)> EdgeDrawPoints;
  // the z-surface code: the function of a Z-parametric element by its name; empty: none (not called yet)
  std::function<TZFunction(TQWCustomObject* model, const std::string& name)> ZFunctionLookup;
  // the application (input mode) or the run (simulation mode): a body's local point in model coordinates;
  // empty: Orientation * point + Position of the model body
  std::function<TVector3(TBody* body, const TVector3& point)> BodyPointHook;
};

// the process-wide services of the graphics
TGraphicsServices& GraphicsServices();

namespace graphics {
// empties every hook
void ResetServices();
}  // namespace graphics

}  // namespace qw
