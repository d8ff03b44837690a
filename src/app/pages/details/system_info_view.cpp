// The fastfetch-style system-information panel the overview unfolds: a
// prompt line, the distribution family's logo beside the facts
// fastfetchRows gives, and the palette strip. It reads the details
// LoadDetails brought in (details_controller.cpp).
#include <string>
#include <vector>

#include "app/pages/details/details_view.h"
#include "app/pages/details/system_info.h"
#include "app/window/parts.h"
#include "theme/color.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

ui::TextStyle mono(float size, int weight, ui::Color color, float lineHeightPx = 0) {
  ui::TextStyle st = textStyle(size, weight, color);
  st.family = ui::FontFamily::Mono;
  if (lineHeightPx > 0) st.lineHeight = lineHeightPx / size;
  return st;
}

std::string trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// "❯ fastfetch --distro name" and, for a running distribution, the button
// that loads the details again.
void promptLine(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  ui.row("ff-header").fillWidth().gap(8).alignItems(ui::Align::Center).children([&] {
    // The prompt mark "❯" as an icon: the bundled fonts have no glyph for it.
    ui.icon("chevron", 13, p.Success);
    ui.text("fastfetch", mono(13, 600, p.Text));
    ui::TextStyle distro = mono(13, 400, p.Text3);
    distro.truncate = true;
    ui.text("--distro " + d.Name, distro).grow().minWidth(0);
    if (d.State == wsl::State::Running) {
      ui::iconButton(ui, app.t("detail.readOS"), "refresh", {.key = "ff-refresh"}).onClick([&] {
        app.LoadDetails();
        ui.invalidate();
      });
    }
  });
}

// user@host, a rule, the facts and the palette strip.
void facts(App& app, ui::Ui& ui, const wsl::Distro& d, const distroArt& art) {
  const theme::designTokens& p = design(ui);
  const wsl::FastfetchInfo& fetch = app.DetailsPage.Info.Fetch;
  const std::vector<ffRow> rows = fastfetchRows(app, d);
  ui.column("ff-info").grow().width(0).minWidth(280).gap(2).children([&] {
    ui.row("ff-title").gap(0).alignItems(ui::Align::Center).children([&] {
      ui.text(fetch.User.empty() ? std::string("wsl") : fetch.User, textStyle(14, 700, art.color));
      ui.text("@", textStyle(14, 400, p.Text3));
      ui.text(fetch.Host.empty() ? d.Name : fetch.Host, textStyle(14, 700, art.color));
    });
    ui.box("ff-rule").padding(ui::Edges{4, 0, 6, 0}).children([&] {
      ui.box().size(196, 1).background(p.Line2);
    });
    for (const ffRow& r : rows) {
      ui.row(r.key).fillWidth().gap(10).alignItems(ui::Align::Start).children([&] {
        ui::TextStyle key = mono(13, 600, art.color, 20);
        key.truncate = true;
        ui.text(r.key + ":", key).width(84).noShrink();
        ui::TextStyle value = mono(13, 400, p.Text, 20);
        value.wrap = true;
        value.tabular = true;
        ui.text(r.val, value).grow().width(0).minWidth(0);
      });
    }
    ui.column("ff-palette").padding(ui::Edges{12, 0, 0, 0}).children([&] {
      ui.column().radius(4).clip().children([&] {
        for (const auto& line : fastfetchPalette) {
          ui.row().children([&] {
            for (const theme::Color& c : line) ui.box().size(22, 12).background(c);
          });
        }
      });
    });
  });
}

}  // namespace

void viewSystemInfoPanel(App& app, ui::Ui& ui, const wsl::Distro& d, bool wide) {
  const theme::designTokens& p = design(ui);
  distroArt art = distroASCII(d.Name, app.DetailsPage.Info.Fetch.OSID, p);
  // Logo colours are picked for dark backgrounds; keep them readable on light ones.
  if (!p.Dark) art.color = theme::ensureContrast(false, art.color, p.Surface);

  ui.column("fastfetch-" + identity(d)).fillWidth().gap(16).children([&] {
    promptLine(app, ui, d);
    ui.row("ff-body")
        .fillWidth()
        .gap(28)
        .crossGap(16)
        .wrap(!wide)
        .alignItems(ui::Align::Start)
        .children([&] {
          ui.column("ff-logo")
              .noShrink()
              .minWidth(176)
              .padding(ui::Edges{2, 6, 0, 0})
              .children([&] {
                for (std::string_view line : art.lines)
                  ui.text(trimRight(line), mono(12, 600, art.color, 17));
              });
          facts(app, ui, d, art);
        });
  });
}

}  // namespace quill::app
