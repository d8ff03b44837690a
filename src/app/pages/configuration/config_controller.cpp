// The configuration editors' controller: reading and writing a
// distribution's /etc/wsl.conf and the global .wslconfig, structured field
// changes applied to the raw text, and the confirmation handlers of the
// editors. The views live in config_view.cpp and, for .wslconfig, the
// settings window (file_categories_view.cpp).
//
// The raw text is the single source of truth: every structured change goes
// through config::UpdateFields, so what the fields do not know survives.
// Results of reads and writes are matched against the editing target (a
// generation counter and the distribution's identity for wsl.conf, the path
// for .wslconfig) before they are applied.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/core/app.h"
#include "app/core/async.h"
#include "app/pages/configuration/config_state.h"
#include "config/fields.h"
#include "config/ini.h"
#include "config/wslconfig.h"
#include "core/paths.h"
#include "core/strings.h"

namespace quill::app {

namespace {

constexpr std::string_view kTargetChanged = "配置目标已变化，请重新读取";
constexpr std::string_view kNoPath = "配置路径为空";

// The most line numbers a warning lists before it stops with "…".
constexpr std::size_t kListedLines = 12;

}  // namespace

void App::ReadConf() {
  ConfigPageState& conf = ConfigPage;
  std::optional<wsl::Distro> d = SelectedDistro();
  if (!d) {
    conf.Err = "请先选择发行版";
    return;
  }
  conf.Msg.clear();
  conf.Err.clear();
  if (d->State == wsl::State::Running) {
    doReadConf(*d);
  } else {
    // Reading a stopped distribution's file starts it: ask first.
    Confirm = app::Confirm{.Kind = ConfirmKind::ReadConf, .Distro = *d};
  }
}

void App::doReadConf(const wsl::Distro& d) {
  ConfigPageState& conf = ConfigPage;
  clearConfigDrafts(conf);
  conf.Lines = {};
  const uint64_t generation = ++conf.Generation;
  conf.Loaded = false;
  conf.Busy = true;
  async(
      *this, [b = Backend, d](const quill::Context& ctx) { return b->ReadDistroConfig(ctx, d); },
      [this, generation, id = identity(d), name = d.Name](Result<std::string> read) {
        ConfigPageState& editor = ConfigPage;
        if (generation != editor.Generation) return;
        std::optional<wsl::Distro> selected = SelectedDistro();
        // Another installation took the name: Busy stays until the selection
        // changes, which resets the editor.
        if (!selected || identity(*selected) != id) return;
        editor.Busy = false;
        if (!read) {
          editor.Err = read.error().message();
          return;
        }
        if (Result<config::Document> doc = config::Document::Parse(*read); !doc) {
          editor.Err = doc.error().message();
          return;
        }
        editor.Target = name;
        editor.Text = *read;
        editor.Original = std::move(*read);
        editor.Identity = id;
        editor.Loaded = true;
        editor.Err.clear();
      });
}

void App::WriteConf() {
  ConfigPageState& conf = ConfigPage;
  std::optional<wsl::Distro> d = SelectedDistro();
  if (!d || !conf.Loaded || conf.Busy || identity(*d) != conf.Identity) {
    conf.Err = "请先成功读取当前发行版的配置";
    return;
  }
  if (!conf.Err.empty()) return;
  // The view lists the fields still refused.
  if (!applyConfigDrafts(DistroConfigFields, conf.Text, conf.Err)) return;
  Result<config::Document> doc = config::Document::Parse(conf.Text);
  if (!doc) {
    conf.Err = doc.error().message();
    return;
  }
  if (!acceptNotUnderstoodLines(conf.Lines, *doc)) return;
  app::Confirm c{
      .Distro = *d, .Text = conf.Text, .Original = conf.Original, .Identity = conf.Identity};
  if (core::isBlankUnicode(conf.Text)) {
    // Emptying the file is destructive whether or not the distribution runs.
    c.Kind = ConfirmKind::ClearConf;
    Confirm = std::move(c);
  } else if (d->State == wsl::State::Running) {
    writeConfVersion(conf.Text, conf.Original, conf.Identity, *d);
  } else {
    c.Kind = ConfirmKind::WriteConf;
    Confirm = std::move(c);
  }
}

void App::writeConfVersion(std::string text, std::string original, std::string id,
                           const wsl::Distro& d) {
  ConfigPageState& conf = ConfigPage;
  // The editor must still hold the file the text came from: a confirmation
  // raised for one distribution must not land after another was read.
  if (!conf.Loaded || identity(d) != id || id != conf.Identity) {
    conf.Err = std::string(kTargetChanged);
    return;
  }
  conf.Busy = true;
  const uint64_t generation = conf.Generation;
  async(
      *this,
      [b = Backend, d, text, original](const quill::Context& ctx) -> Result<std::string> {
        QUILL_ASSIGN_OR_RETURN(std::string current, b->ReadDistroConfig(ctx, d));
        if (current != original) {
          return fail("配置已被外部修改，请重新读取后合并", ErrorKind::Conflict);
        }
        if (auto* checked = extension<CheckedConfigBackend>(b.get())) {
          return checked->WriteDistroConfigChecked(ctx, d, text, original);
        }
        return b->WriteDistroConfig(ctx, d, text);
      },
      [this, generation, text, d](Result<std::string> written) {
        ConfigPageState& editor = ConfigPage;
        if (generation != editor.Generation) return;
        editor.Busy = false;
        if (!written) {
          editor.Loaded = false;  // the user must read again
          editor.Err = written.error().message();
          return;
        }
        Pending.distroConfigSaved(d);
        editor.Original = text;
        editor.Msg = t("settings.restartHint");
        // A file created by this write had nothing to back up.
        if (!written->empty()) editor.Msg += " " + t("settings.backupPath", *written);
        editor.Err.clear();
      });
}

void App::LoadWSLConfig() {
  GlobalConfigState& global = ConfigPage.Global;
  if (global.Path.empty()) {
    global.Err = std::string(kNoPath);
    return;
  }
  clearConfigDrafts(ConfigPage);
  global.Lines = {};
  async(
      *this,
      [path = global.Path](const quill::Context&) {
        return config::LoadFile(core::pathFromUtf8(path));
      },
      [this, path = global.Path](Result<config::LoadedFile> loaded) {
        GlobalConfigState& file = ConfigPage.Global;
        if (file.Path != path) return;
        if (!loaded) {
          file.Err = loaded.error().message();
          return;
        }
        file.Text = loaded->Doc.Bytes();
        file.Original = file.Text;
        file.Document = std::move(loaded->Doc);
        file.Exists = loaded->Existed;
        file.Err.clear();
        file.Msg = loaded->Existed ? std::string() : std::string("文件不存在，保存后创建");
      });
}

void App::saveWSLConfig(EmptyingFile emptying) {
  GlobalConfigState& global = ConfigPage.Global;
  if (!global.Err.empty()) return;
  // Typing not applied yet counts; the window lists the fields still refused.
  if (!applyConfigDrafts(GlobalConfigFields, global.Text, global.Err)) return;
  if (emptying == EmptyingFile::AskFirst && core::isBlankUnicode(global.Text) &&
      !core::isBlankUnicode(global.Original)) {
    Confirm = app::Confirm{
        .Kind = ConfirmKind::ClearGlobal, .Input = global.Path, .Original = global.Original};
    return;
  }
  if (!global.Document) {
    global.Err = "尚未加载 .wslconfig";
    return;
  }
  Result<config::Document> doc = config::Document::Parse(global.Text);
  if (!doc) {
    global.Err = doc.error().message();
    return;
  }
  if (global.Path.empty()) {
    global.Err = std::string(kNoPath);
    return;
  }
  if (!acceptNotUnderstoodLines(global.Lines, *doc)) return;
  async(
      *this,
      [path = global.Path, doc = *doc, original = global.Original,
       existed = global.Exists](const quill::Context&) {
        return config::SaveFileChecked(core::pathFromUtf8(path), doc, original, existed);
      },
      [this, path = global.Path, doc = *doc](Result<std::string> backup) {
        GlobalConfigState& file = ConfigPage.Global;
        if (!backup) {
          file.Err = backup.error().message();
          return;
        }
        if (file.Path != path) return;
        file.Original = doc.Bytes();
        file.Document = doc;
        file.Exists = true;
        Pending.wslConfigSaved(Distros);
        file.Err.clear();
        file.Msg = t("settings.restartHint");
        if (!backup->empty()) file.Msg += " · " + t("settings.backupPath", *backup);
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
  const std::string draftKey = configDraftKey(key);
  auto draft = ConfigPage.Drafts.find(draftKey);
  if (draft == ConfigPage.Drafts.end()) return;
  if (core::isBlankUnicode(draft->second)) {
    // A key cannot be removed here; the file keeps it as it is.
    ConfigPage.Drafts.erase(draft);
    ConfigPage.FieldErrs.erase(draftKey);
    errText.clear();
    return;
  }
  // Each field keeps its own error, so every refused field shows at once;
  // the draft stays so the user sees what they typed.
  std::string refused;
  if (commitConfigField(text, refused, section, name, draft->second)) {
    ConfigPage.Drafts.erase(draft);
    ConfigPage.FieldErrs.erase(draftKey);
    errText.clear();
  } else {
    ConfigPage.FieldErrs[draftKey] = std::move(refused);
  }
}

bool App::applyConfigDrafts(std::span<const ConfigFieldSpec> fields, std::string& text,
                            std::string& errText) {
  bool valid = true;
  for (const ConfigFieldSpec& f : fields) {
    leaveConfigField(f.Key, text, errText, f.Section, f.Name);
    if (ConfigPage.FieldErrs.contains(configDraftKey(f.Key))) valid = false;
  }
  return valid;
}

std::string App::refusedConfigFields(std::span<const ConfigFieldSpec> fields) const {
  std::vector<std::string> labels;
  for (const ConfigFieldSpec& f : fields) {
    if (ConfigPage.FieldErrs.contains(configDraftKey(f.Key))) labels.push_back(t(f.LabelKey));
  }
  if (labels.empty()) return {};
  return t("conf.fieldsRefused", core::join(labels, t("conf.listSeparator")));
}

bool App::acceptNotUnderstoodLines(LineWarning& warning, const config::Document& doc) {
  const std::vector<std::size_t> numbers = doc.NotUnderstoodLines();
  std::vector<std::string> bodies;
  bool seen = true;
  for (std::size_t n : numbers) {
    bodies.emplace_back(doc.LineText(n));
    if (!warning.Accepted.contains(bodies.back())) seen = false;
  }
  if (seen) {
    warning.Text.clear();
    return true;
  }
  std::vector<std::string> listed;
  for (std::size_t i = 0; i < numbers.size() && i < kListedLines; ++i) {
    listed.push_back(std::to_string(numbers[i]));
  }
  if (numbers.size() > kListedLines) listed.push_back("…");
  warning.Text = t("conf.notUnderstood", core::join(listed, t("conf.listSeparator")));
  warning.Accepted.insert(bodies.begin(), bodies.end());
  return false;
}

void App::registerConfigEditors() {
  auto& handlers = pages.Confirmations;
  handlers[ConfirmKind::ReadConf] = [](App& a, const app::Confirm& c) {
    // The selection may have moved while the dialog was open; a read for a
    // distribution no longer selected would be dropped and leave the editor
    // busy.
    std::optional<wsl::Distro> selected = a.SelectedDistro();
    if (!selected || identity(*selected) != identity(c.Distro)) {
      a.ConfigPage.Err = std::string(kTargetChanged);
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
    a.saveWSLConfig(EmptyingFile::Confirmed);
  };
}

}  // namespace quill::app
