/*
 * Builds content for each of the four file kinds from a generation number n and saves it through
 * the store the program uses for that file. The settingsOf, actionsOf, mirrorsOf and wslconfigOf
 * builders feed both contentOf and save, so the two always agree on the bytes for a given n. The
 * crash test can therefore compare a killed save's file with contentOf for the last or the next
 * generation. mayStay tells the test which files in the folder are not strays.
 */
#include "crash/saves.h"

#include <vector>

#include "actions/library_file.h"
#include "actions/service.h"
#include "config/wslconfig.h"
#include "core/format.h"
#include "mirror/config.h"
#include "settings/store.h"

namespace quill::crash {

namespace fs = std::filesystem;

namespace {

// A text whose length varies with n.
std::string filler(long n) { return std::string(static_cast<size_t>(n * 37 % 700), 'a' + n % 26); }

settings::Settings settingsOf(long n) {
  settings::Settings s = settings::Defaults();
  // The number and the filler make both the text and its length change with n: n=20 gives 740 %
  // 700 = 40 copies of 'u'.
  s.IDEPath = format("code-%d-%s", n, filler(n));
  return s;
}

std::vector<actions::Action> actionsOf(long n) {
  std::vector<actions::Action> list;
  // n % 4 + 1 actions, so the count cycles from one to four as n grows.
  for (long i = 0; i <= n % 4; ++i) {
    list.push_back(actions::Action{.ID = format("a%d", i),
                                   .Name = format("run %d", n),
                                   .Command = format("echo %s", filler(n + i)),
                                   .Scope = "all"});
  }
  return list;
}

mirror::Config mirrorsOf(long n) {
  mirror::Config c = mirror::BuiltinConfig();
  c.InstallRoot = format("C:\\WSL\\%d%s", n, filler(n));
  return c;
}

// Results of Set are discarded; memory cycles from 1GB to 64GB with n.
std::string wslconfigOf(long n) {
  config::Document doc;
  (void)doc.Set("wsl2", "memory", format("%dGB", n % 64 + 1));
  (void)doc.Set("wsl2", "kernelCommandLine", format("gen=%d%s", n, filler(n)));
  return doc.Bytes();
}

}  // namespace

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Settings: return "settings";
    case Kind::Actions: return "actions";
    case Kind::Mirrors: return "mirrors";
    case Kind::WslConfig: return "wslconfig";
  }
  // Reached only for a value that is none of the four enumerators.
  return "";
}

bool kindFromName(std::string_view name, Kind& kind) {
  // Linear search over AllKinds, matching each kind's name from kindName.
  for (Kind k : AllKinds) {
    if (kindName(k) == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

fs::path target(Kind kind, const fs::path& dir) {
  switch (kind) {
    case Kind::Settings: return dir / "settings.json";
    case Kind::Actions: return dir / "actions.json";
    case Kind::Mirrors: return dir / "mirrors.json";
    case Kind::WslConfig: return dir / ".wslconfig";
  }
  return {};
}

std::string contentOf(Kind kind, long n) {
  switch (kind) {
    case Kind::Settings: return settings::encode(settingsOf(n));
    case Kind::Actions: return actions::encodeActions(actionsOf(n));
    // contentOf must equal the saved bytes exactly, since the crash test compares them; for
    // mirrors that is the JSON plus a line feed.
    case Kind::Mirrors: return mirrorsOf(n).JSON() + "\n";
    case Kind::WslConfig: return wslconfigOf(n);
  }
  return {};
}

Status save(Kind kind, const fs::path& dir, long n) {
  const fs::path path = target(kind, dir);
  switch (kind) {
    case Kind::Settings: return settings::Store{path, {}}.Save(settingsOf(n));
    case Kind::Actions: return actions::Service(path).Save(actionsOf(n));
    case Kind::Mirrors: return mirror::Save(path, mirrorsOf(n));
    case Kind::WslConfig: {
      // As the editor saves: load, change, save unless someone else wrote.
      QUILL_ASSIGN_OR_RETURN(config::LoadedFile loaded, config::LoadFile(path));
      QUILL_ASSIGN_OR_RETURN(config::Document doc, config::Document::Parse(wslconfigOf(n)));
      // saved is not a Status, so its error is passed on through fail and success is turned into
      // ok().
      auto saved = config::SaveFileChecked(path, doc, loaded.Doc.Bytes(), loaded.Existed);
      if (!saved) return fail(saved.error());
      return ok();
    }
  }
  return ok();
}

bool mayStay(Kind kind, std::string_view name) {
  switch (kind) {
    case Kind::Settings: return name == "settings.json";
    case Kind::Actions: return name == "actions.json";
    // Mirrors may keep one .bak file and .wslconfig any file with the .wslconfig.bak- prefix;
    // every other name in the folder counts as a stray.
    case Kind::Mirrors: return name == "mirrors.json" || name == "mirrors.json.bak";
    case Kind::WslConfig: return name == ".wslconfig" || name.starts_with(".wslconfig.bak-");
  }
  return false;
}

}  // namespace quill::crash
