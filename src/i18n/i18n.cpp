#include "i18n/i18n.h"

#include <map>
#include <mutex>
#include <vector>

#include "i18n/catalog.h"
#include "i18n/merge.h"
#include "i18n/mirror.h"
#include "i18n/visual.h"
#include "i18n/workbench.h"

namespace quill::i18n {
namespace {

// A repeated key inside one group would silently lose its first pair.
static_assert(repeatedKey(CatalogGroup).empty(), "a key is defined twice in the catalog group");
static_assert(repeatedKey(MirrorGroup).empty(), "a key is defined twice in the mirror group");
static_assert(repeatedKey(VisualGroup).empty(), "a key is defined twice in the visual group");
static_assert(repeatedKey(WorkbenchGroup).empty(), "a key is defined twice in the workbench group");

constexpr std::size_t KeyCount =
    distinctKeys({CatalogGroup, MirrorGroup, VisualGroup, WorkbenchGroup});

// Built by the compiler: no start-up work, no initialisation order to mind.
constinit const Catalogue<KeyCount> Messages{CatalogGroup, MirrorGroup, VisualGroup,
                                             WorkbenchGroup};

// Texts handed out for keys without an entry, kept so a view of them stays
// valid. Never destroyed, so lookups during static destruction still work.
class MissingTexts {
 public:
  std::string_view text(std::string_view key) {
    std::lock_guard lock(mu_);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
      std::string text(key);
      text += MissingNote;
      it = texts_.emplace(std::string(key), std::move(text)).first;
    }
    return it->second;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string, std::less<>> texts_;
};

MissingTexts& missingTexts() {
  static auto* texts = new MissingTexts;
  return *texts;
}

bool english(std::string_view lang) { return lang == "en"; }

}  // namespace

std::string_view T(std::string_view lang, std::string_view key) {
  const Entry* e = Messages.find(key);
  if (e == nullptr) return missingTexts().text(key);
  return english(lang) ? e->En : e->Zh;
}

std::string TArgs(std::string_view lang, std::string_view key, std::span<const FormatArg> args) {
  const Entry* e = Messages.find(key);
  if (e == nullptr) {
    std::string text(key);
    text += MissingNote;
    return text;
  }
  if (!english(lang)) return args.empty() ? std::string(e->Zh) : formatArgs(e->Zh, args);
  if (args.empty()) return std::string(e->En);
  // With too few arguments the reordering has nothing to take; the formatter
  // then marks the missing ones as it would in the caller's order.
  if (e->EnOrder.empty() || args.size() < e->EnOrder.size) return formatArgs(e->En, args);
  std::vector<FormatArg> ordered;
  ordered.reserve(args.size());
  for (std::size_t i = 0; i < e->EnOrder.size; ++i) ordered.push_back(args[e->EnOrder.index[i]]);
  for (std::size_t i = e->EnOrder.size; i < args.size(); ++i) ordered.push_back(args[i]);
  return formatArgs(e->En, ordered);
}

bool Has(std::string_view key) { return Messages.find(key) != nullptr; }

std::span<const Entry> Entries() { return Messages.entries(); }

}  // namespace quill::i18n
