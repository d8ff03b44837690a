/*
 * Holds the four listing languages as one constant table and looks one up by its key. English is
 * first, so any key not found in the table falls back to it.
 */
#include "wslsim/locale.h"

namespace quill::wslsim {

namespace {

// English first: the default. The translations follow the style of the
// real tool's (verbs for states in progress), not necessarily its words.
constexpr std::array<ListingLocale, 4> kLocales{{
    {"en",
     {"NAME", "STATE", "VERSION"},
     {"Running", "Stopped", "Installing", "Converting", "Uninstalling"},
     "The following is a list of valid distributions that can be installed.\n"
     "Install using 'wsl.exe --install <Distro>'.\n",
     {"NAME", "FRIENDLY NAME"}},
    {"zh",
     {"名称", "状态", "版本"},
     {"运行中", "已停止", "正在安装", "正在转换", "正在卸载"},
     "以下是可安装的有效分发的列表。\n使用 'wsl.exe --install <Distro>' 安装。\n",
     {"名称", "友好名称"}},
    {"de",
     {"NAME", "STATUS", "VERSION"},
     {"Wird ausgeführt", "Beendet", "Wird installiert", "Wird konvertiert", "Wird deinstalliert"},
     "Nachfolgend finden Sie eine Liste der gültigen Distributionen, die installiert werden "
     "können.\nInstallieren Sie mit 'wsl.exe --install <Distro>'.\n",
     {"NAME", "ANZEIGENAME"}},
    {"fr",
     {"NOM", "ÉTAT", "VERSION"},
     {"En cours d'exécution", "Arrêté", "Installation en cours", "Conversion en cours",
      "Désinstallation en cours"},
     "Voici la liste des distributions valides qui peuvent être installées.\n"
     "Installez-les avec 'wsl.exe --install <Distro>'.\n",
     {"NOM", "NOM CONVIVIAL"}},
}};

}  // namespace

// Linear search with exact, case-sensitive comparison of the whole key, so "EN" or "en-US" find
// nothing and give nullptr.
const ListingLocale* findLocale(std::string_view key) {
  for (const auto& l : kLocales) {
    if (l.key == key) return &l;
  }
  return nullptr;
}

const ListingLocale& listingLocale(const Switches& w) {
  const ListingLocale* l = findLocale(w.locale);
  // Any key not in the table, including an unset switch, gives the first entry (English), so
  // callers always get a reference and never have to test for null.
  return l != nullptr ? *l : kLocales.front();
}

}  // namespace quill::wslsim
