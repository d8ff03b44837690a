#include "wsl/lifecycle.h"

#include "wsl/client.h"

namespace quill::wsl {

Status Client::Lifecycle(const Context& ctx, std::string_view op, const Distro& d) {
  if (op != LifecycleShutdown) QUILL_TRY(ValidateName(d.Name));

  // Only the error of each command matters; what wsl.exe prints is dropped.
  if (op == LifecycleStart) {
    // Running a command that does nothing is what starts a distribution; the
    // record's state may be stale (or just stopped by a restart), so this
    // always allows for a boot.
    QUILL_TRY(exec(ctx, CallLimit::Boot, d, ExecUser::Default, "", {"/bin/true"}));
    return ok();
  }
  if (op == LifecycleStop) {
    QUILL_TRY(call(ctx, CallLimit::Timed, "", {"--terminate", d.Name}));
    return ok();
  }
  if (op == LifecycleRestart) {
    QUILL_TRY(Lifecycle(ctx, LifecycleStop, d));
    return Lifecycle(ctx, LifecycleStart, d);
  }
  if (op == LifecycleDefault) {
    QUILL_TRY(call(ctx, CallLimit::Timed, "", {"--set-default", d.Name}));
    return ok();
  }
  if (op == LifecycleUnregister) {
    QUILL_ASSIGN_OR_RETURN(Distro current, Resolve(ctx, d));
    // wsl.exe unregisters by name, so the name must still denote the
    // installation found by GUID; otherwise the command would remove whoever
    // holds the name now.
    if (current.Name != d.Name) {
      return fail("目标身份已变化：同名发行版的 GUID 已不同，请刷新列表", ErrorKind::Conflict);
    }
    QUILL_TRY(call(ctx, CallLimit::Unlimited, "", {"--unregister", d.Name}));
    return ok();
  }
  if (op == LifecycleShutdown) {
    QUILL_TRY(call(ctx, CallLimit::Timed, "", {"--shutdown"}));
    return ok();
  }
  return fail("未知操作", ErrorKind::InvalidArgument);
}

}  // namespace quill::wsl
