#pragma once
// The contacts of a model whose other side is a Z-surface (the Z contacts and
// the point sets on a surface), in the model's order of contacts: the order by
// which the task library and the run number their surface procedures.
#include <utility>
#include <vector>

namespace qw {

class TContFrc;
class TQWMBSObject;
struct TZSurface;

std::vector<std::pair<TContFrc*, const TZSurface*>> ZSurfaceContacts(TQWMBSObject& model);

}  // namespace qw
