// Page notices: the one-line feedback of an action, kept where the user acted.
// Each notice lives at a place (the page, and the tab or distribution within
// it, see App::here()) and shows only there, so it never follows the user to
// another page, another tab or the settings window. A place holds at most one
// notice; a newer one replaces it.
//
// Errors stay until the user closes them. Success notices fade: the view
// stamps the frame time a notice is first drawn, and once it has shown for
// kSuccessSeconds the board drops it. Times are the toolkit's frame clock,
// which tests drive by hand.
//
// Tracked tasks report their end at the place that submitted them: the
// board remembers which task belongs where until settleTasks sees it finish.
//
// THREAD-SAFETY: UI thread only, like the rest of App.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/task.h"

namespace quill::app {

enum class NoticeTone { Success, Error };

// How long a success notice stays once drawn.
inline constexpr double kSuccessSeconds = 4.0;
// How long it takes to fade out at the end of that time.
inline constexpr double kNoticeFadeSeconds = 0.6;

struct PageNotice {
  std::string Text;
  NoticeTone Tone = NoticeTone::Success;
  std::optional<double> ShownAt;  // frame time of its first drawing
};

class NoticeBoard {
 public:
  // Replaces the notice at `place`; an empty text only clears it.
  void post(std::string_view place, NoticeTone tone, std::string text);
  void dismiss(std::string_view place);
  const PageNotice* find(std::string_view place) const;

  // The notice to draw at `place` at frame time `now`: stamps its first
  // drawing, and drops a success notice that has been shown long enough
  // (then none).
  const PageNotice* show(std::string_view place, double now);
  // The opacity of a notice shown at `now`: 1, falling to 0 over the last
  // kNoticeFadeSeconds of a success notice.
  static float opacity(const PageNotice& n, double now);
  // Seconds until the notice's look changes next (its fade starts or ends);
  // none for errors.
  static std::optional<double> nextChange(const PageNotice& n, double now);

  // Task `id` was submitted from `place`.
  void watchTask(std::string id, std::string place);
  // Watched tasks of `snapshot` that have finished, each once, with their
  // place; watched tasks gone from the snapshot are forgotten.
  std::vector<std::pair<std::string, tasks::Task>> settleTasks(
      const std::vector<tasks::Task>& snapshot);

 private:
  std::map<std::string, PageNotice, std::less<>> notices_;
  std::map<std::string, std::string, std::less<>> watched_;  // task ID -> place
};

}  // namespace quill::app
