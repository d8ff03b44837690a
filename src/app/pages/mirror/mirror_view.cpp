// The install page's mirror tab: the form that starts a mirror installation
// or a probe, the live status of the current or last run, the configured
// sources with their probe results and switches, and the JSON editor of the
// configuration. Everything is drawn from one snapshot of the run's status
// taken at the start, so a frame never mixes two states of a running task.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/pages/activity/activity_view.h"
#include "app/pages/install/name_field.h"
#include "app/pages/mirror/mirror_view.h"
#include "app/window/parts.h"
#include "core/format.h"
#include "core/units.h"
#include "platform/http_client.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

// Shows only the host of a source URL. The whole string is used when it does not parse or has no
// host.
std::string hostOf(const std::string& url) {
  auto parts = platform::ParseUrl(url);
  return parts && !parts->Host.empty() ? parts->Host : url;
}

// Monospace with tabular figures, so byte counts and percentages keep their width as they change.
ui::TextStyle mono(float size, ui::Color color) {
  ui::TextStyle st = textStyle(size, 400, color);
  st.family = ui::FontFamily::Mono;
  st.tabular = true;
  return st;
}

void digestBadge(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  const std::string& digest = app.MirrorPage.Config.SHA256;
  // Without a digest of its own, the install reads the publisher's list.
  if (digest.empty()) {
    ui::badge(ui, app.t("mirror.publishedDigest"), p.Text3, p.Line1);
    return;
  }
  // The badge is short; the whole digest is there to compare on hover.
  ui::badge(ui, "SHA-256 " + digest.substr(0, 8) + "…", p.Text3, p.Line1)
      .tooltip("SHA-256 " + digest);
}

// Both fields and both buttons are disabled while the frame's snapshot shows a run in progress.
void mirrorForm(App& app, ui::Ui& ui, const MirrorRunStatus& s) {
  const bool busy = s.running();
  ui.column().fillWidth().gap(10).children([&] {
    // Bound straight to MirrorPage.Name. The field trims only for its own check, and RunMirror
    // trims again when it copies the name into the job.
    newNameField(app, ui, "mirror-name", "", app.MirrorPage.Name, busy);
    pathField(app, ui, "mirror-dir", "mirror-directory", app.t("backup.dir"), app.MirrorPage.Dir,
              app.t("mirror.directoryHint"), "new-directory", busy);
    // Both runs stay on offer whatever the last one did, in the same places:
    // after a failed installation the first button says it retries.
    const bool retry = s.endedBadly() && s.Mode == MirrorRunMode::Install;
    ui.row().fillWidth().wrap().gap(8).children([&] {
      ui::actionButton(ui, app.t(retry ? "mirror.retry" : "mirror.install"),
                       retry ? "refresh" : "install", ui::primary,
                       {.key = "mirror-install", .disabled = busy})
          .onClick([&] { app.RunMirror(MirrorRunMode::Install); });
      ui::actionButton(ui, app.t("mirror.probe"), "load", ui::secondary,
                       {.key = "mirror-probe", .disabled = busy})
          .onClick([&] { app.RunMirror(MirrorRunMode::ProbeOnly); });
    });
  });
}

// The phase line appears only once a run has begun. The download figures appear only while the
// phase is Downloading.
void progressBlock(App& app, ui::Ui& ui, const MirrorRunStatus& s) {
  const theme::designTokens& p = design(ui);
  if (s.Phase != MirrorPhase::Idle) {
    ui::separator(ui);
    ui.row().fillWidth().wrap().gap(8).alignItems(ui::Align::Center).children([&] {
      ui.text(app.t("mirror.phase." + std::string(phaseName(s.Phase))), textStyle(13, 500, p.Text))
          .grow();
      if (!s.Source.empty()) ui::badge(ui, s.Source, p.Text2, p.Line1);
      // TaskID stays empty between the board moving to Probing and the task manager accepting the
      // submission. There is no cancel button during that window.
      if (s.running() && !s.TaskID.empty()) {
        ui::actionButton(ui, app.t("task.cancel"), "close", ui::secondary, {.key = "mirror-cancel"})
            .onClick([&] { askTaskCancel(app, ui, s.TaskID); });
      }
    });
  }
  // A negative BytesDone is clamped to 0 before the unsigned cast. A total of 0 or -1 shows only
  // the amount so far. With a known total, 50 of 200 MiB shows the pair followed by " · 25%" and a
  // meter at 0.25.
  if (s.Phase == MirrorPhase::Downloading) {
    const double done = static_cast<double>(s.BytesDone), total = static_cast<double>(s.BytesTotal);
    std::string amount = core::formatSize(static_cast<uint64_t>(std::max<int64_t>(s.BytesDone, 0)));
    if (s.BytesTotal > 0) {
      amount = core::formatSizePair(static_cast<uint64_t>(std::max<int64_t>(s.BytesDone, 0)),
                                    static_cast<uint64_t>(s.BytesTotal)) +
               format(" · %.0f%%", 100.0 * done / total);
    }
    ui.text(amount, mono(12, p.Text2));
    if (s.BytesTotal > 0) ui::kiteMeter(ui, "mirror-download-progress", done / total, p.Accent);
  }
  // One line per fallback message, in the order the run reported them.
  for (const std::string& failure : s.Failures) {
    ui.row().fillWidth().gap(6).alignItems(ui::Align::Start).children([&] {
      ui.icon("alert", 13, p.Warning);
      ui.text(app.t("mirror.fallbackNotice") + " · " + failure, paragraph(12, p.Text3, 1.4f))
          .grow()
          .minWidth(0);
    });
  }
  // The run's error comes from the snapshot, unlike the page's own Err notice drawn above.
  ui::notice(ui, s.Error, ui::NoticeKind::Failure, "mirror-run-error");
  // While running, only the cancel hint is shown. After an installation, the written size is the
  // total of the last report.
  if (s.running()) {
    ui.text(app.t("mirror.cancelHint"), paragraph(12, p.Text3, 1.4f));
  } else if (s.Phase == MirrorPhase::Done) {
    ui.text(app.t("mirror.written") + " " + core::formatSize(static_cast<uint64_t>(s.BytesTotal)),
            mono(12, p.Text3));
  }
}

// The last result of a source in arrival order, if any.
const mirror::ProbeResult* lastResult(const MirrorRunStatus& s, const std::string& id) {
  // Keeps overwriting on each match, so when a source was reported more than once its latest
  // result wins.
  const mirror::ProbeResult* found = nullptr;
  for (const mirror::ProbeResult& r : s.Results) {
    if (r.Source.ID == id) found = &r;
  }
  return found;
}

void sourceRow(App& app, ui::Ui& ui, const mirror::Source& src, const MirrorRunStatus& s,
               const std::string& best) {
  const theme::designTokens& p = design(ui);
  // The status text is chosen in order: disabled first, then the last probe's error, then its
  // latency and rate, and otherwise "not tested".
  std::string status;
  ui::Color statusColor = p.Text3;
  if (!src.Enabled) {
    status = app.t("mirror.disabled");
    statusColor = p.Text4;
  } else if (const mirror::ProbeResult* r = lastResult(s, src.ID)) {
    if (!r->Error.empty()) {
      status = r->Error;
      statusColor = p.Danger;
    } else {
      // Latency in whole milliseconds and a rate clamped at zero, giving text such as "120 ms ·
      // <size>/s".
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r->Latency).count();
      const double rate = std::max(r->BytesPerSecond, 0.0);
      status = format("%d ms · %s/s", ms, core::formatSize(static_cast<uint64_t>(rate)));
      statusColor = p.Text2;
    }
  } else {
    status = app.t("mirror.notTested");
  }
  ui.row(src.ID)
      .fillWidth()
      .padding(9, 14)
      .gap(10)
      .wrap()
      .alignItems(ui::Align::Center)
      .children([&] {
        ui.column().grow().minWidth(160).gap(3).children([&] {
          ui.row().fillWidth().gap(8).alignItems(ui::Align::Center).children([&] {
            ui.text(src.Name, oneLine(13, 500, p.Text)).shrink(1).minWidth(0).tooltip(src.Name);
            // The recommended badge goes only to an enabled source whose ID equals the top of the
            // ranking.
            if (src.Enabled && src.ID == best)
              ui::badge(ui, app.t("mirror.recommended"), p.Accent, p.AccentSoft);
          });
          ui.row().fillWidth().wrap().gap(5).children([&] {
            ui.text(hostOf(src.URL), paragraph(12, p.Text3, 1.35f));
            ui.text("·", paragraph(12, p.Text3, 1.35f));
            ui.text(status, paragraph(12, statusColor, 1.35f)).shrink(1).minWidth(0);
          });
        });
        // `on` is a local copy. The callback captures the source ID by value and passes the change
        // to SetMirrorSourceEnabled, which rewrites both Config and ConfigText.
        bool on = src.Enabled;
        const std::function<void(bool)> changed[] = {
            [&app, id = src.ID](bool v) { app.SetMirrorSourceEnabled(id, v); }};
        ui::kiteSwitch(ui, "mirror-source-" + src.ID, src.Name, on, changed);
      });
}

void sourceList(App& app, ui::Ui& ui, const MirrorRunStatus& s) {
  const theme::designTokens& p = design(ui);
  // The best source is the top of Rank over this frame's results. It is empty when nothing was
  // probed or nothing ranked.
  const std::vector<mirror::ProbeResult> ranked = mirror::Rank(s.Results);
  const std::string best = ranked.empty() ? std::string() : ranked.front().Source.ID;
  // Drawn from a copy: a switch rewrites the configuration while the rows
  // are being built.
  const std::vector<mirror::Source> sources = app.MirrorPage.Config.Sources;
  ui.column().fillWidth().gap(6).children([&] {
    ui::settingGroupLabel(ui, app.t("mirror.results"));
    ui::settingGroup(ui, "mirror-sources").children([&] {
      for (size_t i = 0; i < sources.size(); ++i) {
        if (i > 0) ui::insetSeparator(ui);
        sourceRow(app, ui, sources[i], s, best);
      }
    });
    // The probe hint is shown only while no results have arrived since the board was last reset.
    if (s.Results.empty()) {
      ui.box().padding(0, 4).children(
          [&] { ui.text(app.t("mirror.probeHint"), paragraph(12, p.Text3, 1.35f)); });
    }
  });
}

void configPanel(App& app, ui::Ui& ui, bool busy) {
  const theme::designTokens& p = design(ui);
  MirrorPageState& page = app.MirrorPage;
  ui::panel(ui, "mirror-config").children([&] {
    ui.text(app.t("mirror.configHint"), paragraph(12, p.Text3, 1.4f));
    ui.column().fillWidth().gap(10).children([&] {
      // Edits ConfigText in place. Config changes only when SaveMirrorConfig parses, checks and
      // stores that text.
      ui::editor(ui, "mirror-config-json", app.t("mirror.configure"), page.ConfigText,
                 page.CaretTop, 260)
          .disabled(busy);
      // CaretTop is a one-shot request, cleared right after the editor has been given it.
      page.CaretTop = false;
      ui.row().fillWidth().wrap().gap(8).children([&] {
        ui::actionButton(ui, app.t("mirror.saveConfig"), "check", ui::primary,
                         {.key = "mirror-save", .disabled = busy})
            .onClick([&] { app.SaveMirrorConfig(); });
        ui::actionButton(ui, app.t("mirror.resetConfig"), "refresh", ui::secondary,
                         {.key = "mirror-reset", .disabled = busy})
            .onClick([&] { app.ResetMirrorConfig(); });
      });
    });
    // The file path appears only when there is a data folder to save into. Without one, saving
    // keeps the configuration in memory only.
    if (!page.ConfigPath.empty()) {
      ui::TextStyle st = mono(12, p.Text3);
      st.truncate = true;
      ui.text(page.ConfigPath, st).fillWidth().minWidth(0).tooltip(page.ConfigPath);
    }
  });
}

}  // namespace

void viewMirrorInstall(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  MirrorPageState& page = app.MirrorPage;
  app.keepMirrorPrefillFree();  // the list may have changed since the last frame
  const MirrorRunStatus s = page.Status->snapshot();
  ui::panel(ui, "mirror-panel").children([&] {
    ui.row().fillWidth().wrap().gap(8).alignItems(ui::Align::Center).children([&] {
      ui.text(page.Config.Image, textStyle(15, 600, p.Text)).grow();
      digestBadge(app, ui);
    });
    ui.text(app.t("mirror.integrity"), paragraph(12, p.Text3, 1.4f));
    mirrorForm(app, ui, s);
    // Err and Msg are page state read live, not taken from the snapshot, because the UI thread
    // alone sets them.
    ui::notice(ui, page.Err, ui::NoticeKind::Failure, "mirror-error");
    ui::notice(ui, page.Msg, ui::NoticeKind::Info, "mirror-message");
    progressBlock(app, ui, s);
  });
  sourceList(app, ui, s);
  ui::actionButton(ui, app.t("mirror.configure"), "settings", ui::ghost,
                   {.key = "mirror-configure"})
      .alignSelf(ui::Align::Start)
      .onClick([&] {
        // Toggling also sets CaretTop, so the editor opens with its caret at the top. When
        // closing, the flag simply waits for the next opening.
        page.ConfigOpen = !page.ConfigOpen;
        page.CaretTop = true;
        ui.invalidate();
      });
  // The editor and its buttons lock while a run is busy, in line with the running check in
  // SaveMirrorConfig.
  if (page.ConfigOpen) configPanel(app, ui, s.running());
}

}  // namespace quill::app
