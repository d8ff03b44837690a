// What the system-information showcase shows, computed apart from drawing
// it: the ASCII logo of a distribution family, the coloured letter badge
// other pages reuse, and the key/value rows of the fastfetch-style card built
// from App's details, the system's WSL versions, the resource samples and the
// distribution record.
//
// Nothing here draws or starts work; system_info_view.cpp draws the card and
// details_controller.cpp loads the details it reads.
//
// THREAD-SAFETY: plain values and pure functions; fastfetchRows reads App
// and so belongs to the UI thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "theme/color.h"
#include "theme/tokens.h"
#include "wsl/distro.h"

namespace quill::app {

class App;

// An ASCII logo: its colour and its lines (trailing blanks kept as drawn).
struct distroArt {
  theme::Color color;
  std::vector<std::string_view> lines;
};

// The logo of the first family whose fragment occurs in the lower-cased
// "osID name" (arch, ubuntu, debian, alpine, fedora, kali, suse, nix, in
// that order), else a generic figure in the palette's accent.
distroArt distroASCII(std::string_view name, std::string_view osID,
                      const theme::designTokens& tokens);

struct distroBadge {
  std::string letter;  // first character of the trimmed name, upper-cased; "L" for none
  distroArt art;
};
// The letter badge of the online install list.
distroBadge distroEmblem(std::string_view name, const theme::designTokens& tokens);

// One line of the showcase.
struct ffRow {
  std::string key;
  std::string val;
  friend bool operator==(const ffRow&, const ffRow&) = default;
};
// The rows of `d`'s card, in display order, each only when it has a value.
std::vector<ffRow> fastfetchRows(const App& app, const wsl::Distro& d);

// The two rows of the palette strip.
extern const std::array<std::array<theme::Color, 8>, 2> fastfetchPalette;

}  // namespace quill::app
