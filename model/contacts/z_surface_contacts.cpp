/*
 * Walks the model's contact elements in index order and collects those whose force data carries a
 * Z-surface, passing over the rest.
 */
#include "model/contacts/z_surface_contacts.h"

#include "model/contacts/contact.h"
#include "model/mbs_object.h"

namespace qw {

std::vector<std::pair<TContFrc*, const TZSurface*>> ZSurfaceContacts(TQWMBSObject& model) {
  std::vector<std::pair<TContFrc*, const TZSurface*>> found;
  const int32_t count = model.ElementCount(etCFrc, false, true);
  for (int32_t i = 0; i < count; ++i) {
    auto* c = dynamic_cast<TContFrc*>(model.GetElement(i, etCFrc, false));
    if (!c || !c->CFrcData) continue;
    // The pointer refers into the contact's own CFrcData, so it is valid only while that data
    // lives.
    const TZSurface* surface = nullptr;
    if (auto* z = dynamic_cast<TZContact*>(c->CFrcData.get())) surface = &z->Surface;
    if (auto* z = dynamic_cast<TContZPoints*>(c->CFrcData.get())) surface = &z->Surface;
    if (surface) found.emplace_back(c, surface);
  }
  return found;
}

}  // namespace qw
