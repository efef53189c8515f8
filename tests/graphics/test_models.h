#pragma once
// Models for the graphics tests, made where the model's own headers are
// included, so that a test needs only the graphics headers.
#include <cstdint>
#include <memory>

namespace qw {
class TQWCustomObject;
class TCustomGraphicObject;
}  // namespace qw

namespace qw::test {

// a new empty model whose meshes are stored in units of objectSize
std::shared_ptr<TQWCustomObject> NewModel(double objectSize = 1.0);
// files an image at the end of the model's list of graphic objects
TCustomGraphicObject* AddImage(TQWCustomObject& model, std::unique_ptr<TCustomGraphicObject> go);

}  // namespace qw::test
