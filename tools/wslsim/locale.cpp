#include "wslsim/locale.h"

namespace quill::wslsim {

namespace {

// English first: the default. The translations follow the style of the
// real tool's (verbs for states in progress), not necessarily its words.
constexpr std::array<ListingLocale, 4> kLocales{{
    {"en",
     {"NAME", "STATE", "VERSION"},
     {"Running", "Stopped", "Installing", "Converting", "Uninstalling"},
     {"NAME", "FRIENDLY NAME"}},
    {"zh",
     {"名称", "状态", "版本"},
     {"运行中", "已停止", "正在安装", "正在转换", "正在卸载"},
     {"名称", "友好名称"}},
    {"de",
     {"NAME", "STATUS", "VERSION"},
     {"Wird ausgeführt", "Beendet", "Wird installiert", "Wird konvertiert", "Wird deinstalliert"},
     {"NAME", "ANZEIGENAME"}},
    {"fr",
     {"NOM", "ÉTAT", "VERSION"},
     {"En cours d'exécution", "Arrêté", "Installation en cours", "Conversion en cours",
      "Désinstallation en cours"},
     {"NOM", "NOM CONVIVIAL"}},
}};

}  // namespace

const ListingLocale* findLocale(std::string_view key) {
  for (const auto& l : kLocales) {
    if (l.key == key) return &l;
  }
  return nullptr;
}

const ListingLocale& listingLocale(const Switches& w) {
  const ListingLocale* l = findLocale(w.locale);
  return l != nullptr ? *l : kLocales.front();
}

}  // namespace quill::wslsim
