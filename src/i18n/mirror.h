// The mirror installer's group of the catalogue: the mirror tab of the install
// page, source probing and configuration, and the phase line
// ("mirror.phase." + phase). Applied after the base group.
#pragma once

#include "i18n/entry.h"

namespace quill::i18n {

// Each pair is key, Chinese, English. No entry sets an argument order, and none of these texts has
// a placeholder, so T(lang, key) returns them exactly as stored. A key must appear once in this
// group, which a static_assert in i18n.cpp enforces. A key here replaces the pair of the same key
// in CatalogGroup, and VisualGroup or WorkbenchGroup could replace it in turn. A phase with no
// entry here comes back as its full "mirror.phase." key followed by MissingNote, in either
// language.
inline constexpr Entry MirrorGroup[] = {
    {"mirror.downloadBytes", "已下载", "Downloaded"},
    {"mirror.written", "已写入", "Written"},
    {"mirror.tab", "从镜像源安装", "Install from mirrors"},
    {"mirror.official", "WSL 在线目录", "WSL catalog"},
    {"mirror.description", "探测下载源、校验镜像，再导入为新的 WSL 2 环境。",
     "Probe sources, verify the image, then import a new WSL 2 environment."},
    {"mirror.publishedDigest", "SHA-256 取自官方校验文件", "SHA-256 from the publisher"},
    {"mirror.integrity",
     "所有下载源必须匹配同一个 SHA-256。校验通过后只导入一次；导入失败不会重试。",
     "All sources must match the same SHA-256. Import runs once after verification; an import "
     "failure is not retried."},
    {"mirror.install", "寻找最佳源并安装", "Find best source & install"},
    {"mirror.recommended", "最佳", "Best"},
    {"mirror.retry", "重试安装", "Retry install"},
    {"mirror.probe", "测试下载源", "Test sources"},
    {"mirror.directoryHint", "选择一个尚不存在的目录。默认根目录可在下载源设置中修改。",
     "Choose a directory that does not exist. Change the default root in source settings."},
    {"mirror.rootRequired", "请输入绝对安装路径。", "Enter an absolute installation path."},
    {"mirror.noEnabled", "请先启用至少一个下载源。", "Enable at least one source first."},
    {"mirror.unreachable", "没有可访问的下载源。请查看探测结果，或改用 WSL 在线目录。",
     "No reachable source. Inspect probe results or use the WSL catalog."},
    {"mirror.results", "下载源与探测结果", "Sources & probe results"},
    {"mirror.notTested", "未测试", "Not tested"},
    {"mirror.disabled", "已停用", "Disabled"},
    {"mirror.probeHint",
     "每个源最多采样 256 KiB，同时测试四个。"
     "根据延迟和采样吞吐量估算传输时间并排序；结果反映当前网络连接。",
     "Samples up to 256 KiB per source, four at a time. Ranks estimated transfer time using "
     "latency and sampled throughput; results reflect the current connection."},
    {"mirror.fallbackNotice", "下载失败，已尝试下一个源", "Download failed; tried the next source"},
    {"mirror.cancelHint",
     "取消会停止探测和下载。导入期间只停止客户端等待；归档可能会保留，以便 WSL 完成读取。",
     "Cancel stops probing and downloading. During import it only stops the client from waiting; "
     "the archive may be kept so WSL can finish reading it."},
    {"mirror.configure", "配置下载源", "Configure sources"},
    {"mirror.configHint",
     "编辑镜像名称、SHA-256、默认 installRoot 和 sources 列表。可修改每个 URL 或 enabled "
     "开关；更换镜像时需同时填写对应的 SHA-256。保存时会备份之前的配置。",
     "Edit the image name, SHA-256, default installRoot and sources list. Change each URL or "
     "enabled flag; a different image requires its matching SHA-256. Saving backs up the "
     "previous configuration."},
    {"mirror.resetNotice", "已填入内置下载源，保存后生效。",
     "Built-in sources filled in; save to apply."},
    {"mirror.saveConfig", "保存下载源", "Save sources"},
    {"mirror.resetConfig", "使用内置下载源", "Use built-in sources"},

    // Phase line of an installation, "mirror.phase." + phase.
    {"mirror.phase.probing", "正在测试下载源", "Testing sources"},
    {"mirror.phase.probed", "测试完成，推荐源", "Test complete; recommended source"},
    {"mirror.phase.downloading", "正在下载镜像", "Downloading image"},
    {"mirror.phase.fallback", "下载失败，正在切换源", "Download failed; switching source"},
    {"mirror.phase.verified", "SHA-256 校验通过", "SHA-256 verified"},
    {"mirror.phase.importing", "正在导入 WSL 2", "Importing into WSL 2"},
    {"mirror.phase.done", "镜像安装完成", "Mirror installation complete"},
    {"mirror.phase.failed", "操作失败", "Operation failed"},
    {"mirror.phase.canceled", "已取消", "Canceled"},
};

}  // namespace quill::i18n
