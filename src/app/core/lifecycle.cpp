#include "app/core/lifecycle.h"

#include <array>
#include <cstdint>

#include "app/core/app.h"
#include "app/core/async.h"

namespace quill::app {

namespace {

// Decodes one UTF-8 sequence at the start of `s`; 0xFFFD and length 1 for
// an invalid one.
std::pair<char32_t, size_t> decodeFirst(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(0);
  if (c < 0x80) return {c, 1};
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len == 0 || len > s.size()) return {0xFFFD, 1};
  char32_t cp = c & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return {cp, len};
}

// The last UTF-8 sequence of `s` and its length.
std::pair<char32_t, size_t> decodeLast(std::string_view s) {
  size_t start = s.size() - 1;
  for (size_t n = 0; n < 3 && start > 0 &&
                     (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80;
       ++n) {
    --start;
  }
  auto [cp, len] = decodeFirst(s.substr(start));
  if (start + len != s.size()) return {0xFFFD, 1};
  return {cp, len};
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view trimUnicodeSpace(std::string_view s) {
  while (!s.empty()) {
    auto [cp, len] = decodeFirst(s);
    if (!isUnicodeSpace(cp)) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    auto [cp, len] = decodeLast(s);
    if (!isUnicodeSpace(cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

bool confirmDanger(std::string_view kind) {
  using namespace confirmkind;
  return kind == Stop || kind == Restart || kind == Shutdown || kind == Unregister ||
         kind == ClearConf || kind == ClearGlobal || kind == ActionDelete;
}

std::string_view confirmTitleKey(std::string_view kind) {
  if (kind == confirmkind::Unregister) return "confirm.unregister.title";
  if (kind == confirmkind::ActionDelete) return "actions.deleteTitle";
  return "confirm.title";
}

std::string_view confirmActionKey(std::string_view kind) {
  if (kind == confirmkind::Unregister) return "confirm.unregister.action";
  if (kind == confirmkind::ActionDelete) return "actions.deleteConfirm";
  return "common.confirm";
}

std::string App::confirmBody(const app::Confirm& c) const {
  using namespace confirmkind;
  const std::string& name = c.Distro.Name;
  if (c.Kind == Stop) return t("confirm.stop.body", name);
  if (c.Kind == Restart) return t("confirm.restart.body", name);
  if (c.Kind == Shutdown) return t("confirm.shutdown.body");
  if (c.Kind == Unregister) return t("confirm.unregister.body", name);
  if (c.Kind == Quit) return t("quit.busy");
  if (c.Kind == Action) {
    if (!Actions) return {};
    for (const actions::Action& a : Actions->List()) {
      if (a.ID == c.Input) return t("actions.confirmRun", name, a.Name);
    }
    return {};
  }
  if (c.Kind == Manage) return t("manage.confirm", name, c.Input, c.Text);
  // Qualified: App's own ReadConf and WriteConf would hide them.
  if (c.Kind == confirmkind::ReadConf) return t("settings.confirmStartRead", name);
  if (c.Kind == confirmkind::WriteConf) return t("settings.confirmStartWrite", name);
  if (c.Kind == ClearConf) return t("conf.clearConfirm");
  if (c.Kind == TaskCancel) {
    if (!Tasks) return {};
    auto task = Tasks->Task(c.Input);
    return task ? t("confirm.cancelTask", task->Title) : std::string();
  }
  if (c.Kind == ClearGlobal) return t("conf.clearGlobal");
  if (c.Kind == ActionDelete) return t("actions.deleteBody", c.Text);
  return {};
}

void App::AskLifecycle(std::string_view op, const wsl::Distro& d) {
  using namespace confirmkind;
  if (op == Stop || op == Restart || op == Unregister) {
    Confirm = app::Confirm{.Kind = std::string(op), .Distro = d};
  } else if (op == Shutdown) {
    Confirm = app::Confirm{.Kind = std::string(Shutdown)};
  } else {
    runLifecycle(op, d);
  }
}

void App::runLifecycle(std::string_view op, const wsl::Distro& d) {
  // Unregistering is tracked as a task, keyed by the installation so that a
  // second unregister of the same one is refused while the first runs.
  if (op == confirmkind::Unregister && Tasks) {
    auto submitted = Tasks->Submit(
        taskContext(), "unregister:" + identity(d), "unregister",
        t("distro.unregister") + " " + d.Name,
        [b = Backend, d](const quill::Context& ctx, const tasks::StageFunc& stage) {
          stage("注销发行版");
          return b->Lifecycle(ctx, "unregister", d);
        });
    if (!submitted) Toast = submitted.error().message();
    invalidate();
    return;
  }
  async(
      *this,
      [b = Backend, op = std::string(op), d](const quill::Context& ctx) {
        return b->Lifecycle(ctx, op, d);
      },
      [this](Status result) {
        if (!result) {
          Toast = result.error().message();
          return;
        }
        Toast.clear();
        Refresh();
      });
}

void App::Launch(std::string_view kind, const wsl::Distro& d, std::string_view cmd) {
  async(
      *this,
      [b = Backend, kind = std::string(kind), d, cmd = std::string(cmd)](
          const quill::Context& ctx) { return b->Launch(ctx, kind, d, cmd); },
      [this](Status result) {
        if (!result) Toast = result.error().message();
      });
}

void App::ConfirmRun() {
  using namespace confirmkind;
  if (!Confirm) return;
  if (Confirm->Kind == Unregister &&
      trimUnicodeSpace(Confirm->Input) != std::string_view(Confirm->Distro.Name)) {
    Confirm->Err = t("confirm.nameMismatch");
    return;
  }
  // Cleared first: what runs below may raise a confirmation of its own.
  app::Confirm c = std::move(*Confirm);
  Confirm.reset();

  const std::string_view kind = c.Kind;
  if (kind == Stop || kind == Restart || kind == Unregister) {
    runLifecycle(kind, c.Distro);
  } else if (kind == Shutdown) {
    runLifecycle(Shutdown, wsl::Distro{});
  } else if (kind == Quit) {
    if (OnQuitConfirmed) OnQuitConfirmed();
  } else if (kind == TaskCancel) {
    if (!Tasks) return;
    Status cancelled = Tasks->Cancel(c.Input);
    Toast = cancelled ? t("task.cancelHint") : cancelled.error().message();
  } else if (kind == ClearGlobal) {
    if (c.Input != ConfigPage.Global.Path || c.Original != ConfigPage.Global.Original) {
      ConfigPage.Global.Err = "配置目标已变化，请重新读取";
      return;
    }
    if (auto it = pages.Confirmations.find(kind); it != pages.Confirmations.end()) {
      it->second(*this, c);
    }
  } else if (kind == ActionDelete) {
    if (auto it = pages.Confirmations.find(kind); it != pages.Confirmations.end()) {
      it->second(*this, c);
    }
    if (ActionsPage.EditingID == c.Input) {
      ActionsPage.EditorOpen = false;
      ActionsPage.EditingID.clear();
    }
  } else if (auto it = pages.Confirmations.find(kind); it != pages.Confirmations.end()) {
    it->second(*this, c);
  }
}

}  // namespace quill::app
