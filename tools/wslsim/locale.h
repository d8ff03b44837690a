// The display languages the simulated wsl.exe can print its listings in:
// the --list --verbose header and state words, and the --list --online
// text and header. Real wsl.exe translates all of them, so a listing in German or
// French has state words of several words and headers without NAME.
//
// THREAD-SAFETY: constant tables; read from any thread.
#pragma once

#include <array>
#include <string_view>

#include "wslsim/state.h"

namespace quill::wslsim {

struct ListingLocale {
  std::string_view key;                           // "en", "zh", "de", "fr"
  std::array<std::string_view, 3> verboseHeader;  // name, state, version columns
  // Indexed by DistroState: Running, Stopped, Installing, Converting, Uninstalling.
  std::array<std::string_view, 5> stateWords;
  std::string_view onlineIntro;                  // the text above the online table
  std::array<std::string_view, 2> onlineHeader;  // name, friendly name columns
};

// The locale with this key; nullptr for an unknown one.
const ListingLocale* findLocale(std::string_view key);
// The locale a switches value selects (English when none or unknown).
const ListingLocale& listingLocale(const Switches& w);

}  // namespace quill::wslsim
