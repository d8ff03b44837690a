// The configuration editors on screen: the workspace's configuration tab
// (read, structured switches and fields, save from the bottom bar) and the
// structured .wslconfig fields of the settings window (drafts, errors, the
// networking-mode menu).
#include <gtest/gtest.h>

#include <filesystem>

#include "config/ini.h"
#include "core/files.h"
#include "support/temp_dir.h"
#include "support/ui_elements.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

namespace fs = std::filesystem;

// ReadDistroConfig records the call and returns `text`. Its default has a comment line before
// [user] default=root, so tests can check that edits keep what was already there.
class TextBackend : public FakeBackend {
 public:
  std::string text = "# keep me\n[user]\ndefault=root\n";  // set before sharing
  Result<std::string> ReadDistroConfig(const Context&, const wsl::Distro& d) override {
    record("ReadDistroConfig " + d.Name);
    return text;
  }
};

// Returns the value at section/key, "" when the key is absent, and "(unparsable)" when the text
// does not parse, so a broken file never passes for a missing key.
std::string get(const std::string& text, std::string_view section, std::string_view key) {
  auto doc = config::Document::Parse(text);
  return doc ? doc->Get(section, key).value_or("") : "(unparsable)";
}

// Builds its own App over TextBackend in place of the harness's default one. It keeps the
// harness's tasks and dispatch hook, fills the sample distributions so they can be clicked by
// name, and draws two frames.
struct ConfigTab {
  ConfigTab() {
    backend = std::make_shared<TextBackend>();
    backend->list = sampleDistros();
    v.backend = backend;
    v.app = New(backend, nullptr, nullptr, v.tasks);
    v.app->Dispatch = v.dispatch.hook();
    v.app->Settings.Language = "en";
    // Language is set first so that applySettingsFields sees "en".
    v.app->applySettingsFields();
    v.app->Distros = sampleDistros();
    v.frame(2);
  }
  std::string t(std::string_view key) { return v.app->t(key); }
  std::optional<ui::Ui::ElementInfo> control(std::string_view label) {
    return quill::test::findLabelled(v.elements(), label);
  }
  void clickControl(std::string_view label) {
    auto e = control(label);
    ASSERT_TRUE(e) << label;
    v.clickAt(e->rect);
  }
  // Selects `name`, opens the configuration tab and reads the file.
  void read(std::string_view name) {
    ASSERT_TRUE(v.click(name));
    v.app->DetailsPage.Tab = DetailTab::Configuration;
    v.frame(2);
    EXPECT_TRUE(v.shows(t("conf.readFirst")));
    clickControl(t("settings.readConf"));
    // A confirmation appears before reading a distribution that is not running, as with kali
    // below; confirming lets the read go ahead. drain and frame then apply the result and draw it.
    if (v.app->Confirm) {
      ASSERT_TRUE(v.click(t("common.confirm")));
    }
    v.drain();
    v.frame();
  }

  ViewHarness v;
  std::shared_ptr<TextBackend> backend;
};

// After a read the read-first prompt gives way to the structured fields. The default text has no
// [boot] systemd key, so the switch is off, and saving is allowed.
TEST(ConfigTab, ReadingShowsTheStructuredFields) {
  ConfigTab c;
  c.read("Ubuntu");
  ASSERT_TRUE(c.v.app->ConfigPage.Loaded);
  EXPECT_FALSE(c.v.shows(c.t("conf.readFirst")));
  EXPECT_TRUE(c.v.shows(c.t("conf.structuredHint")));
  auto systemd = c.control("systemd");
  ASSERT_TRUE(systemd);
  EXPECT_FALSE(systemd->selected) << "no key means off";
  EXPECT_TRUE(c.control(c.t("conf.interop")));
  EXPECT_FALSE(c.control(c.t("settings.saveConf"))->disabled);
}

// The switch writes boot.systemd into the text and leaves the original bytes as its prefix;
// clicking it again writes "false" rather than removing the key.
TEST(ConfigTab, ASwitchWritesItsKeyIntoTheText) {
  ConfigTab c;
  c.read("Ubuntu");
  c.clickControl("systemd");
  EXPECT_EQ(get(c.v.app->ConfigPage.Text, "boot", "systemd"), "true");
  EXPECT_TRUE(c.v.app->ConfigPage.Text.starts_with("# keep me\n[user]\ndefault=root\n"))
      << c.v.app->ConfigPage.Text;
  EXPECT_TRUE(c.control("systemd")->selected);
  c.clickControl("systemd");
  EXPECT_EQ(get(c.v.app->ConfigPage.Text, "boot", "systemd"), "false");
}

// kali gets no systemd switch, while the interop switch is still offered.
TEST(ConfigTab, AWsl1DistributionHasNoSystemdSwitch) {
  ConfigTab c;
  c.read("kali");  // stopped: read after confirming
  ASSERT_TRUE(c.v.app->ConfigPage.Loaded);
  EXPECT_FALSE(c.control("systemd"));
  EXPECT_TRUE(c.control(c.t("conf.interop")));
}

// The user field starts with "root", so typing "dev" appends to it: the draft under
// "field:default-user" becomes "rootdev" while the text still holds the old value.
TEST(ConfigTab, ATypedUserIsAppliedWhenTheFieldLosesTheFocus) {
  ConfigTab c;
  c.read("Ubuntu");
  c.clickControl(c.t("manage.user"));
  c.v.type("dev");
  EXPECT_EQ(c.v.app->ConfigPage.Drafts["field:default-user"], "rootdev");
  EXPECT_EQ(get(c.v.app->ConfigPage.Text, "user", "default"), "root")
      << "nothing applied while typing";

  // Clicking elsewhere takes the focus from the field; the draft is written into the text, and
  // both Drafts and Focus are cleared.
  ASSERT_TRUE(c.v.click(c.t("conf.structuredHint")));  // somewhere else
  EXPECT_EQ(get(c.v.app->ConfigPage.Text, "user", "default"), "rootdev");
  EXPECT_TRUE(c.v.app->ConfigPage.Drafts.empty());
  EXPECT_TRUE(c.v.app->ConfigPage.Focus.empty());
}

TEST(ConfigTab, TheBottomBarSavesARunningDistributionAtOnce) {
  ConfigTab c;
  c.read("Ubuntu");
  c.clickControl("systemd");
  // Ubuntu is running, so the save runs at once; waiting for Busy to clear lets WriteDistroConfig
  // be counted.
  c.clickControl(c.t("settings.saveConf"));
  c.v.drainUntil([&] { return !c.v.app->ConfigPage.Busy; });
  EXPECT_EQ(c.backend->count("WriteDistroConfig Ubuntu"), 1);
  // The fake made no backup, so the message names none.
  EXPECT_TRUE(c.v.shows(c.v.app->t("settings.restartHint")));
  // The restart hint followed by a backup path with an empty argument must not appear.
  EXPECT_FALSE(
      c.v.shows(c.v.app->t("settings.restartHint") + " " + c.v.app->t("settings.backupPath", "")));
}

TEST(ConfigTab, TheInteropSwitchShowsWslsDefaultWhenTheKeyIsAbsent) {
  struct Case {
    std::string file;
    bool on;
  };
  // An absent key shows on, "false" and "no" show off, and "true" shows on; reading must leave the
  // text exactly as the file was.
  for (const Case& k :
       {Case{"[user]\ndefault=root\n", true}, Case{"[interop]\nenabled=false\n", false},
        Case{"[interop]\nenabled=true\n", true}, Case{"[interop]\nenabled=no\n", false}}) {
    SCOPED_TRACE(k.file);
    ConfigTab c;
    c.backend->text = k.file;
    c.read("Ubuntu");
    auto interop = c.control(c.t("conf.interop"));
    ASSERT_TRUE(interop);
    EXPECT_EQ(interop->selected, k.on);
    EXPECT_EQ(c.v.app->ConfigPage.Text, k.file) << "showing a default writes nothing";
  }
  // From the default file without the key, one click turns the switch off and writes
  // interop.enabled=false.
  ConfigTab c;
  c.read("Ubuntu");
  c.clickControl(c.t("conf.interop"));
  EXPECT_EQ(get(c.v.app->ConfigPage.Text, "interop", "enabled"), "false");
}

// Until a read succeeds the raw editor has no file to edit: typing into it
// would later overwrite the file with whatever was typed.
TEST(ConfigTab, TheRawEditorIsReadOnlyUntilTheFileIsRead) {
  ConfigTab c;
  ASSERT_TRUE(c.v.click("Ubuntu"));
  c.v.app->DetailsPage.Tab = DetailTab::Configuration;
  c.v.frame(2);
  // Opens the advanced section, where the raw editor is drawn.
  c.clickControl(c.t("conf.advanced"));
  c.clickControl(c.t("settings.distroConfig"));
  // Typed before any read: the text must stay empty.
  c.v.type("[boot]");
  EXPECT_TRUE(c.v.app->ConfigPage.Text.empty()) << c.v.app->ConfigPage.Text;

  c.clickControl(c.t("settings.readConf"));
  c.v.drain();
  c.v.frame();
  ASSERT_TRUE(c.v.app->ConfigPage.Loaded);
  // After a successful read, the same editor takes typed text, so the text differs from the
  // backend's file.
  c.clickControl(c.t("settings.distroConfig"));
  c.v.type("#");
  EXPECT_NE(c.v.app->ConfigPage.Text, c.backend->text) << "a read file can be edited";
}

TEST(ConfigTab, TheRawEditorShowsTheText) {
  ConfigTab c;
  c.read("Ubuntu");
  // The raw editor is hidden until the advanced section is opened.
  EXPECT_FALSE(c.control(c.t("settings.distroConfig")));
  c.clickControl(c.t("conf.advanced"));
  EXPECT_TRUE(c.v.app->ConfigPage.Advanced);
  EXPECT_TRUE(c.control(c.t("settings.distroConfig")));
}

// --- the structured .wslconfig fields in the settings window ---

struct GlobalFields {
  // Writes the given .wslconfig into the temporary folder and points the global path at it. drain
  // lets the load finish, and the tab is chosen before the settings window opens.
  explicit GlobalFields(std::string_view file) {
    EXPECT_TRUE(core::writeFileAtomic(dir / ".wslconfig", file));
    v.app->ConfigPage.Global.Path = (dir / ".wslconfig").string();
    v.app->LoadWSLConfig();
    v.drain();
    v.app->SettingsPage.Tab = SettingsTab::WSLConfig;
    v.app->OpenSettings();
    v.frame(30);  // inputs take text once the dialog's entering motion has settled
  }
  std::optional<ui::Ui::ElementInfo> control(std::string_view label) {
    return quill::test::findLabelled(v.elements(), label);
  }
  quill::test::TempDir dir;  // outlives the App that reads and writes in it
  ViewHarness v;
};

TEST(GlobalFields, ARejectedSizeShowsItsErrorAndKeepsWhatWasTyped) {
  // swap=0 is in the file so the test can check that applying memory leaves other keys alone.
  GlobalFields g("[wsl2]\nswap=0\n");
  const std::string memory = g.v.app->t("conf.memory");
  auto field = g.control(memory);
  ASSERT_TRUE(field);
  g.v.clickAt(field->rect);
  // "8" has no unit and is refused once the field loses focus. The error under "field:memory"
  // starts with the key "wsl2.memory: ", a summary names the field, the typed draft is kept, and
  // saving is disabled.
  g.v.type("8");
  ASSERT_TRUE(g.v.click(g.v.app->t("settings.wslHint")));
  const std::string refused = g.v.app->ConfigPage.FieldErrs["field:memory"];
  EXPECT_TRUE(refused.starts_with("wsl2.memory: ")) << refused;
  EXPECT_TRUE(g.v.shows(refused));
  EXPECT_TRUE(g.v.shows(g.v.app->t("conf.fieldsRefused", memory)));
  EXPECT_EQ(g.v.app->ConfigPage.Drafts["field:memory"], "8");
  EXPECT_TRUE(g.control(g.v.app->t("settings.saveWsl"))->disabled);

  g.v.clickAt(g.control(memory)->rect);
  // Typing appends to the kept draft, giving "8GB", which is accepted: the error goes, saving is
  // allowed again, and the value reaches the text.
  g.v.type("GB");
  ASSERT_TRUE(g.v.click(g.v.app->t("settings.wslHint")));
  EXPECT_FALSE(g.v.shows(refused));
  EXPECT_FALSE(g.control(g.v.app->t("settings.saveWsl"))->disabled);
  EXPECT_EQ(get(g.v.app->ConfigPage.Global.Text, "wsl2", "memory"), "8GB");
  EXPECT_EQ(get(g.v.app->ConfigPage.Global.Text, "wsl2", "swap"), "0");
}

TEST(GlobalFields, EveryRefusedFieldShowsItsErrorAtOnce) {
  GlobalFields g("[wsl2]\nswap=0\n");
  const std::string before = g.v.app->ConfigPage.Global.Text;
  // Three invalid values are typed one after another; the cpu field's draft is keyed
  // "field:processors".
  for (auto [label, typed] : {std::pair{"conf.memory", "lots"}, std::pair{"conf.cpu", "-1"},
                              std::pair{"conf.swap", "x"}}) {
    auto field = g.control(g.v.app->t(label));
    ASSERT_TRUE(field) << label;
    g.v.clickAt(field->rect);
    g.v.type(typed);
  }
  // A single click elsewhere reports all three errors together, and the text is left as it was
  // loaded.
  ASSERT_TRUE(g.v.click(g.v.app->t("settings.wslHint")));
  for (std::string_view key : {"field:memory", "field:processors", "field:swap"}) {
    ASSERT_TRUE(g.v.app->ConfigPage.FieldErrs.contains(std::string(key))) << key;
    EXPECT_TRUE(g.v.shows(g.v.app->ConfigPage.FieldErrs[std::string(key)])) << key;
  }
  EXPECT_TRUE(g.control(g.v.app->t("settings.saveWsl"))->disabled);
  EXPECT_EQ(g.v.app->ConfigPage.Global.Text, before);
}

// The path is never loaded and the advanced editor is shown at once; typing into it must leave the
// text empty.
TEST(GlobalFields, TheRawEditorIsReadOnlyBeforeALoad) {
  ViewHarness v;
  v.app->ConfigPage.Global.Path = "/nonexistent/never-loaded/.wslconfig";
  v.app->ConfigPage.Global.Advanced = true;
  v.app->SettingsPage.Tab = SettingsTab::WSLConfig;
  v.app->OpenSettings();
  v.frame(30);
  auto editor = quill::test::findLabelled(v.elements(), v.app->t("settings.wslconfig"));
  ASSERT_TRUE(editor);
  v.clickAt(editor->rect);
  v.type("[wsl2]");
  EXPECT_TRUE(v.app->ConfigPage.Global.Text.empty()) << v.app->ConfigPage.Global.Text;
}

// The button shows the file's value "NAT" as written, but the menu items use lowercase spellings,
// so none of them is checked.
TEST(GlobalFields, TheNetworkMenuChecksTheKnownModeOnly) {
  GlobalFields g("[wsl2]\nnetworkingMode=NAT\n");
  const std::string network = g.v.app->t("conf.network");
  auto button = g.control(network);
  ASSERT_TRUE(button);
  EXPECT_TRUE(g.v.shows("NAT"));
  g.v.clickAt(button->rect);
  for (std::string_view mode : {"nat", "mirrored", "bridged", "virtioproxy", "consomme", "none"}) {
    auto item = g.control(mode);
    ASSERT_TRUE(item) << mode;
    EXPECT_FALSE(item->selected) << mode << ": NAT in capitals is not one of the listed spellings";
  }
  // Choosing "mirrored" writes it into [wsl2], and reopening the menu shows it checked.
  g.v.clickAt(g.control("mirrored")->rect);
  EXPECT_EQ(get(g.v.app->ConfigPage.Global.Text, "wsl2", "networkingMode"), "mirrored");
  g.v.clickAt(g.control(network)->rect);
  EXPECT_TRUE(g.control("mirrored")->selected);
}

}  // namespace
}  // namespace quill::app::test
