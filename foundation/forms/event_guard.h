#pragma once
// Runs a handler of a Qt event so that an exception ends in an error box
// instead of reaching the event loop, and connects signals to slots that run
// so guarded.
#include <QObject>

#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/messages.h"

namespace qw {

template <class F>
void GuardedEvent(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    AppMessageDlg(e.what(), mtError, mbOK);
  } catch (...) {
    AppMessageDlg("Unknown error", mtError, mbOK);
  }
}

namespace event_guard_detail {

// calls f with as many leading arguments of the signal as it takes
template <size_t N, class F, class Tuple>
void CallLeading(F& f, Tuple& args) {
  constexpr bool fits = []<size_t... I>(std::index_sequence<I...>) {
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
  }(std::make_index_sequence<N>{});
  if constexpr (fits) {
    [&]<size_t... I>(std::index_sequence<I...>) {
      std::invoke(f, std::get<I>(args)...);
    }(std::make_index_sequence<N>{});
  } else {
    static_assert(N > 0, "the slot takes none of the signal's arguments");
    if constexpr (N > 0) CallLeading<N - 1>(f, args);
  }
}

}  // namespace event_guard_detail

// connect() whose slot runs inside GuardedEvent: an exception of the slot is
// shown and the event loop goes on. The slot may take fewer arguments than
// the signal carries; context ends the connection when it goes.
template <class Sender, class Signal, class Slot>
QMetaObject::Connection GuardedConnect(const Sender* sender, Signal signal, const QObject* context,
                                       Slot&& slot) {
  return QObject::connect(sender, signal, context,
                          [f = std::forward<Slot>(slot)](auto&&... args) mutable {
                            auto all = std::forward_as_tuple(args...);
                            GuardedEvent([&] {
                              event_guard_detail::CallLeading<sizeof...(args)>(f, all);
                            });
                          });
}

// the same with a member function of context as the slot
template <class Sender, class Signal, class Receiver, class Base, class R, class... A>
QMetaObject::Connection GuardedConnect(const Sender* sender, Signal signal, Receiver* context,
                                       R (Base::*slot)(A...)) {
  static_assert(std::is_base_of_v<Base, Receiver>, "the slot is no member of the context");
  return GuardedConnect(sender, signal, context, [context, slot](A... a) { (context->*slot)(a...); });
}

}  // namespace qw
