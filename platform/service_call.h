#pragma once
// The one rule for an empty service of any library: the library that would
// install it is not there. The call site names the neutral answer it takes
// then; nothing is thrown from deep code, and nothing that must happen is
// pretended to have happened.
#include <functional>
#include <type_traits>
#include <utility>

namespace qw {

// the service's answer, or absent when the service is empty
template <class R, class... P, class... A>
R CallService(const std::function<R(P...)>& service, std::type_identity_t<R> absent, A&&... args) {
  return service ? service(std::forward<A>(args)...) : absent;
}

// a service without an answer: an empty one does nothing
template <class... P, class... A>
void CallService(const std::function<void(P...)>& service, A&&... args) {
  if (service) service(std::forward<A>(args)...);
}

}  // namespace qw
