#pragma once

#include <pthread.h>

#include <cxxabi.h>

// Thread cancellation (pthread_cancel, deferred) ends a call by unwinding its thread's stack
// with a special exception. A catch-all that keeps it, or a noexcept frame it meets, aborts the
// whole process; a cancellation point inside a noexcept function would therefore abort too.
namespace corvane {

// Runs body and answers what it answers; any failure gives fallback instead. The unwinding of a
// cancelled thread is no failure: it goes on to the thread's end.
template <typename Result, typename Body>
Result OrOnFailure(Result fallback, Body&& body) {
  try {
    return body();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    return fallback;
  }
}

// Holds cancellation off for its scope, for a cancellation point that must not act there (a
// close in a noexcept function: acting would abort, or leave the descriptor open). A request
// that arrives meanwhile acts at the next cancellation point after the scope.
class CancellationHeldOff {
 public:
  CancellationHeldOff() noexcept { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
  ~CancellationHeldOff() { pthread_setcancelstate(previous_, nullptr); }
  CancellationHeldOff(const CancellationHeldOff&) = delete;
  CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;

 private:
  int previous_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace corvane
