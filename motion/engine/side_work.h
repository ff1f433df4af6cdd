// Two pieces of work that may run at once: `side` on a thread of its own
// while `main` runs here, or, where the front allows no helper threads (a
// browser page without cross-origin isolation has none), `side` first and
// then `main`, in this thread. Either way both have run when this returns.
#pragma once

#include <thread>
#include <utility>

namespace motion {

enum class HelperThreads { kAllowed, kNone };

// `side` keeps its own failures (it must not throw); one from `main`
// propagates once `side` is done, so that nothing it uses goes away under it.
template <typename Side, typename Main>
void RunBeside(HelperThreads threads, Side&& side, Main&& main) {
  if (threads == HelperThreads::kNone) {
    side();
    main();
    return;
  }
  std::thread sideThread(std::forward<Side>(side));
  try {
    main();
  } catch (...) {
    sideThread.join();
    throw;
  }
  sideThread.join();
}

}  // namespace motion
