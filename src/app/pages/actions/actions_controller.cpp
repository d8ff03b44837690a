// The action pages' operations on App: the editor's draft, saving and
// deleting actions, import and export, runs (with their confirmation) and the
// cache of which actions match which distribution.
#include <algorithm>
#include <utility>

#include "actions/action.h"
#include "app/core/app.h"
#include "app/core/async.h"
#include "app/core/confirm.h"
#include "app/pages/install/install_backup.h"
#include "core/paths.h"
#include "core/strings.h"

namespace quill::app {

namespace {

// The names alone, in list order; actionLibrary compares them to tell when the distribution list
// has changed.
std::vector<std::string> distroNames(const std::vector<wsl::Distro>& ds) {
  std::vector<std::string> names;
  names.reserve(ds.size());
  for (const wsl::Distro& d : ds) names.push_back(d.Name);
  return names;
}

// Joins with a bare comma, so the editor's text can go back through splitList on save; for example
// {"a","b"} gives "a,b".
std::string joinComma(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) {
    if (!out.empty()) out.push_back(',');
    out += s;
  }
  return out;
}

}  // namespace

void App::registerActionPage() {
  // Confirmation handlers keyed by kind; both read the action's ID from Confirm::Input, which
  // RunAction and the delete button put there.
  pages.Confirmations[ConfirmKind::Action] = [](App& a, const app::Confirm& c) {
    a.runActionConfirmed(c);
  };
  pages.Confirmations[ConfirmKind::ActionDelete] = [](App& a, const app::Confirm& c) {
    a.DeleteAction(c.Input);
  };
}

// Re-reads the library on every call and keeps the cached match flags only while both the library
// and the distribution names are unchanged; any change clears ByName. The returned reference
// points into the cache and stays valid until a later call replaces Library.
const std::vector<actions::Action>& App::actionLibrary() {
  std::vector<actions::Action> now = Actions ? Actions->List() : std::vector<actions::Action>{};
  std::vector<std::string> names = distroNames(Distros);
  ActionMatchCache& cache = ActionsPage.Matches;
  if (now != cache.Library || names != cache.Names) {
    cache.Library = std::move(now);
    cache.Names = std::move(names);
    cache.ByName.clear();
  }
  return cache.Library;
}

const std::vector<bool>& App::actionMatchesFor(const wsl::Distro& d) {
  // Called first so that stale flags are dropped before the lookup; flag i then belongs to
  // library[i].
  const std::vector<actions::Action>& library = actionLibrary();
  std::map<std::string, std::vector<bool>, std::less<>>& byName = ActionsPage.Matches.ByName;
  auto it = byName.find(d.Name);
  // Flags are computed once per distribution name, on first request, and reused until
  // actionLibrary clears them.
  if (it == byName.end()) {
    std::vector<bool> flags;
    flags.reserve(library.size());
    for (const actions::Action& a : library) flags.push_back(actions::Match(a, d));
    it = byName.emplace(d.Name, std::move(flags)).first;
  }
  return it->second;
}

// A single entry is split at commas; several entries are taken as they are. Pieces are then
// trimmed and blank ones dropped: {" a, ,b "} gives {"a","b"}, and an empty text gives an empty
// list.
std::vector<std::string> App::splitList(const std::vector<std::string>& list) {
  std::vector<std::string_view> pieces;
  if (list.size() == 1) {
    for (std::string_view piece : core::split(list.front(), ",")) pieces.push_back(piece);
  } else {
    pieces.assign(list.begin(), list.end());
  }
  std::vector<std::string> out;
  for (std::string_view piece : pieces) {
    std::string_view trimmed = core::trimUnicodeSpace(piece);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

void App::OpenNewAction() {
  ActionsPage.EditingID.clear();
  ActionsPage.Draft = newActionDraft();
  ActionsPage.DistrosText.clear();
  ActionsPage.EditorOpen = true;
}

void App::OpenEditAction(const actions::Action& a) {
  ActionsPage.EditingID = a.ID;
  ActionsPage.Draft = a;
  ActionsPage.DistrosText = joinComma(a.Distros);
  ActionsPage.EditorOpen = true;
}

void App::AddAction() {
  ActionsPageState& page = ActionsPage;
  if (!Actions) {
    page.Err = "动作库不可用";
    return;
  }
  actions::Action next = page.Draft;
  // The typed text goes in as a one-element list, so its commas split it.
  next.Distros = splitList({page.DistrosText});
  next.ID = std::string(core::trimUnicodeSpace(next.ID));
  next.Name = std::string(core::trimUnicodeSpace(next.Name));
  next.Command = std::string(core::trimUnicodeSpace(next.Command));
  if (Status valid = next.Validate(); !valid) {
    page.Err = t("actions.invalid", valid.error().message());
    return;
  }

  // An edit replaces the action in place, keeping its position in the library; a new action goes
  // at the end.
  std::vector<actions::Action> list = Actions->List();
  if (!page.EditingID.empty()) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const actions::Action& a) { return a.ID == page.EditingID; });
    // The action being edited was removed after the editor opened; nothing is saved.
    if (it == list.end()) {
      page.Err = "待编辑动作已不存在";
      return;
    }
    *it = std::move(next);
  } else {
    list.push_back(std::move(next));
  }
  if (Status saved = Actions->Save(list); !saved) {
    page.Err = saved.error().message();
    return;
  }
  // The draft is reset but EditorOpen is left alone; the view closes the editor when Err is empty
  // afterwards.
  page.EditingID.clear();
  page.Draft = newActionDraft();
  page.Err.clear();
  page.Msg = t("actions.saved");
}

void App::DeleteAction(std::string_view id) {
  if (!Actions) return;
  std::vector<actions::Action> list = Actions->List();
  // Removes every entry with that ID; the list is saved even when nothing matched.
  std::erase_if(list, [&](const actions::Action& a) { return a.ID == id; });
  if (Status saved = Actions->Save(list); !saved) ActionsPage.Err = saved.error().message();
}

void App::RunAction(const actions::Action& a, const wsl::Distro& d) {
  if (a.Confirm) {
    // Only the ID is kept; runActionConfirmed looks the action up again, so an action deleted
    // before the confirmation does not run.
    Confirm = app::Confirm{.Kind = ConfirmKind::Action, .Distro = d, .Input = a.ID};
    return;
  }
  execAction(a, d);
}

void App::runActionConfirmed(const app::Confirm& c) {
  if (!Actions) return;
  for (const actions::Action& a : Actions->List()) {
    if (a.ID == c.Input) {
      execAction(a, c.Distro);
      return;
    }
  }
}

void App::execAction(const actions::Action& a, const wsl::Distro& d) {
  ActionsPage.Msg.clear();
  ActionsPage.Err.clear();
  const bool terminal = a.RunInTerminal;
  // Runs when the backend call finishes. A terminal run reports a fixed message instead of its
  // output; an empty output is reported as plain success.
  auto show = [this, terminal](Result<std::string> r) {
    if (!r) {
      ActionsPage.Err = r.error().message();
    } else if (terminal) {
      ActionsPage.Msg = t("actions.terminalResult");
    } else {
      ActionsPage.Msg = r->empty() ? t("task.succeeded") : std::move(*r);
    }
  };

  // Runs are not tasks: several may run at once and each result replaces the
  // previous one's lines.
  async(
      *this, [b = Backend, a, d](const quill::Context& ctx) { return b->RunAction(ctx, a, d); },
      std::move(show));
  // Redraws now so the cleared message and error disappear while the run is still going.
  invalidate();
}

void App::SaveActionsExport(std::string_view path) {
  const std::string_view trimmed = core::trimSpace(path);
  // Only an absolute path is accepted, after trimming; an empty path fails here with the bad-path
  // message.
  if (!isAbsPath(trimmed)) {
    ActionsPage.Err = t("backup.badPath");
    return;
  }
  if (!Actions) return;
  if (Status exported = Actions->ExportTo(core::pathFromUtf8(trimmed)); !exported) {
    ActionsPage.Err = exported.error().message();
    return;
  }
  ActionsPage.Msg = t("settings.saved");
}

void App::ImportActions(std::string_view path) {
  if (!Actions) return;
  if (Status imported = Actions->Import(core::pathFromUtf8(core::trimSpace(path))); !imported) {
    ActionsPage.Err = imported.error().message();
    return;
  }
  ActionsPage.Msg = t("settings.saved");
}

}  // namespace quill::app
