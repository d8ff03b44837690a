/*
 * Keeps one notice per place and the place of each watched task, in two maps. The view calls show
 * each frame, which stamps a notice's first drawing and expires a success notice, then opacity and
 * nextChange to fade it and to know when to redraw. settleTasks matches the watched tasks against
 * a snapshot and hands back those that ended.
 */
#include "app/core/notices.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quill::app {

void NoticeBoard::post(std::string_view place, NoticeTone tone, std::string text) {
  if (text.empty()) {
    dismiss(place);
    return;
  }
  // ShownAt starts empty, so a replacing notice gets its full time from its own first drawing.
  notices_.insert_or_assign(std::string(place), PageNotice{std::move(text), tone, std::nullopt});
}

void NoticeBoard::dismiss(std::string_view place) {
  if (auto it = notices_.find(place); it != notices_.end()) notices_.erase(it);
}

const PageNotice* NoticeBoard::find(std::string_view place) const {
  auto it = notices_.find(place);
  return it == notices_.end() ? nullptr : &it->second;
}

const PageNotice* NoticeBoard::show(std::string_view place, double now) {
  auto it = notices_.find(place);
  if (it == notices_.end()) return nullptr;
  PageNotice& n = it->second;
  if (!n.ShownAt) n.ShownAt = now;
  if (n.Tone == NoticeTone::Success && now - *n.ShownAt >= kSuccessSeconds) {
    notices_.erase(it);
    return nullptr;
  }
  return &n;
}

float NoticeBoard::opacity(const PageNotice& n, double now) {
  // Errors, and notices not drawn yet, are fully opaque.
  if (n.Tone != NoticeTone::Success || !n.ShownAt) return 1.f;
  const double left = kSuccessSeconds - (now - *n.ShownAt);
  if (left >= kNoticeFadeSeconds) return 1.f;
  // Example: shown at 10.0, now 13.7: left is 0.3, so the opacity is 0.3 / 0.6 = 0.5.
  return static_cast<float>(std::clamp(left / kNoticeFadeSeconds, 0.0, 1.0));
}

std::optional<double> NoticeBoard::nextChange(const PageNotice& n, double now) {
  if (n.Tone != NoticeTone::Success) return std::nullopt;
  const double age = n.ShownAt ? now - *n.ShownAt : 0;
  const double fadeStart = kSuccessSeconds - kNoticeFadeSeconds;
  // Example: age 1.0 gives 2.4 seconds until the fade starts at 3.4; age 3.7 gives 0.3 until it
  // ends.
  if (age < fadeStart) return fadeStart - age;
  return std::max(0.0, kSuccessSeconds - age);
}

void NoticeBoard::watchTask(std::string id, std::string place) {
  watched_.insert_or_assign(std::move(id), std::move(place));
}

std::vector<std::pair<std::string, tasks::Task>> NoticeBoard::settleTasks(
    const std::vector<tasks::Task>& snapshot) {
  std::vector<std::pair<std::string, tasks::Task>> ended;
  if (watched_.empty()) return ended;
  std::set<std::string_view> kept;
  for (const tasks::Task& t : snapshot) {
    auto it = watched_.find(t.ID);
    if (it == watched_.end()) continue;
    // Active tasks stay watched; finished ones are returned and then forgotten, so each is
    // reported once.
    if (tasks::active(t.State)) {
      kept.insert(t.ID);
      continue;
    }
    ended.emplace_back(it->second, t);
  }
  // Removes finished IDs and IDs missing from the snapshot alike.
  std::erase_if(watched_, [&](const auto& entry) { return !kept.contains(entry.first); });
  return ended;
}

}  // namespace quill::app
