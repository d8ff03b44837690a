// The distributions page: the directory of distributions (grouped by state,
// searched and filtered, navigable with the keyboard) as a sidebar or, in a
// narrow window, as a full page; the empty states; and the choice between
// the directory and the workspace.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "app/pages/details/details_view.h"
#include "app/pages/distros/distros_view.h"
#include "app/window/parts.h"
#include "core/format.h"
#include "core/strings.h"
#include "ui/kit.h"
namespace quill::app {

namespace {

// The rest background of the directory's rows and segments.
constexpr ui::Color kTransparent{0, 0, 0, 0};
// Row heights returned to the virtual list: group headers are 26 high, distribution rows 30.
constexpr float kHeaderRowHeight = 26;
constexpr float kDistroRowHeight = 30;

// A group of the directory: its header's key ("group-" + id), its label
// and the states it holds.
struct Group {
  std::string_view id;
  std::string_view labelKey;
  // Whether a state belongs to this group.
  bool (*holds)(wsl::State s);
};

// Groups appear in this order, and buildRows pairs the same indices with its fold flags. "other"
// takes every state that is neither Running nor Stopped, so each state lands in exactly one group.
constexpr Group kGroups[] = {
    {"running", "sidebar.running", [](wsl::State s) { return s == wsl::State::Running; }},
    {"stopped", "sidebar.stopped", [](wsl::State s) { return s == wsl::State::Stopped; }},
    {"other", "sidebar.other",
     [](wsl::State s) { return s != wsl::State::Running && s != wsl::State::Stopped; }},
};

// Returns the first group whose predicate holds. Since "other" catches the rest, the fallback is
// the last group as well.
size_t groupOf(wsl::State s) {
  for (size_t g = 0; g < std::size(kGroups); ++g) {
    if (kGroups[g].holds(s)) return g;
  }
  return std::size(kGroups) - 1;
}

// The state `d` is grouped and filtered by: the one it was shown with while
// the groups are held, else its own.
wsl::State shownState(const App& app, const wsl::Distro& d) {
  const DistrosPageState& page = app.DistrosPage;
  // Held states are used only while holding. A distribution missing from the held map is shown
  // with its own state.
  if (page.HoldGroups) {
    if (auto it = page.HeldStates.find(identity(d)); it != page.HeldStates.end()) return it->second;
  }
  return d.State;
}

// Holds the groups while the pointer is over the list (`pointerOver`) and
// lets go once it has left, or when the list was not built in the frame
// before (another page or layout showed). A selected row that changes group
// on letting go is scrolled into view where it lands.
void holdGroups(App& app, bool pointerOver, std::uint64_t frame) {
  DistrosPageState& page = app.DistrosPage;
  // HoldGroups is true only after a frame with the pointer over the list, and HoldFrame records
  // that frame. If the previous frame did not call this, the hold is dropped: a hold from frame
  // 100 seen at frame 105 is released here.
  if (page.HoldGroups && page.HoldFrame + 1 != frame) {
    page.HoldGroups = false;
    page.HeldStates.clear();
  }
  if (pointerOver) {
    // A fresh hold starts from an empty map. Each distribution's current state is then recorded
    // with try_emplace, which never overwrites a state already held.
    const bool holding = page.HoldGroups;
    if (!holding) page.HeldStates.clear();
    page.HoldGroups = true;
    page.HoldFrame = frame;
    // Distributions that came in meanwhile are held as they first show; the
    // rows were built from the list of the frame before.
    if (holding && page.Directory.distros == app.Distros) return;
    for (const wsl::Distro& d : app.Distros) page.HeldStates.try_emplace(identity(d), d.State);
    return;
  }
  // The pointer has left. The hold is released, but first the code checks whether the selected
  // distribution's group differs between its held and its own state.
  if (!page.HoldGroups) return;
  std::optional<wsl::Distro> selected = app.SelectedDistro();
  const bool moves = selected && groupOf(shownState(app, *selected)) != groupOf(selected->State);
  page.HoldGroups = false;
  page.HeldStates.clear();
  if (!moves) return;
  // directoryRows rebuilds now that the hold is off. The selected distribution's row, never a
  // header, becomes the list's ScrollTo.
  const auto rows = directoryRows(app);
  const std::string key = identity(*selected);
  for (size_t r = 0; r < rows->size(); ++r) {
    if ((*rows)[r].index >= 0 && (*rows)[r].key == key) page.List.ScrollTo = static_cast<int>(r);
  }
}

// Resets the search and both filters; the group folds are left as they are.
void clearFilters(App& app) {
  app.DistrosPage.Query.clear();
  app.DistrosPage.StateFilter = StateFilter::All;
  app.DistrosPage.VersionFilter = VersionFilter::All;
}

void searchBox(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui::Element box =
      ui.row("directory-search-box").height(28).fillWidth().padding(ui::Edges{0, 6, 0, 9});
  box.gap(6).radius(6).background(p.FieldBg).alignItems(ui::Align::Center);
  box.children([&] {
    ui.icon("search", 14, p.Text3);
    // The hint is read at the end of the frame: a view into the catalogue's
    // own storage outlives it.
    const std::string_view placeholder = i18n::T(app.Lang, "common.search");
    ui::InputOptions o = ui::fieldInputOptions(ui);
    o.hint = placeholder;
    o.padding = {};  // the box around it holds the inset
    // The input edits DistrosPage.Query in place, so the cache sees the new text on its next
    // check.
    ui::Element in = ui.input("directory-search", app.DistrosPage.Query, o);
    in.grow().minWidth(0).fillHeight().label(placeholder);
    // A one-shot request: the flag is consumed once focus is asked for.
    if (app.Nav.FocusDistroSearch) {
      ui.requestFocus(in.id());
      app.Nav.FocusDistroSearch = false;
    }
    // The border is set after the input is built, so it can follow the input's focus in the same
    // frame.
    box.border(1, in.focused() ? p.Accent : p.Line2);
    // The clear button exists only while there is text.
    if (!app.DistrosPage.Query.empty()) {
      ui::iconButton(ui, app.t("filter.clearSearch"), "close", {.key = "directory-clear-search"})
          .size(18, 18)
          .onClick([&] { app.DistrosPage.Query.clear(); });
    }
  });
}

void stateFilter(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  static constexpr std::pair<StateFilter, std::string_view> segments[] = {
      {StateFilter::All, "filter.all"},
      {StateFilter::Running, "filter.running"},
      {StateFilter::Stopped, "filter.stopped"}};
  ui.row("directory-state-filter").fillWidth().gap(2).children([&] {
    // Three segments, one per entry of `segments`.
    for (int i = 0; i < 3; ++i) {
      const auto [filter, labelKey] = segments[i];
      const bool selected = app.DistrosPage.StateFilter == filter;
      const std::string label = app.t(labelKey);
      ui::Element seg =
          ui.row(std::to_string(i)).height(24).width(0).minWidth(0).grow().padding(0, 4);
      seg.radius(6).alignItems(ui::Align::Center).justify(ui::Justify::Center);
      // The segment is marked interactive, labelled and selected, so it acts and reads as a
      // control.
      seg.interactive().label(label).selected(selected);
      const ui::StateLook look = ui::stateLook(seg,
                                               {.rest = {kTransparent, p.Text3},
                                                .hover = {p.HoverSidebar, p.Text},
                                                .selected = ui::Tones{p.NavSelected, p.Text}},
                                               selected);
      seg.background(ui::hoverColor(ui, seg, "filter-bg", look.active, look.tones.bg));
      ui::TextStyle st = oneLine(12, selected ? 500 : 400, look.tones.fg);
      st.align = ui::TextAlign::Center;
      seg.children([&] { ui.text(label, st).minWidth(0); });
      // A click switches the filter and redraws, which makes the cache rebuild its rows.
      if (seg.clicked()) {
        app.DistrosPage.StateFilter = filter;
        ui.invalidate();
      }
    }
  });
}

void versionFilter(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  const VersionFilter chosen = app.DistrosPage.VersionFilter;
  const std::string shown = chosen == VersionFilter::All
                                ? app.t("filter.allVersions")
                                : format("WSL %d", static_cast<int>(chosen));
  ui::Element button =
      ui.row("directory-version").height(24).fillWidth().padding(0, 6).gap(6).radius(6);
  button.alignItems(ui::Align::Center).interactive().label(app.t("filter.version"));
  const ui::StateLook look =
      ui::stateLook(button, {.rest = {kTransparent, p.Text3}, .hover = {p.HoverSidebar, p.Text}});
  button.background(ui::hoverColor(ui, button, "version-bg", look.active, look.tones.bg));
  button.children([&] {
    ui.text(shown, oneLine(12, 400, look.tones.fg)).grow();
    ui.icon("chevron-down", 12, p.Text3);
  });
  if (button.clicked()) ui.openPopover(button);
  // The menu lists all three choices with a check on the current one, keyed "0" to "2".
  if (ui::Element menu = ui.popover(button)) {
    menu.children([&] {
      const std::pair<VersionFilter, std::string> items[] = {
          {VersionFilter::All, app.t("filter.allVersions")},
          {VersionFilter::WSL1, "WSL 1"},
          {VersionFilter::WSL2, "WSL 2"}};
      for (int i = 0; i < 3; ++i) {
        const auto& [filter, label] = items[i];
        if (ui::menuItem(ui, label, {.checked = chosen == filter, .key = std::to_string(i)})) {
          app.DistrosPage.VersionFilter = filter;
          ui.invalidate();
        }
      }
    });
  }
}

void groupHeader(App& app, ui::Ui& ui, const directoryRow& row) {
  const theme::designTokens& p = design(ui);
  // A group shows as folded only while the search is empty, matching buildRows, which ignores
  // folds during a search. The "other" group has no fold flag, so it never folds.
  const bool folded =
      row.folded != nullptr && *row.folded && core::trimSpace(app.DistrosPage.Query).empty();
  ui::Element el = ui.row(row.key).fillWidth().fillHeight().padding(0, 6).gap(5).radius(6);
  el.alignItems(ui::Align::Center).interactive().label(row.label);
  const ui::StateLook look =
      ui::stateLook(el, {.rest = {kTransparent, p.Text3}, .hover = {p.HoverSidebar, p.Text3}});
  el.background(look.tones.bg);
  el.children([&] {
    ui.icon(folded ? "chevron" : "chevron-down", 12, p.Text3);
    ui.text(row.label, oneLine(12, 500, p.Text3)).grow();
    ui::TextStyle count = textStyle(12, 400, p.Text3);
    count.tabular = true;
    ui.text(std::to_string(row.count), count);
  });
  // A click flips the fold even while searching, but the fold shows only after the search is
  // cleared. On the "other" group the click does nothing.
  if (el.clicked() && row.folded != nullptr) {
    *row.folded = !*row.folded;
    ui.invalidate();
  }
}

// A click selects the distribution; in the full-page layout it also opens
// the workspace in the directory's place.
void distroRow(App& app, ui::Ui& ui, const directoryRow& row, bool fullPage, bool focusSelected) {
  const theme::designTokens& p = design(ui);
  // A distribution row's index points into app.Distros, the list the cached rows were built from.
  const wsl::Distro& d = app.Distros[static_cast<size_t>(row.index)];
  // The row is highlighted only while the Distros page itself is showing, not while a tool page is
  // open.
  const bool selected = app.Nav.Page == Page::Distros && d.Name == app.Selected;
  ui::Element el = ui.row(row.key).fillWidth().fillHeight().padding(0, 8).gap(7).radius(6);
  el.alignItems(ui::Align::Center).interactive().label(d.Name).selected(selected);
  el.tooltip(d.Name + " · " + stateLabel(app, d.State));
  const ui::StateLook look = ui::stateLook(el,
                                           {.rest = {kTransparent, p.Text2},
                                            .hover = {p.HoverSidebar, p.Text},
                                            .selected = ui::Tones{p.AccentSoft, p.Text}},
                                           selected);
  el.background(ui::hoverColor(ui, el, "directory-bg", look.active, look.tones.bg));
  const ui::Color fg = look.tones.fg;
  el.children([&] {
    const ui::Color dot = d.State == wsl::State::Running      ? p.Success
                          : d.State == wsl::State::Transition ? p.Warning
                                                              : p.IdleDot;
    ui.box().size(6, 6).radius(3).noShrink().background(dot);
    ui.text(d.Name, oneLine(13, selected ? 500 : 400, fg)).grow();
    if (d.Default) ui.icon("star", 12, p.Accent).tooltip(app.t("distro.default"));
  });
  // When the keyboard moved the selection this frame, focus follows the newly selected row.
  if (selected && focusSelected) ui.requestFocus(el.id());
  if (el.clicked()) {
    app.Select(d.Name);
    app.Nav.Page = Page::Distros;
    // In the sidebar layout, Open is cleared and the workspace shows beside the list. In the full
    // page it is set, replacing the directory.
    app.DetailsPage.Open = fullPage;
    ui.invalidate();
  }
}

void noRows(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui.column("directory-empty")
      .fillWidth()
      .padding(12)
      .gap(8)
      .alignItems(ui::Align::Center)
      .children([&] {
        // Loading comes first. Then, if distributions exist, rows are hidden by the search or
        // filters. Otherwise there are no distributions at all.
        std::string_view key = app.Loading            ? "status.loading"
                               : !app.Distros.empty() ? "empty.search"
                                                      : "empty.title";
        ui::TextStyle st = paragraph(12, p.Text3, 1.35f);
        st.align = ui::TextAlign::Center;
        ui.text(app.t(key), st);
        // Only filters can hide rows that exist; with none there is nothing to clear.
        if (key != "empty.search") return;
        ui::actionButton(ui, app.t("filter.clear"), "refresh", ui::ghost,
                         {.key = "directory-clear-filters"})
            .onClick([&] { clearFilters(app); });
      });
}

// A tool link of the directory: a ghost button that can show the current
// page as selected.
void navButton(App& app, ui::Ui& ui, Page page, std::string_view labelKey, std::string_view icon) {
  const theme::designTokens& p = design(ui);
  const bool selected = app.Nav.Page == page;
  const std::string label = app.t(labelKey);
  ui::Element el =
      ui.row("directory-" + std::string(toName(page))).fillWidth().height(28).padding(0, 10).gap(8);
  el.radius(6).alignItems(ui::Align::Center).interactive().label(label).selected(selected);
  const ui::StateLook look = ui::stateLook(el,
                                           {.rest = {kTransparent, p.Text3},
                                            .hover = {p.HoverSidebar, p.Text},
                                            .press = ui::Tones{p.Line2, p.Text},
                                            .selected = ui::Tones{p.NavSelected, p.Text}},
                                           selected);
  el.background(ui::hoverColor(ui, el, "btn-bg", look.active, look.tones.bg));
  const ui::Color text = ui::hoverColor(ui, el, "btn-fg", look.active, look.tones.fg);
  el.children([&] {
    ui.icon(icon, 14, text);
    ui.text(label, oneLine(13, 500, text)).grow();
  });
  ui::applyPressScale(ui, el);
  // Navigating to a tool page closes both the details workspace and the settings page.
  if (el.clicked()) {
    app.Nav.Page = page;
    app.DetailsPage.Open = false;
    app.SettingsPage.Open = false;
    ui.invalidate();
  }
}

void toolsBlock(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui.column("directory-tools")
      .fillWidth()
      .noShrink()
      .padding(8)
      .gap(2)
      .border(1, p.Line1, ui::SideTop)
      .children([&] {
        navButton(app, ui, Page::Install, "nav.install", "plus");
        navButton(app, ui, Page::Backup, "nav.backup", "backup");
        navButton(app, ui, Page::Actions, "nav.actions", "actions");
        navButton(app, ui, Page::Activity, "nav.activity", "load");
        // A running notice shows while any task is active.
        if (std::ranges::any_of(app.TaskList,
                                [](const tasks::Task& t) { return tasks::active(t.State); })) {
          ui.box().padding(4, 10).children(
              [&] { ui.text(app.t("task.running"), oneLine(12, 400, p.Accent)); });
        }
      });
}

// The rows in a virtual list. The arrow keys move the selection and Enter
// opens it while the focus is on a row; they are read before the list is
// built so that the new selection shows (and keeps the focus) in this same
// frame.
void directoryList(App& app, ui::Ui& ui, ui::Element& area, const std::vector<directoryRow>& rows,
                   bool fullPage) {
  bool focusSelected = false;
  // Keys count only while focus is inside the list area, no text field is being edited, and no
  // overlay is open. Arrows typed in the search box therefore don't move the selection.
  if (area.focusWithin() && !ui.textInputActive() && !overlayOpen(app)) {
    if (ui.keyPressed(ui::Key::Down)) {
      stepDistroSelection(app, +1);
      focusSelected = true;
    } else if (ui.keyPressed(ui::Key::Up)) {
      stepDistroSelection(app, -1);
      focusSelected = true;
    } else if (ui.keyPressed(ui::Key::Enter, false) || ui.keyPressed(ui::Key::KeypadEnter, false)) {
      // Enter opens the workspace only in the full-page layout; in the sidebar it leaves Open
      // cleared.
      app.DetailsPage.Open = fullPage;
      ui.invalidate();
    }
  }
  {
    // The list works on a copy of the saved scroll state, which is written back after the list is
    // built so any ScrollTo it consumed is kept.
    ui::ListState list{app.DistrosPage.List.Scroll, app.DistrosPage.List.ScrollTo};
    ui::Element el = ui.virtualList(
        "directory-list", list, static_cast<int>(rows.size()),
        [&](int r) {
          // A negative index marks a group header.
          return rows[static_cast<size_t>(r)].index < 0 ? kHeaderRowHeight : kDistroRowHeight;
        },
        2,
        [&](int r) {
          const directoryRow& row = rows[static_cast<size_t>(r)];
          if (row.index < 0) {
            groupHeader(app, ui, row);
          } else {
            distroRow(app, ui, row, fullPage, focusSelected);
          }
        });
    el.grow().fillWidth().minHeight(0).padding(0, 8).label(app.t("nav.distros"));
    app.DistrosPage.List.Scroll = list.Scroll;
    app.DistrosPage.List.ScrollTo = list.ScrollTo;
  }
}

void notices(App& app, ui::Ui& ui) {
  // Nothing is built when both messages are empty.
  if (app.ListErr.empty() && app.ResourceNote.empty()) return;
  ui.column("directory-notices").fillWidth().noShrink().padding(0, 10).gap(8).children([&] {
    ui::notice(ui, app.ListErr, ui::NoticeKind::Failure, "list-error");
    ui::notice(ui, app.ResourceNote, ui::NoticeKind::Failure, "resource-note");
  });
}

}  // namespace

std::string stateLabel(const App& app, wsl::State state) {
  switch (state) {
    case wsl::State::Running: return app.t("distro.running");
    case wsl::State::Stopped: return app.t("distro.stopped");
    case wsl::State::Transition: return app.t("distro.transition");
    // Any state not listed reads as unknown.
    default: return app.t("distro.unknown");
  }
}

std::string stateText(const App& app, tasks::State state) {
  switch (state) {
    case tasks::State::Failed: return app.t("task.failed");
    case tasks::State::Pending: return app.t("task.pending");
    case tasks::State::Canceled: return app.t("task.canceled");
    case tasks::State::Succeeded: return app.t("task.succeeded");
    // Any task state not listed reads as running.
    default: return app.t("task.running");
  }
}

namespace {

bool cacheCurrent(const App& app, const DirectoryCache& c, std::string_view query) {
  const DistrosPageState& page = app.DistrosPage;
  // The cache is current only if rows exist and every input matches: trimmed query, both filters,
  // both folds, hold flag, language (labels are translated) and the whole distribution list. Held
  // states count only while holding.
  return c.rows && c.query == query && c.stateFilter == static_cast<int>(page.StateFilter) &&
         c.versionFilter == static_cast<int>(page.VersionFilter) &&
         c.runningFolded == page.RunningFolded && c.stoppedFolded == page.StoppedFolded &&
         c.holdGroups == page.HoldGroups && (!page.HoldGroups || c.heldStates == page.HeldStates) &&
         c.lang == app.Lang && c.distros == app.Distros;
}

std::vector<int> filterDistros(const App& app, const DirectoryCache& c) {
  // The matching is case-insensitive for ASCII only: the lowered query is searched in each
  // precomputed lowered name. For example, "Ub" matches "ubuntu-22".
  const std::string query = core::toLowerAscii(c.query);
  const DistrosPageState& page = app.DistrosPage;
  std::vector<int> out;
  out.reserve(app.Distros.size());
  for (size_t i = 0; i < app.Distros.size(); ++i) {
    const wsl::Distro& d = app.Distros[i];
    const VersionFilter version = page.VersionFilter;
    if (version != VersionFilter::All && d.Version != static_cast<int>(version)) continue;
    const StateFilter state = page.StateFilter;
    // The state filter uses the shown state, so while the groups are held a distribution that just
    // stopped stays under Running.
    const wsl::State shown = shownState(app, d);
    if (state == StateFilter::Running && shown != wsl::State::Running) continue;
    if (state == StateFilter::Stopped && shown != wsl::State::Stopped) continue;
    if (!query.empty() && c.lowered[i].find(query) == std::string::npos) continue;
    out.push_back(static_cast<int>(i));
  }
  return out;
}

// Builds each group's header followed by its members, in kGroups order. A group with no visible
// member gets no header. A folded group keeps its header and count but hides its members, except
// while searching. For example, three running and one stopped with Running folded gives three
// rows.
std::vector<directoryRow> buildRows(App& app, const std::vector<int>& visible) {
  // The fold of each group in kGroups; the last one does not fold.
  bool* folds[] = {&app.DistrosPage.RunningFolded, &app.DistrosPage.StoppedFolded, nullptr};
  const bool searching = !core::trimSpace(app.DistrosPage.Query).empty();
  std::vector<directoryRow> rows;
  rows.reserve(visible.size() + std::size(kGroups));
  for (size_t g = 0; g < std::size(kGroups); ++g) {
    const Group& group = kGroups[g];
    int count = 0;
    for (int i : visible) {
      count += group.holds(shownState(app, app.Distros[static_cast<size_t>(i)])) ? 1 : 0;
    }
    if (count == 0) continue;
    // A header row has index -1, carries its group's visible count and points at its fold flag.
    rows.push_back({"group-" + std::string(group.id), app.t(group.labelKey), -1, count, folds[g]});
    if (folds[g] != nullptr && *folds[g] && !searching) continue;
    for (int i : visible) {
      const wsl::Distro& d = app.Distros[static_cast<size_t>(i)];
      // A distribution row is keyed by identity and has no count or fold.
      if (group.holds(shownState(app, d))) rows.push_back({identity(d), d.Name, i, 0, nullptr});
    }
  }
  return rows;
}

// DistrosPage.Directory brought up to date with what the rows show.
const DirectoryCache& directoryCache(App& app) {
  DistrosPageState& page = app.DistrosPage;
  DirectoryCache& c = page.Directory;
  // The query is trimmed, so spaces around it neither rebuild the rows nor narrow the search.
  const std::string_view query = core::trimSpace(page.Query);
  if (cacheCurrent(app, c, query)) return c;
  // Lowered names are recomputed only when the distribution list itself changed.
  if (c.distros != app.Distros) {
    c.distros = app.Distros;
    c.lowered.clear();
    c.lowered.reserve(app.Distros.size());
    for (const wsl::Distro& d : app.Distros) c.lowered.push_back(core::toLowerAscii(d.Name));
  }
  c.query = query;
  c.stateFilter = static_cast<int>(page.StateFilter);
  c.versionFilter = static_cast<int>(page.VersionFilter);
  c.runningFolded = page.RunningFolded;
  c.stoppedFolded = page.StoppedFolded;
  c.holdGroups = page.HoldGroups;
  if (page.HoldGroups) {
    c.heldStates = page.HeldStates;
  } else {
    c.heldStates.clear();
  }
  c.lang = app.Lang;
  c.visible = filterDistros(app, c);
  // Each rebuild makes a new shared vector, so a caller still holding the old rows keeps them
  // alive.
  c.rows = std::make_shared<const std::vector<directoryRow>>(buildRows(app, c.visible));
  return c;
}

}  // namespace

// The reference points into the cache and stays valid only until the next rebuild.
const std::vector<int>& filteredDistros(App& app) { return directoryCache(app).visible; }

std::shared_ptr<const std::vector<directoryRow>> directoryRows(App& app) {
  return directoryCache(app).rows;
}

// Keeps the selection if it is visible. Otherwise it selects the first visible distribution, or
// clears the selection when none is visible.
void syncDistroSelection(App& app) {
  const std::vector<int>& visible = filteredDistros(app);
  for (int i : visible) {
    if (app.Distros[static_cast<size_t>(i)].Name == app.Selected) return;
  }
  if (!visible.empty()) {
    app.Select(app.Distros[static_cast<size_t>(visible.front())].Name);
    return;
  }
  app.clearSelection();
}

void stepDistroSelection(App& app, int delta) {
  // The shared pointer keeps these rows alive even if Select below causes a rebuild.
  const auto shared = directoryRows(app);
  const std::vector<directoryRow>& rows = *shared;
  std::vector<int> distroRows;
  int place = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].index < 0) continue;
    // `place` is the selected distribution's position among distribution rows, skipping headers,
    // or -1 when it isn't shown. Members of folded groups aren't rows, so they are skipped.
    if (app.Distros[static_cast<size_t>(rows[r].index)].Name == app.Selected && place < 0) {
      place = static_cast<int>(distroRows.size());
    }
    distroRows.push_back(static_cast<int>(r));
  }
  if (distroRows.empty()) return;
  // Clamped to the ends. For example, from place 3 of 4 rows, +1 stays at 3. From -1 (nothing
  // shown selected), either step lands on the first row.
  const int target = std::clamp(place + delta, 0, static_cast<int>(distroRows.size()) - 1);
  const directoryRow& row = rows[static_cast<size_t>(distroRows[static_cast<size_t>(target)])];
  app.Select(app.Distros[static_cast<size_t>(row.index)].Name);
  // ScrollTo takes the row's index in the full list, headers included.
  app.DistrosPage.List.ScrollTo = distroRows[static_cast<size_t>(target)];
  app.invalidate();
}

void viewDistroDirectory(App& app, ui::Ui& ui, DirectoryLayout layout) {
  const theme::designTokens& p = design(ui);
  const bool fullPage = layout == DirectoryLayout::FullPage;
  ui::Element dir =
      ui.column("distro-directory").fillHeight().gap(8).background(p.Sidebar).minHeight(0);
  if (fullPage) {
    dir.grow().fillWidth();
  } else {
    // In the sidebar the directory has a fixed width and a right rule.
    dir.width(kSidebarWidth).noShrink().border(1, p.Line1, ui::SideRight);
  }
  dir.children([&] {
    ui.column("directory-header")
        .fillWidth()
        .noShrink()
        .padding(ui::Edges{12, 10, 0, 10})
        .gap(8)
        .children([&] {
          searchBox(app, ui);
          stateFilter(app, ui);
          versionFilter(app, ui);
        });

    ui::Element area = ui.column("directory-list-area").grow().fillWidth().minHeight(0);
    // The hold is updated before the rows are fetched, so this frame's rows already reflect taking
    // or releasing it.
    holdGroups(app, area.containsPointer(), ui.frameNumber());
    // Holding the shared rows keeps them valid while the children below are built.
    const auto rows = directoryRows(app);
    area.children([&] {
      if (rows->empty()) {
        noRows(app, ui);
      } else {
        directoryList(app, ui, area, *rows, fullPage);
      }
    });
    // The full page hides the workspace, where these show otherwise.
    if (fullPage) notices(app, ui);
    toolsBlock(app, ui);
  });
}

void emptyState(App& app, ui::Ui& ui, bool search) {
  const theme::designTokens& p = design(ui);
  ui.column("empty-state")
      .grow()
      .fillWidth()
      .gap(10)
      .padding(28)
      .alignItems(ui::Align::Center)
      .justify(ui::Justify::Center)
      .children([&] {
        ui.box().size(44, 44).radius(12).background(p.SubtleFill).centerContent().children([&] {
          ui.icon("distros", 22, p.Text3);
        });
        ui::TextStyle title = textStyle(15, 600, p.Text);
        title.align = ui::TextAlign::Center;
        // `search` is true when distributions exist but none is selected. That state offers
        // clearing the filters; with no distributions it offers installing one.
        ui.text(app.t(search ? "empty.search" : "empty.title"), title);
        ui::TextStyle body = paragraph(13, p.Text3, 1.45f);
        body.align = ui::TextAlign::Center;
        ui.text(app.t(search ? "empty.searchBody" : "empty.body"), body).maxWidth(360);
        ui.spacer(1, 2);
        if (search) {
          ui::actionButton(ui, app.t("filter.clear"), "refresh", ui::secondary,
                           {.key = "empty-clear"})
              .onClick([&] { clearFilters(app); });
        } else {
          ui::actionButton(ui, app.t("header.install"), "plus", ui::primary,
                           {.key = "empty-install"})
              .onClick([&] { app.Nav.Page = Page::Install; });
        }
      });
}

void viewDistros(App& app, ui::Ui& ui, bool narrow) {
  const theme::designTokens& p = design(ui);
  // In a narrow window the directory takes the whole page until a distribution's workspace is
  // opened.
  if (narrow && !app.DetailsPage.Open) {
    viewDistroDirectory(app, ui, DirectoryLayout::FullPage);
    return;
  }
  // With the sidebar collapsed, a button to reopen it sits above the content.
  if (!narrow && app.Nav.SidebarCollapsed) {
    ui.row("sidebar-reopen").fillWidth().noShrink().padding(8, 20).children([&] {
      ui::iconButton(ui, app.t("sidebar.toggle"), "sidebar", {.key = "sidebar-expand"})
          .onClick([&] { app.Nav.SidebarCollapsed = false; });
    });
  }
  // The loading text replaces everything only while no distributions are known yet.
  if (app.Loading && app.Distros.empty()) {
    ui.column("distros-loading").grow().fillWidth().centerContent().children([&] {
      ui.text(app.t("status.loading"), textStyle(13, 400, p.Text3));
    });
    return;
  }
  std::optional<wsl::Distro> selected = app.SelectedDistro();
  if (!selected) {
    if (!app.ListErr.empty()) {
      const float margin = pageMargin(narrow);
      ui.column("distros-error")
          .fillWidth()
          .noShrink()
          .padding(ui::Edges{18, margin, 0, margin})
          .children([&] { ui::notice(ui, app.ListErr, ui::NoticeKind::Failure, "list-error"); });
    }
    // Without a selection, the empty state shows, preceded by the list error if there is one.
    emptyState(app, ui, !app.Distros.empty());
    return;
  }
  viewDistroWorkspace(app, ui, narrow, *selected);
}

}  // namespace quill::app
