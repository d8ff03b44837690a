// The asynchronous-call helper: moves one short backend call off the UI
// thread and brings its result back.
//
//   async(app, [b = app.Backend](const Context& ctx) { return b->List(ctx); },
//         [&app](Result<std::vector<wsl::Distro>> r) { ... store r in app ... });
//
// With a Dispatch hook installed, `work` runs on a worker of its own with
// taskContext(), and its result is handed to Dispatch, which runs `apply` on
// the UI thread and then invalidate(); the caller returns at once. Without
// Dispatch (the first start-up stage, programs without a window) `work` and
// then `apply` run inline, without invalidate().
//
// `work` must not touch App: it gets what it needs by capture (copies taken
// on the UI thread). A result that Dispatch drops (the window is gone) is
// never applied. The helper does not queue or limit calls; tracked or
// user-cancellable operations go through the task manager instead.
//
// THREAD-SAFETY: call on the UI thread.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "app/core/app.h"
#include "core/context.h"

namespace quill::app {

template <class Work, class Apply>
void async(App& a, Work work, Apply apply) {
  quill::Context ctx = a.taskContext();
  if (!a.Dispatch) {
    apply(work(ctx));
    return;
  }
  // Copied here so the worker never reads App's fields.
  a.runInBackground([app = &a, ctx, dispatch = a.Dispatch, work = std::move(work),
                     apply = std::move(apply)]() mutable {
    auto result = work(ctx);
    dispatch([app, apply = std::move(apply), result = std::move(result)]() mutable {
      apply(std::move(result));
      app->invalidate();
    });
  });
}

}  // namespace quill::app
