// The configuration editors' controller: reading and writing a
// distribution's /etc/wsl.conf and the global .wslconfig, structured field
// changes applied to the raw text, and the confirmation handlers of the
// editors. The views live in config_view.cpp and settings_view.cpp.
//
// The raw text is the single source of truth: every structured change goes
// through config::UpdateFields, so what the fields do not know survives.
// Results of reads and writes are matched against the editing target (a
// generation counter and the distribution's identity for wsl.conf, the path
// for .wslconfig) before they are applied.
#include <span>
#include <string>
#include <utility>

#include "app/core/app.h"
#include "app/core/async.h"
#include "config/fields.h"
#include "config/ini.h"
#include "config/wslconfig.h"
#include "core/strings.h"

namespace quill::app {

namespace {

constexpr std::string_view kTargetChanged = "配置目标已变化，请重新读取";

bool blank(std::string_view text) { return core::trimUnicodeSpace(text).empty(); }

// The draft key of the structured text field `key`.
std::string draftKey(std::string_view key) { return "field:" + std::string(key); }

}  // namespace

void App::ReadConf() {
  std::optional<wsl::Distro> d = SelectedDistro();
  if (!d) {
    ConfErr = "请先选择发行版";
    return;
  }
  ConfMsg.clear();
  ConfErr.clear();
  if (d->State == wsl::State::Running) {
    doReadConf(*d);
  } else {
    // Reading a stopped distribution's file starts it: ask first.
    Confirm = app::Confirm{.Kind = ConfirmKind::ReadConf, .Distro = *d};
  }
}

void App::doReadConf(const wsl::Distro& d) {
  ConfigDrafts.clear();
  ConfigFocus.clear();
  const uint64_t generation = ++ConfGeneration;
  ConfLoaded = false;
  ConfBusy = true;
  async(
      *this, [b = Backend, d](const quill::Context& ctx) { return b->ReadDistroConfig(ctx, d); },
      [this, generation, id = identity(d), name = d.Name](Result<std::string> read) {
        if (generation != ConfGeneration) return;
        std::optional<wsl::Distro> selected = SelectedDistro();
        // Another installation took the name: ConfBusy stays until the
        // selection changes, which resets the editor.
        if (!selected || identity(*selected) != id) return;
        ConfBusy = false;
        if (!read) {
          ConfErr = read.error().message();
          return;
        }
        if (Result<config::Document> doc = config::Document::Parse(*read); !doc) {
          ConfErr = doc.error().message();
          return;
        }
        ConfTarget = name;
        ConfText = *read;
        ConfOriginal = std::move(*read);
        ConfIdentity = id;
        ConfLoaded = true;
        ConfErr.clear();
      });
}

void App::WriteConf() {
  std::optional<wsl::Distro> d = SelectedDistro();
  if (!d || !ConfLoaded || ConfBusy || identity(*d) != ConfIdentity) {
    ConfErr = "请先成功读取当前发行版的配置";
    return;
  }
  if (!ConfErr.empty()) return;
  if (Result<config::Document> doc = config::Document::Parse(ConfText); !doc) {
    ConfErr = doc.error().message();
    return;
  }
  app::Confirm c{.Distro = *d, .Text = ConfText, .Original = ConfOriginal, .Identity = ConfIdentity};
  if (blank(ConfText)) {
    // Emptying the file is destructive whether or not the distribution runs.
    c.Kind = ConfirmKind::ClearConf;
    Confirm = std::move(c);
  } else if (d->State == wsl::State::Running) {
    writeConfVersion(ConfText, ConfOriginal, ConfIdentity, *d);
  } else {
    c.Kind = ConfirmKind::WriteConf;
    Confirm = std::move(c);
  }
}

void App::writeConfVersion(std::string text, std::string original, std::string id,
                           const wsl::Distro& d) {
  // The editor must still hold the file the text came from: a confirmation
  // raised for one distribution must not land after another was read.
  if (!ConfLoaded || identity(d) != id || id != ConfIdentity) {
    ConfErr = std::string(kTargetChanged);
    return;
  }
  ConfBusy = true;
  const uint64_t generation = ConfGeneration;
  async(
      *this,
      [b = Backend, d, text, original](
          const quill::Context& ctx) -> Result<std::string> {
        QUILL_ASSIGN_OR_RETURN(std::string current, b->ReadDistroConfig(ctx, d));
        if (current != original) {
          return fail("配置已被外部修改，请重新读取后合并", ErrorKind::Conflict);
        }
        if (auto* checked = extension<CheckedConfigBackend>(b.get())) {
          return checked->WriteDistroConfigChecked(ctx, d, text, original);
        }
        return b->WriteDistroConfig(ctx, d, text);
      },
      [this, generation, text](Result<std::string> written) {
        if (generation != ConfGeneration) return;
        ConfBusy = false;
        if (!written) {
          ConfLoaded = false;  // the user must read again
          ConfErr = written.error().message();
          return;
        }
        ConfOriginal = text;
        ConfMsg = t("settings.restartHint") + " " + t("settings.backupPath", *written);
        ConfErr.clear();
      });
}

void App::LoadWSLConfig() {
  if (WSLConfigPath.empty()) {
    WSLConfigErr = "配置路径为空";
    return;
  }
  ConfigDrafts.clear();
  ConfigFocus.clear();
  async(
      *this, [path = WSLConfigPath](const quill::Context&) { return config::LoadFile(path); },
      [this, path = WSLConfigPath](Result<config::LoadedFile> loaded) {
        if (WSLConfigPath != path) return;
        if (!loaded) {
          WSLConfigErr = loaded.error().message();
          return;
        }
        WSLConfigText = loaded->Doc.Bytes();
        WSLConfigOriginal = WSLConfigText;
        WSLConfig = std::move(loaded->Doc);
        WSLConfigExists = loaded->Existed;
        WSLConfigErr.clear();
        WSLConfigMsg = loaded->Existed ? std::string() : std::string("文件不存在，保存后创建");
      });
}

void App::SaveWSLConfig() { saveWSLConfig(false); }

void App::saveWSLConfig(bool allowClear) {
  if (!WSLConfigErr.empty()) return;
  if (!allowClear && blank(WSLConfigText) && !blank(WSLConfigOriginal)) {
    Confirm = app::Confirm{.Kind = ConfirmKind::ClearGlobal,
                           .Input = WSLConfigPath,
                           .Original = WSLConfigOriginal};
    return;
  }
  if (!WSLConfig) {
    WSLConfigErr = "尚未加载 .wslconfig";
    return;
  }
  Result<config::Document> doc = config::Document::Parse(WSLConfigText);
  if (!doc) {
    WSLConfigErr = doc.error().message();
    return;
  }
  if (WSLConfigPath.empty()) {
    WSLConfigErr = "配置路径为空";
    return;
  }
  async(
      *this,
      [path = WSLConfigPath, doc = *doc, original = WSLConfigOriginal,
       existed = WSLConfigExists](const quill::Context&) {
        return config::SaveFileChecked(path, doc, original, existed);
      },
      [this, path = WSLConfigPath, doc = *doc](Result<std::string> backup) {
        if (!backup) {
          WSLConfigErr = backup.error().message();
          return;
        }
        if (WSLConfigPath != path) return;
        WSLConfigOriginal = doc.Bytes();
        WSLConfig = doc;
        WSLConfigExists = true;
        WSLConfigErr.clear();
        WSLConfigMsg = t("settings.restartHint");
        if (!backup->empty()) WSLConfigMsg += " · " + t("settings.backupPath", *backup);
      });
}

bool App::commitConfigField(std::string& text, std::string& errText, std::string_view section,
                            std::string_view name, std::string_view value) {
  const config::Field change{std::string(section), std::string(name), std::string(value)};
  Result<std::string> updated = config::UpdateFields(text, std::span(&change, 1));
  if (!updated) {
    errText = updated.error().message();
    return false;
  }
  text = std::move(*updated);
  errText.clear();
  return true;
}

void App::leaveConfigField(std::string_view key, std::string& text, std::string& errText,
                           std::string_view section, std::string_view name) {
  auto draft = ConfigDrafts.find(draftKey(key));
  if (draft == ConfigDrafts.end()) return;
  if (blank(draft->second)) {
    // A key cannot be removed here; the file keeps it as it is.
    ConfigDrafts.erase(draft);
    errText.clear();
    return;
  }
  // The draft stays on failure so the user sees what they typed.
  if (commitConfigField(text, errText, section, name, draft->second)) ConfigDrafts.erase(draft);
}

void App::registerConfigEditors() {
  auto& handlers = pages.Confirmations;
  handlers[ConfirmKind::ReadConf] = [](App& a, const app::Confirm& c) {
    // The selection may have moved while the dialog was open; a read for a
    // distribution no longer selected would be dropped and leave the editor
    // busy.
    std::optional<wsl::Distro> selected = a.SelectedDistro();
    if (!selected || identity(*selected) != identity(c.Distro)) {
      a.ConfErr = std::string(kTargetChanged);
      return;
    }
    a.doReadConf(c.Distro);
  };
  auto write = [](App& a, const app::Confirm& c) {
    a.writeConfVersion(c.Text, c.Original, c.Identity, c.Distro);
  };
  handlers[ConfirmKind::WriteConf] = write;
  handlers[ConfirmKind::ClearConf] = write;
  // ConfirmRun has already checked that the path and the original still match.
  handlers[ConfirmKind::ClearGlobal] = [](App& a, const app::Confirm&) {
    a.saveWSLConfig(true);
  };
}

}  // namespace quill::app
