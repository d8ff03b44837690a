/*
 * Draws the notice waiting for the user's current place as a card floating at the bottom of the
 * page column. viewPageNotice asks App::Notices for the notice of App::here, falls back to the
 * parent place, and keeps frames coming while the notice fades. It then lays a full-size absolute
 * column whose end-justified, centred content puts the card at the bottom. noticeCard builds the
 * card itself: a tone-coloured icon, a height-capped scrolling text, and a close button that
 * dismisses the notice of the place it was shown for.
 */
#include "app/window/page_notice.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/window/parts.h"
#include "ui/kit.h"

namespace quill::app {

void noticeCard(App& app, ui::Ui& ui, std::string_view place, const PageNotice& n) {
  const theme::designTokens& p = design(ui);
  const bool error = n.Tone == NoticeTone::Error;
  const ui::Color fg = error ? p.Danger : p.Success;
  // Opaque: the card floats over the page's own text.
  const ui::Color fill = theme::mix(p.Dark ? 0.16f : 0.09f, p.Surface, fg);
  const std::string shown = ui::noticeText(n.Text);
  ui::Element card = ui.row(error ? "page-notice-error" : "page-notice-success");
  card.fillWidth().gap(8).padding(ui::Edges{8, 12, 8, 8}).radius(8);
  card.border(1, theme::mix(0.4f, p.Surface, fg)).background(fill);
  card.shadow({{0, 6}, 18, theme::withAlpha(theme::Black, p.Dark ? 90 : 40), -4});
  card.alignItems(ui::Align::Start).blockInput();
  card.label(app.t(error ? "notice.error" : "notice.success"));
  // The opacity follows the notice's fade at the frame's time; viewPageNotice schedules the frames
  // that make this animate.
  card.opacity(NoticeBoard::opacity(n, ui.now()));
  card.enter(ui::noticeEnter).exit(ui::noticeExit);
  card.children([&] {
    ui.box().padding(ui::Edges{5.8f, 0, 0, 4}).noShrink().children([&] {
      ui.icon(error ? "alert" : "check", 14, fg);
    });
    // Long texts scroll inside the card rather than growing it: at most 30% of the viewport height
    // but never under 60, e.g. a 400-high viewport caps it at 120, a 150-high one at 60.
    ui.scrollArea("page-notice-text")
        .grow()
        .minWidth(0)
        .maxHeight(std::max(60.f, ui.viewport().y * 0.3f))
        .padding(ui::Edges{4, 0, 4, 0})
        .children([&] { ui.text(shown, paragraph(12, error ? p.Danger : p.Text, 1.4f)); });
    const std::string close = app.t("notice.close");
    ui::iconButton(ui, close, "close", {.key = "page-notice-close", .tooltip = close})
        .onClick([&app, place = std::string(place), &ui] {
          app.Notices.dismiss(place);
          ui.invalidate();
        });
  });
}

void viewPageNotice(App& app, ui::Ui& ui, bool narrow) {
  const double now = ui.now();
  std::string place = app.here();
  // The narrow layout's list stands in for no distribution's page: what was
  // said on one waits there, rather than covering the list's navigation.
  const bool narrowList = narrow && app.Nav.Page == Page::Distros && !app.DetailsPage.Open;
  const PageNotice* n = narrowList ? nullptr : app.Notices.show(place, now);
  // The parent place's notice is tried when the place has none or is suppressed; an empty parent
  // means there is nothing to ask.
  if (!n) {
    place = std::string(App::parentPlace(place));
    if (!place.empty()) n = app.Notices.show(place, now);
  }
  if (!n) return;
  // With no next change pending, no extra frame is requested at all.
  if (std::optional<double> next = NoticeBoard::nextChange(*n, now)) {
    // Frame by frame while it fades, else once when the fade begins.
    if (NoticeBoard::opacity(*n, now) < 1.f) {
      ui.invalidate();
    } else {
      ui.wakeAfter(*next);
    }
  }
  const float margin = pageMargin(narrow);
  ui.column("page-notice-layer")
      .absolute({0, 0})
      .fillWidth()
      .fillHeight()
      .justify(ui::Justify::End)
      .alignItems(ui::Align::Center)
      .padding(margin)
      .children([&] {
        ui.box("page-notice").fillWidth().maxWidth(720).children([&] {
          noticeCard(app, ui, place, *n);
        });
      });
}

}  // namespace quill::app
