/*
 * Converts pages to and from their names through one table, so toName and pageNamed agree; an
 * unknown name gives none, a missing page an empty name.
 */
#include "app/core/navigation_state.h"

#include "app/core/enum_names.h"

namespace quill::app {

namespace {

constexpr NameTable<Page, 5> kPageNames = {{
    {Page::Distros, "distros"},
    {Page::Install, "install"},
    {Page::Backup, "backup"},
    {Page::Actions, "actions"},
    {Page::Activity, "activity"},
}};

}  // namespace

std::string_view toName(Page page) { return nameIn(kPageNames, page); }

std::optional<Page> pageNamed(std::string_view name) { return valueIn(kPageNames, name); }

}  // namespace quill::app
