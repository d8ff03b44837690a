// The visual design's group of the catalogue: page titles and descriptions,
// title-bar buttons, the directory's filters, groups and empty states, the
// resource meters and the distribution workspace. Applied after the mirror
// group.
#pragma once

#include "i18n/entry.h"

namespace quill::i18n {

// Only "resource.history" (three %s) and "restart.pendingDistro" (one %s) take arguments. Neither
// sets an argument order, so both languages fill placeholders in the caller's order: T("en",
// "resource.history", a, b, c) gives "Min a · max b · now c". Identical words under different
// keys, such as "filter.running" and "sidebar.running", are separate entries, and either can
// change without the other. A key must appear once in this group. A key also present in
// WorkbenchGroup would show that group's pair, because it applies later.
inline constexpr Entry VisualGroup[] = {
    // Page names in the title bar ("page." + page id) and page headers.
    {"page.distros", "发行版", "Distributions"},
    {"page.install", "发现与安装", "Discover & install"},
    {"page.backup", "导入与备份", "Import & backup"},
    {"page.actions", "自定义动作", "Custom actions"},
    {"page.settings", "设置", "Settings"},
    {"page.activity", "任务活动", "Activity"},

    {"desc.install", "从 WSL 在线目录中选择你的下一个环境。",
     "Choose your next environment from the WSL catalog."},
    {"desc.backup", "用 tar 归档迁移、保存或克隆环境。",
     "Move, preserve or clone an environment with tar archives."},
    {"desc.actions", "让常用命令一键可达。", "Keep everyday commands one click away."},

    {"header.install", "安装发行版", "Install distribution"},
    {"header.import", "导入发行版", "Import distribution"},

    // Directory search and filters.
    {"filter.all", "全部", "All"},
    {"filter.running", "运行中", "Running"},
    {"filter.stopped", "已停止", "Stopped"},
    {"filter.clear", "清除筛选", "Clear filters"},
    {"filter.version", "WSL 版本", "WSL version"},
    {"filter.allVersions", "全部版本", "All versions"},
    {"filter.clearSearch", "清除搜索", "Clear search"},

    {"empty.title", "还没有发行版", "No distributions yet"},
    {"empty.body", "从在线目录或镜像源安装一个发行版，或导入 tar 归档。",
     "Install a distribution from the catalog or a mirror, or import a tar archive."},
    {"empty.search", "没有匹配的发行版", "No matching distributions"},
    {"empty.searchBody", "换个关键词，或清除筛选条件。",
     "Try another search or clear the filters."},

    // Resource meters.
    {"resource.memory", "内存", "Memory"},
    {"resource.disk", "磁盘", "Disk"},
    {"resource.load", "负载", "Load"},
    {"resource.unavailable", "不可用", "Unavailable"},
    {"resource.stopped", "运行时可用", "Available when running"},
    {"resource.vmMemory", "虚拟机共享内存", "Shared VM memory"},
    {"resource.filesystem", "根文件系统（df）", "Root filesystem (df)"},
    {"resource.loadOnly", "1 / 5 / 15 分钟平均负载", "1 / 5 / 15 min load average"},
    {"resource.history", "最低 %s · 最高 %s · 当前 %s", "Min %s · max %s · now %s"},
    // Saved configuration waiting for a restart.
    {"restart.pendingWsl", "更改将在 WSL 重启后生效", "Changes take effect after WSL restarts"},
    {"restart.pendingDistro", "%s 的更改将在其重启后生效",
     "Changes to %s take effect after it restarts"},
    {"restart.wsl", "重启 WSL", "Restart WSL"},
    {"resource.explanation",
     "内存为虚拟机共享内存。df 不是 VHD 大小；负载不是 CPU 百分比。不可用的值显示为 —。",
     "Memory is shared VM memory. df is not VHD size; load is not CPU percentage. Unavailable "
     "values show —."},

    // Distribution workspace.
    {"detail.configHint", "编辑前请先读取。保存时会创建备份；重启后生效。",
     "Read before editing. Saving creates a backup; a restart applies the changes."},
    {"detail.environment", "环境", "Environment"},
    {"detail.dangerZone", "危险操作", "Danger zone"},
    {"detail.dangerHint", "注销会永久删除此发行版及其虚拟磁盘。请先导出备份。",
     "Unregistering permanently removes this distribution and its virtual disk. Export a backup "
     "first."},
    {"detail.systemInfo", "系统信息", "System information"},
    {"detail.readOS", "刷新系统信息", "Refresh system information"},
    {"detail.overview", "概览", "Overview"},
    {"detail.configuration", "配置", "Configuration"},
    {"detail.management", "管理", "Manage"},
    {"detail.path", "路径", "Path"},
    {"detail.back", "返回", "Back"},

    // Sidebar directory groups.
    {"sidebar.toggle", "切换侧边栏", "Toggle sidebar"},
    {"sidebar.running", "运行中", "Running"},
    {"sidebar.stopped", "已停止", "Stopped"},
    {"sidebar.other", "其他", "Other"},

    {"titlebar.drag", "拖动以移动窗口", "Drag to move the window"},
    // The window's own buttons, where the system draws none.
    {"titlebar.minimize", "最小化", "Minimize"},
    {"titlebar.maximize", "最大化", "Maximize"},
    {"titlebar.restore", "还原", "Restore"},
};

}  // namespace quill::i18n
