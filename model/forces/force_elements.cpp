#include "model/forces/force_elements.h"

#include <algorithm>

#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/vector_force.h"
#include "model/mbs_object.h"

namespace qw {

void InstallForceElementClasses() {
  auto& registry = TQWMBSObject::ElementClassRegistry();
  auto add = [&](const char* keyword, TReadWriteElementFactory factory) {
    // a second call replaces the entry instead of adding another
    auto it = std::find_if(registry.begin(), registry.end(), [&](const auto& e) { return e.first == keyword; });
    if (it != registry.end())
      it->second = std::move(factory);
    else
      registry.emplace_back(keyword, std::move(factory));
  };
  add("bfrc", ElementClassOf<TBFrc>());
  add("strq", ElementClassOf<TSTrq>());
  add("lfrc", ElementClassOf<TLFrc>());
  add("afrc", ElementClassOf<TAFrc>());
  // a two-body element linked to the external body
  TQWMBSObject::IsExternalHook = [](TBasicElement* element) {
    auto* e = dynamic_cast<TBiLinkElement*>(element);
    return e && e->GetExternalEl();
  };
  // both bodies of a two-body element are set
  TQWMBSObject::BodiesAssignedHook = [](TBasicElement* element) {
    auto* e = dynamic_cast<TBiLinkElement*>(element);
    return !e || (e->GetBody1() && e->GetBody2());
  };
}

}  // namespace qw
