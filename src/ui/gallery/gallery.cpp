// ui-gallery: a window showing every widget of the kit in the light and the
// dark base theme, for looking at and for screenshots. Not installed.
//
//   ui-gallery [--theme light|dark|both] [--menu] [--modal] [--scroll DP] [--exit-after SECONDS]
// QUILL_GALLERY_DEBUG=1 prints one line per frame and per font atlas rebuild.
#include <imgui.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/window.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "ui/icons.h"
#include "ui/kit.h"

namespace quill::ui {
namespace {

// One row of the virtual list; `state` only selects the dot colour in the row builder, where
// "running" gives Success, "transition" gives Warning and any other text gives Text3.
struct Distro {
  std::string name;
  std::string state;
};

// Every widget value lives here, outside Ui, so it persists from frame to frame. In "both" mode
// the light and the dark column are built from this one instance, so a switch flipped in one
// column shows flipped in the other. openMenu, showModal and initialScroll come from the command
// line.
struct GalleryState {
  int tab = 0;
  int filter = 0;
  int version = 0;
  bool closeToTray = true;
  bool autostart = false;
  bool systemd = true;
  std::string search;
  std::string memory = "4GB";
  std::string terminal = "wt.exe";
  std::string conf =
      "[boot]\nsystemd=true\n\n[user]\ndefault=quill\n\n# "
      "中文注释：网络设置\n[network]\nhostname=quill-dev\n";
  ListState list;
  std::vector<Distro> distros;
  bool openMenu = false;
  bool showModal = false;
  std::string typed = "Ubuntu-24.04";
  float initialScroll = 0;
};

// Sets only size, weight and colour; every other TextStyle field keeps its default, so callers set
// truncate, wrap, family or align on the returned copy.
TextStyle text(float size, int weight, Color c) {
  TextStyle st;
  st.size = size;
  st.weight = weight;
  st.color = c;
  return st;
}

// Builds the 36 dp title row. The drag box grows to take all the space left between the breadcrumb
// and the buttons. The minimize, maximize and close controls are added only when a window exists
// and it has no system frame.
void titleBar(Ui& ui, platform::Window* win) {
  const theme::designTokens& p = ui.palette();
  Element bar =
      ui.row("application-titlebar").fillWidth().height(36).noShrink().padding(Edges{0, 8, 0, 8});
  bar.gap(6).alignItems(Align::Center).background(p.Sidebar).border(1, p.Line1, SideBottom);
  bar.children([&] {
    iconButton(ui, "显示或隐藏侧边栏", "sidebar", {.key = "titlebar-sidebar"});
    ui.row("titlebar-brand")
        .gap(7)
        .padding(0, 4)
        .noShrink()
        .alignItems(Align::Center)
        .children([&] {
          ui.icon("terminal", 14, p.Accent);
          ui.text("Quill WSL", text(12, 600, p.Text));
        });
    ui.text("/", text(12, 400, p.Text4));
    TextStyle page = text(12, 400, p.Text2);
    page.truncate = true;
    ui.text("组件库", page).shrink(1);
    ui.box("titlebar-drag").grow().fillHeight().dragArea().label("拖动窗口");
    iconButton(ui, "刷新", "refresh", {.key = "titlebar-refresh"});
    iconButton(ui, "安装", "plus", {.key = "titlebar-install"});
    iconButton(ui, "关闭 WSL", "power", {.key = "titlebar-shutdown"});
    iconButton(ui, "设置", "settings", {.key = "titlebar-settings"});
    if (win && !win->hasSystemFrame()) {
      ui.box().size(1, 16).background(p.Line2).noShrink();
      if (iconButton(ui, "最小化", "window-minimize").clicked()) win->minimize();
      // isMaximized() is read twice in the same frame, so the label and the icon always flip
      // together between restore and maximize.
      if (iconButton(ui, win->isMaximized() ? "还原" : "最大化",
                     win->isMaximized() ? "window-restore" : "window-maximize")
              .clicked())
        win->toggleMaximize();
      if (dangerIconButton(ui, "关闭", "close").clicked()) win->requestClose();
    }
  });
}

// Builds one scrollable gallery page. `key` names the outer scroll box, so the "light" and "dark"
// columns get separate ids and separate scroll positions even though they share GalleryState.
void galleryColumn(Ui& ui, GalleryState& s, std::string_view key) {
  const theme::designTokens& p = ui.palette();
  // frameNumber() equals 3 on a single frame only, so the --scroll offset is applied once. In
  // "both" mode each column receives it.
  Element scroll = ui.box(key);
  // --scroll: start further down (once the content size is known).
  if (s.initialScroll > 0 && ui.frameNumber() == 3)
    ui.state(scroll.id()).pendingScroll.y = s.initialScroll;
  // grow() and minWidth(0) let two columns split the row evenly, even when their content is wider
  // than half the window.
  scroll.scrollY().grow().fillHeight().background(p.Canvas).minWidth(0);
  scroll.children([&] {
    ui.column().fillWidth().padding(Edges{18, 22, 22, 22}).gap(16).children([&] {
      pageHeader(
          ui, "组件库 · Widget gallery",
          "每个组件都取自设计令牌；尺寸以设备无关像素计。Every colour comes from the palette.",
          [&] {
            actionButton(ui, "刷新", "refresh", secondary);
            actionButton(ui, "安装发行版", "plus", primary);
          });
      notice(ui,
             "已加载 3 个发行版。The list refreshes every 5 seconds while the window is visible.",
             NoticeKind::Info);
      notice(ui, "WSL 不可用：wsl.exe 退出状态 1（拒绝访问）。请检查安装和权限。",
             NoticeKind::Failure);

      panel(ui).children([&] {
        sectionHeading(ui, "按钮 Buttons",
                       "Five kinds, with an icon or without; hover, press and disabled states.");
        ui.row().gap(8).wrap().children([&] {
          actionButton(ui, "打开终端", "terminal", primary);
          actionButton(ui, "停止", "stop", secondary);
          actionButton(ui, "重启", "refresh", ghost);
          actionButton(ui, "注销", "trash", destructive);
          actionButton(ui, "永久删除", "", dangerSolid);
          actionButton(ui, "启动", "play", secondary, {.disabled = true});
        });
        ui.row().gap(6).alignItems(Align::Center).children([&] {
          iconButton(ui, "更多操作", "more");
          iconButton(ui, "在资源管理器中打开", "folder");
          iconButton(ui, "在 IDE 中打开", "code");
          iconButton(ui, "编辑", "edit");
          dangerIconButton(ui, "删除", "trash");
          ui.box().size(1, 18).background(p.Line2);
          Element versions =
              actionButton(ui, s.version == 0 ? "全部版本" : "WSL " + std::to_string(s.version),
                           "chevron-down", ghost, {.key = "directory-version"});
          // --menu sets openMenu, which forces the popover open the first time this button is
          // built. Clearing the flag means later frames open the menu only on a click.
          if (versions.clicked() || s.openMenu) {
            ui.openPopover(versions);
            s.openMenu = false;
          }
          // Converts to false while the popover is closed, so the menu items are built only while
          // it is open.
          if (Element menu = ui.popover(versions)) {
            menu.children([&] {
              const char* items[] = {"全部版本", "WSL 1", "WSL 2"};
              // The item index doubles as the stored value: 0 = all versions, 1 = WSL 1, 2 = WSL
              // 2. The button label above is derived from the same s.version.
              for (int i = 0; i < 3; ++i)
                if (menuItem(ui, items[i], {.checked = s.version == i})) s.version = i;
              menuSeparator(ui);
              menuItem(ui, "在资源管理器中打开", {.icon = "folder"});
              menuItem(ui, "注销发行版", {.icon = "trash", .destructive = true});
            });
          }
          // Only sets the flag; confirmDialog, built after the whole layout, reads it and shows
          // the modal.
          actionButton(ui, "确认对话框", "alert", secondary).onClick([&] { s.showModal = true; });
        });
      });

      panel(ui).children([&] {
        sectionHeading(ui, "状态与标签 States and badges", "");
        ui.row().gap(8).wrap().alignItems(Align::Center).children([&] {
          statusPill(ui, "running", "运行中");
          statusPill(ui, "transition", "正在转换");
          statusPill(ui, "stopped", "已停止");
          statusPill(ui, "unknown", "Unknown");
          badge(ui, "WSL 2", p.Text2, p.Line1);
          badge(ui, "默认", p.Accent, p.AccentSoft);
        });
        // static, so the labels are built once instead of on every frame.
        static const std::vector<std::string> tabs = {"概览 Overview", "配置 Configuration",
                                                      "管理 Management"};
        tabsChanged(ui, "workspace-tabs", s.tab, {}, tabs);
        ui.row().fillWidth().gap(18).children([&] {
          // The colour thresholds are strict: above 0.85 is Danger, above 0.7 is Warning, anything
          // else is Accent. So 0.93 is Danger, 0.78 is Warning, and 0.45 and 0.01 are Accent. The
          // percentage is truncated by static_cast<int>, so 0.78 shows as "78 %".
          const double ratios[] = {0.01, 0.45, 0.78, 0.93};
          const char* labels[] = {"内存", "磁盘", "负载", "交换"};
          for (int i = 0; i < 4; ++i) {
            Color c = ratios[i] > 0.85 ? p.Danger : ratios[i] > 0.7 ? p.Warning : p.Accent;
            ui.column().grow().gap(6).minWidth(0).children([&] {
              ui.text(labels[i], text(12, 400, p.Text3));
              TextStyle v = text(20, 600, p.Text);
              // Monospace with tabular digits keeps the four numbers aligned as their values
              // change.
              v.family = FontFamily::Mono;
              v.tabular = true;
              ui.text(std::to_string(static_cast<int>(ratios[i] * 100)) + " %", v);
              // The index in the key gives each meter its own id, since the four meters sit in
              // otherwise identical columns.
              kiteMeter(ui, "meter-" + std::to_string(i), ratios[i], c);
            });
          }
        });
      });

      settingGroupLabel(ui, "常规 General");
      settingGroup(ui).children([&] {
        settingRow(
            ui, "关闭时最小化到托盘",
            "托盘不可用时，关闭窗口会正常退出。Closing exits normally if the tray is unavailable.",
            [&] { kiteSwitch(ui, "sw-tray", "关闭时最小化到托盘", s.closeToTray); });
        insetSeparator(ui);
        settingRow(ui, "启用 systemd", "",
                   [&] { kiteSwitch(ui, "sw-systemd", "启用 systemd", s.systemd); });
        insetSeparator(ui);
        settingRow(ui, "开机启动", "Start with the session.",
                   [&] { kiteSwitch(ui, "sw-auto", "开机启动", s.autostart); });
        insetSeparator(ui);
        settingRow(ui, "终端命令", "Windows Terminal, or any command line.",
                   [&] { compactInput(ui, "terminal", "终端命令", s.terminal, 180); });
      });

      panel(ui).children([&] {
        sectionHeading(ui, "输入 Inputs", "Fields, the compact input and the monospace editor.");
        field(ui, "memory", "内存上限 memory", "例如 4GB 或 8GB；留空使用默认值。", s.memory);
        field(ui, "search", "搜索 Search", "", s.search);
        editor(ui, "conf-editor", "/etc/wsl.conf", s.conf, false, 150);
      });

      panel(ui).children([&] {
        sectionHeading(ui, "图标 Icons", "24 × 24 outlines, stroke 1.45.");
        ui.row().wrap().gap(4).children([&] {
          // Every tile is 84 dp wide and truncates its name; the tooltip carries the full name for
          // names that don't fit.
          for (std::string_view name : iconNames()) {
            ui.column()
                .width(84)
                .padding(8, 4)
                .gap(6)
                .alignItems(Align::Center)
                .radius(8)
                .background(p.SubtleFill)
                .tooltip(name)
                .children([&] {
                  ui.icon(name, 20, p.Text2);
                  TextStyle st = text(11, 400, p.Text3);
                  st.truncate = true;
                  st.align = TextAlign::Center;
                  ui.text(name, st).fillWidth();
                });
          }
        });
      });

      panel(ui).children([&] {
        sectionHeading(ui, "虚拟列表 Virtual list", "1,000 rows; only the visible ones are built.");
        ui.column()
            .fillWidth()
            .height(220)
            .radius(8)
            .background(p.Sidebar)
            .border(1, p.Line1)
            .clip()
            .children([&] {
              // The list receives s.distros.size() as its row count and a height callback that
              // returns 30 dp for every index. The builder gets an index in [0, count) and casts
              // it to size_t to read s.distros.
              ui.virtualList(
                    "directory-list", s.list, static_cast<int>(s.distros.size()),
                    [](int) { return 30.f; }, 2,
                    [&](int i) {
                      const Distro& d = s.distros[static_cast<std::size_t>(i)];
                      // The row is keyed by the name, which is unique: from index 10 on, main
                      // appends "-i" to the base name, so index 1 is "Debian" and index 11 is
                      // "Debian-11".
                      Element row =
                          ui.row(d.name).fillWidth().fillHeight().padding(0, 8).gap(7).radius(6);
                      row.alignItems(Align::Center)
                          .interactive()
                          .label(d.name)
                          .tooltip(d.name + " · " + d.state);
                      // Transparent at rest, HoverSidebar on hover. hoverColor takes the active
                      // flag and the chosen background under the key "directory-bg".
                      const StateLook look = stateLook(row, {.rest = {Color{0, 0, 0, 0}, p.Text2},
                                                             .hover = {p.HoverSidebar, p.Text2}});
                      row.background(
                          hoverColor(ui, row, "directory-bg", look.active, look.tones.bg));
                      row.children([&] {
                        Color dot = d.state == "running"      ? p.Success
                                    : d.state == "transition" ? p.Warning
                                                              : p.Text3;
                        ui.box().size(6, 6).radius(3).background(dot);
                        TextStyle st = text(13, 400, p.Text2);
                        st.truncate = true;
                        ui.text(d.name, st).grow();
                        // The star marks only the entry at index 0.
                        if (i == 0) ui.icon("star", 12, p.Accent).tooltip("默认发行版");
                      });
                    })
                  .grow()
                  .padding(4, 8);
            });
        separator(ui);
      });
    });
  });
}

// Built after the page layout and returns at once while showModal is false, so no modal element
// exists then. A backdrop click, Cancel and the destructive button all just clear the flag;
// nothing is removed.
void confirmDialog(Ui& ui, GalleryState& s) {
  if (!s.showModal) return;
  const theme::designTokens& p = ui.palette();
  Ui::Modal m = ui.modal("confirm", {.width = 420});
  if (m.backdrop.clicked()) s.showModal = false;
  m.card.padding(20).gap(14).children([&] {
    ui.row().gap(10).alignItems(Align::Center).children([&] {
      ui.box().size(32, 32).radius(8).background(p.DangerSoft).centerContent().children([&] {
        ui.icon("alert", 16, p.Danger);
      });
      ui.text("注销 Ubuntu-24.04？", text(15, 600, p.Text));
    });
    TextStyle body = text(13, 400, p.Text2);
    body.wrap = true;
    body.lineHeight = 1.45f;
    ui.text(
        "注销会删除该发行版及其全部文件，无法撤销。请输入发行版名称以确认。This removes the "
        "distribution and all its files.",
        body);
    // s.typed starts as the first list name, so the confirmation field opens already filled.
    compactInput(ui, "confirm-name", "发行版名称", s.typed, 0);
    ui.row().gap(8).justify(Justify::End).fillWidth().children([&] {
      actionButton(ui, "取消", "", ghost).cancelAction().onClick([&] { s.showModal = false; });
      actionButton(ui, "注销", "trash", dangerSolid).onClick([&] { s.showModal = false; });
    });
  });
}

}  // namespace
}  // namespace quill::ui

// Parses the options, fills 1,000 sample rows, then hands control to the platform event loop. The
// window, fonts and Ui are created inside the loop's start callback and torn down after run()
// returns.
int main(int argc, char** argv) {
  using namespace quill;
  using namespace quill::ui;
  std::string themeArg = "both";
  double exitAfter = 0;
  GalleryState state;
  // An option that needs a value is accepted only when another argument follows it. An unknown
  // option, or a value option given last, prints usage and exits with 2. atof yields 0 for
  // non-numeric text, which for --exit-after means no timer.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--theme" && i + 1 < argc)
      themeArg = argv[++i];
    else if (a == "--menu")
      state.openMenu = true;
    else if (a == "--modal")
      state.showModal = true;
    else if (a == "--exit-after" && i + 1 < argc)
      exitAfter = std::atof(argv[++i]);
    else if (a == "--scroll" && i + 1 < argc)
      state.initialScroll = static_cast<float>(std::atof(argv[++i]));
    else {
      std::fprintf(stderr,
                   "usage: ui-gallery [--theme light|dark|both] [--menu] [--modal] [--scroll DP] "
                   "[--exit-after S]\n");
      return 2;
    }
  }
  const char* names[] = {"Ubuntu-24.04",   "Debian",      "Arch",     "openSUSE-Tumbleweed",
                         "kali-linux",     "AlmaLinux-9", "开发环境", "Fedora-Remix",
                         "docker-desktop", "Alpine"};
  const char* states[] = {"running", "stopped", "stopped", "transition", "running"};
  // Row i takes names[i % 10] and states[i % 5]. For example, i = 16 gives names[6] with "-16"
  // appended and the state "stopped".
  for (int i = 0; i < 1000; ++i) {
    std::string name(names[i % 10]);
    if (i >= 10) name.append("-").append(std::to_string(i));
    state.distros.push_back({std::move(name), states[i % 5]});
  }

  auto app = platform::Application::create("Quill WSL UI gallery");
  // No window can exist without the application, so a failure here ends the program with status 1
  // before anything else is created.
  if (!app) {
    core::logLine("窗口不可用: " + app.error().message());
    return 1;
  }
  platform::Application& application = **app;
  // Declared outside run() because the frame callbacks capture them by reference. This also lets
  // their destruction order be set explicitly after the loop ends.
  platform::Window* window = nullptr;
  std::unique_ptr<FontManager> fonts;
  std::unique_ptr<Ui> ui;
  std::jthread timer;

  auto status = application.run([&] {
    platform::WindowOptions o;
    o.Title = "Quill WSL — UI gallery";
    auto w = application.createWindow(o);
    if (!w) {
      core::logLine("窗口不可用: " + w.error().message());
      application.requestQuit();
      return;
    }
    window = *w;
    // The fonts bake into ImGui's own atlas. If load() fails, the gallery still runs on the
    // built-in bitmap font.
    fonts = std::make_unique<FontManager>(ImGui::GetIO().Fonts);
    FontManager::Options fo;
    fo.presets = kitFontPresets();
    if (auto st = fonts->load(fo); !st) {
      core::logLine("字体不可用，改用内置字体: " + st.error().message());
      fonts->useBuiltinFont();
    }
    ui = std::make_unique<Ui>(fonts.get());
    // Runs before each frame, outside ImGui's frame as FontManager requires. Returning true
    // reports that the atlas was rebuilt and its texture must be uploaded again.
    window->onBeforeFrame = [&] {
      bool r = fonts->prepareFrame();
      if (r && std::getenv("QUILL_GALLERY_DEBUG"))
        std::fprintf(stderr, "atlas %d x %d gen %llu\n", ImGui::GetIO().Fonts->TexWidth,
                     ImGui::GetIO().Fonts->TexHeight, (unsigned long long)fonts->generation());
      return r;
    };
    window->onFrame = [&](const platform::FrameInfo& fi) {
      // Both palettes are rebuilt on every frame. `main` is chosen by --theme; any value other
      // than "light" or "dark", including the default "both", follows the system appearance and
      // colours the canvas and title bar.
      const auto light = theme::tokensFor(false, theme::Light);
      const auto dark = theme::tokensFor(true, theme::Dark);
      bool systemDark = application.systemAppearance() == platform::Appearance::Dark;
      const auto& main = themeArg == "light"  ? light
                         : themeArg == "dark" ? dark
                                              : (systemDark ? dark : light);
      FrameInput in;
      in.Time = fi.Time;
      in.Viewport = {fi.Width, fi.Height};
      in.Scale = fi.Scale;
      in.ReducedMotion = application.systemReducedMotion();
      in.Palette = main;
      ui->beginFrame(in);
      ui->column().fillWidth().fillHeight().background(main.Canvas).children([&] {
        titleBar(*ui, window);
        ui->row().grow().fillWidth().minHeight(0).children([&] {
          // In "both" mode the palette is switched per column, then restored to `main` afterwards
          // so that elements built later, such as the confirm dialog, use it.
          if (themeArg == "both") {
            ui->setPalette(light);
            galleryColumn(*ui, state, "light");
            ui->box().width(1).fillHeight().background(dark.Line2);
            ui->setPalette(dark);
            galleryColumn(*ui, state, "dark");
          } else {
            galleryColumn(*ui, state, "page");
          }
        });
        ui->setPalette(main);
      });
      confirmDialog(*ui, state);
      // NeedsFrame, WakeAfter and GlyphsMissing are passed straight through to the window as its
      // FrameOutcome.
      FrameResult r = ui->endFrame();
      if (std::getenv("QUILL_GALLERY_DEBUG"))
        std::fprintf(stderr, "frame %llu needs=%d wake=%g\n", (unsigned long long)ui->frameNumber(),
                     r.NeedsFrame, r.WakeAfter);
      // The drag rectangles are converted on every frame and replace the window's previous set
      // wholesale.
      std::vector<platform::WindowRect> drag;
      for (const Rect& d : r.DragAreas) drag.push_back({d.x, d.y, d.w, d.h});
      window->setDragAreas(std::move(drag));
      return platform::FrameOutcome{r.NeedsFrame, r.WakeAfter, r.GlyphsMissing};
    };
    if (exitAfter > 0) {
      // The wait predicate is always false and nothing notifies the local condition variable, so
      // the wait ends only on timeout or on a stop request. Quit is requested only in the timeout
      // case.
      timer = std::jthread([&application, exitAfter](std::stop_token stop) {
        std::mutex mu;
        std::condition_variable_any cv;
        std::unique_lock lock(mu);
        cv.wait_for(lock, stop, std::chrono::duration<double>(exitAfter), [] { return false; });
        if (!stop.stop_requested()) application.requestQuit();
      });
    }
  });
  // Assigning an empty jthread stops and joins the timer before teardown. The Ui is reset before
  // the fonts because it holds the raw pointer from fonts.get().
  timer = {};
  ui.reset();
  fonts.reset();
  // The loop's failure is reported only after everything has been torn down, and the program then
  // exits with status 1.
  if (!status) {
    core::logLine("事件循环失败: " + status.error().message());
    return 1;
  }
  return 0;
}
