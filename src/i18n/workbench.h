// The workbench's group of the catalogue: file pickers, the configuration
// editors and the management tab. Applied last.
#pragma once

#include "i18n/entry.h"

namespace quill::i18n {

// This group is applied last, so a key here wins over the same key in any earlier group. The texts
// with placeholders are "conf.fieldsRefused" and "conf.notUnderstood" (one %s each) and
// "manage.confirm" (three). None sets an argument order, so T("en", "manage.confirm", a, b, c)
// yields "Run a / b with value c? ...", and the Chinese text takes a, b, c in the same order.
// Texts called without arguments are returned as stored, so nothing in them is read as a verb.
inline constexpr Entry WorkbenchGroup[] = {
    // Path picker buttons.
    {"file.selectConfig", "选择配置文件…", "Choose configuration file…"},
    {"file.selectFile", "选择归档…", "Choose archive…"},
    {"file.selectJson", "选择 JSON 文件…", "Choose JSON file…"},
    {"file.filterJson", "JSON 文件 (*.json)", "JSON files (*.json)"},
    {"file.filterTar", "tar 归档 (*.tar)", "tar archives (*.tar)"},
    {"file.dialogOpen", "已有一个文件对话框打开，请先完成它。",
     "A file dialog is already open; finish it first."},
    {"file.selectParent", "选择父目录…", "Choose parent folder…"},
    {"file.selectOutput", "选择输出位置…", "Choose output…"},

    // Configuration editors.
    {"conf.clearGlobal", "确认清空 .wslconfig？保存前会备份，且不会自动重启 WSL。",
     "Clear .wslconfig? A backup will be created; WSL will not restart automatically."},
    {"conf.advanced", "高级文本编辑", "Advanced text"},
    {"conf.readFirst", "请先读取配置，再编辑或保存。",
     "Read configuration before editing or saving."},
    {"conf.structuredHint", "留空的字段会保留现有设置。删除键请使用高级文本。",
     "Empty fields preserve existing settings. Use advanced text to delete keys."},
    {"conf.systemdHint", "true / false；需要 WSL 2 及支持 systemd 的 Store WSL（0.67.6+）。",
     "true / false; WSL 2 with systemd-capable Store WSL (0.67.6+)."},
    {"conf.userHint", "用户必须已存在。重启发行版后生效。",
     "User must already exist. Applies after restarting the distribution."},
    {"conf.interop", "Windows 互操作", "Windows interop"},
    {"conf.memory", "内存上限", "Memory limit"},
    {"conf.cpu", "处理器数量", "Processors"},
    {"conf.swap", "交换空间", "Swap"},
    {"conf.network", "网络模式", "Networking mode"},
    {"conf.fieldsRefused", "请先修正这些字段再保存：%s", "Fix these fields before saving: %s"},
    {"conf.listSeparator", "、", ", "},
    {"conf.notUnderstood",
     "WSL 无法识别第 %s 行（既不是 [节]、键 = 值、注释，也不是空行），"
     "会忽略它们。再次保存将按原样写入。",
     "WSL does not understand line(s) %s (not a [section], key = value, comment or blank line) "
     "and will ignore them. Save again to write them as they are."},
    {"conf.networkHint",
     "mirrored/bridged 需要 Windows 与 Store WSL 同时支持；新版 WSL 已弃用 bridged。高级文本会保留"
     "未知选项。需显式重启 WSL 才会生效。",
     "mirrored/bridged require matching Windows and Store WSL support; bridged is deprecated in "
     "newer WSL. Advanced text preserves unknown options. Restart WSL explicitly to apply."},
    {"conf.clearConfirm", "确认清空 wsl.conf？此操作会移除全部配置，保存前仍会备份。",
     "Clear all of wsl.conf? A backup will be made before saving."},

    // Management tab.
    {"manage.move", "移动安装位置", "Move installation"},
    {"manage.resize", "调整磁盘大小", "Resize disk"},
    {"manage.version", "转换 WSL 版本", "Convert WSL version"},
    {"manage.user", "默认用户", "Default user"},
    {"manage.sparse", "自动回收未使用的磁盘空间", "Reclaim unused disk space automatically"},
    {"manage.sparseOn", "开启", "On"},
    {"manage.sparseOff", "关闭", "Off"},
    {"manage.sparseHint", "需要先停止该发行版。开启后，虚拟磁盘会自动缩小以释放未使用的空间。",
     "Stop the distribution first. When on, its virtual disk shrinks to give back unused space."},
    {"manage.description",
     "仅显示当前支持的操作。移动或转换前请先停止目标发行版；扩容前请关闭所有 WSL。请先备份。",
     "Only supported operations appear. Stop the target before moving or converting; shut down "
     "all WSL before expanding. Back up first."},
    {"manage.valueHint",
     "移动：新的绝对路径；大小：256GB；版本：1 或 2；用户：已存在的 Linux 用户。",
     "Move: new absolute path; size: 256GB; version: 1 or 2; user: existing Linux user."},
    {"manage.unsupported", "管理功能不可用。请刷新详情，或使用支持这些选项的 Store WSL。",
     "Management capabilities are unavailable. Refresh details or use Store WSL supporting these "
     "options."},
    {"manage.confirm",
     "确认对 %s 执行 %s，目标值为 %s？操作可能耗时，失败时不会自动注销或回滚；请先备份。",
     "Run %s / %s with value %s? This may take time. Failures do not unregister or roll back. Back "
     "up first."},
};

}  // namespace quill::i18n
