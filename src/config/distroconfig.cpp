/*
 * Reads and writes /etc/wsl.conf inside a distribution by running shell scripts as root through
 * the Executor's Exec, with the content to write on standard input. Reads go through
 * readConfBytes, which runs the od script and turns its hexadecimal back into raw bytes;
 * ReadDistroText then decodes those bytes into text. WriteDistroChecked reads the bytes again,
 * compares their decoding with the text the caller loaded, and passes their SHA-256 to the locked
 * write script, which repeats that digest check before and after copying standard input.
 * WriteDistroConfig uses the one-line plain script with neither lock nor check, and every public
 * operation starts with resolveDistro.
 */
#include "config/distroconfig.h"

#include <chrono>

#include "config/fields.h"
#include "core/format.h"
#include "core/strings.h"
#include "platform/sha256.h"
#include "wsl/decode.h"

namespace quill::config {

using core::shellQuote;

namespace {

// The same text is written out literally in kWriteBody's exit-4 message, so a refusal before the
// script and a refusal inside it read alike; changing one means changing the other.
constexpr std::string_view kConflict = "配置已被外部修改，请重新读取后合并";

// The fixed middle of the checked write script: lock handling, version check
// and the replacement. The variables conf, lock, backup, hash, retries and
// pause are set before it.
constexpr std::string_view kWriteBody = R"SH(acquired=0
tmp=''
release() {
  if [ "$acquired" = 1 ]; then
    rm -rf "$lock" 2>/dev/null || true
    acquired=0
  fi
  if [ -n "$tmp" ]; then
    rm -f "$tmp" 2>/dev/null || true
  fi
}
# A signal ends the script (running release through the EXIT trap) instead of
# returning into it, so nothing is written once the lock has been dropped.
trap release EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
write_owner() {
  { printf '%s %s\n' "$$" "$(date +%s)" > "$lock/owner"; } 2>/dev/null || true
}
hold_lock() {
  if mkdir "$lock" 2>/dev/null; then
    write_owner
    acquired=1
    return 0
  fi
  owner_pid=''
  owner_ts=''
  if [ -f "$lock/owner" ]; then
    read -r owner_pid owner_ts 2>/dev/null < "$lock/owner" || true
  fi
  reclaim=0
  case "$owner_ts" in
    ''|*[!0-9]*)
      # No readable owner information: the lock may belong to a writer that
      # has just created the directory and not yet written its owner file, so
      # it is reclaimed only once the directory itself is over 5 minutes old.
      if [ -n "$(find "$lock" -maxdepth 0 -mmin +5 2>/dev/null)" ]; then
        reclaim=1
      fi
      ;;
    *)
      age=$(( $(date +%s) - owner_ts ))
      if [ "$age" -gt 300 ]; then
        reclaim=1
      elif [ -n "$owner_pid" ] && ! kill -0 "$owner_pid" 2>/dev/null; then
        reclaim=1
      fi
      ;;
  esac
  if [ "$reclaim" != 1 ]; then
    return 1
  fi
  rm -rf "$lock" 2>/dev/null || true
  if ! mkdir "$lock" 2>/dev/null; then
    return 1
  fi
  write_owner
  acquired=1
  return 0
}
attempt=0
while [ "$attempt" -lt "$retries" ]; do
  attempt=$((attempt + 1))
  if hold_lock; then
    break
  fi
  sleep "$pause"
done
if [ "$acquired" != 1 ]; then
  printf '%s\n' "配置正在被其他任务写入（锁 $lock）；如确认没有其他写入，可删除该文件/目录后重试" >&2
  exit 3
fi
check_version() {
  if [ -f "$conf" ]; then
    current=$(sha256sum < "$conf")
  else
    current=$(printf '' | sha256sum)
  fi
  current=${current%% *}
  if [ "$current" != "$hash" ]; then
    printf '%s\n' '配置已被外部修改，请重新读取后合并' >&2
    exit 4
  fi
}
check_version
tmp=$(mktemp "$conf.XXXXXX")
cat > "$tmp"
chmod 644 "$tmp"
check_version
if [ -f "$conf" ]; then
  cp -p "$conf" "$backup"
fi
mv -f "$tmp" "$conf"
tmp=''
)SH";

// Nanoseconds make the checked write's backup names distinct even for two saves within the same
// second.
std::string nanosSince1970() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// Whole seconds since the epoch as decimal digits; used only in the plain write's backup name.
std::string secondsSince1970() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// The whole script is the single argument after "-c", so its quoting is all handled inside the
// script text.
std::vector<std::string> shell(std::string script) { return {"sh", "-c", std::move(script)}; }

// The white space od puts between pairs and at the ends of its lines.
bool isHexSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The file's bytes exactly as they are on disk, at most one byte over the
// limit (enough to refuse it). They travel as hexadecimal: the client decodes
// what a program prints, and that would drop a byte-order mark and replace
// bytes that are not UTF-8.
Result<std::string> readConfBytes(const Context& ctx, const Executor& exec,
                                  const wsl::Distro& target) {
  // When the file is missing the script prints nothing, and parseHexBytes turns empty output into
  // zero bytes, so a missing file reads like an empty one.
  QUILL_ASSIGN_OR_RETURN(
      std::string hex, exec.Exec(ctx, target, wsl::ExecUser::Root, {}, shell(distroReadScript())));
  auto bytes = parseHexBytes(hex);
  if (!bytes) return fail("读取 wsl.conf: 无法识别 od 的输出", ErrorKind::InvalidArgument);
  // The script asks for MaxConfigBytes + 1 bytes, so getting more than the limit means the file is
  // larger; a file of exactly the limit still loads.
  if (bytes->size() > MaxConfigBytes) {
    return fail("wsl.conf 超过 1 MiB，拒绝载入", ErrorKind::InvalidArgument);
  }
  return std::move(*bytes);
}

}  // namespace

// Each lambda captures the shared_ptr by value, so every copy of the executor keeps the client
// alive.
Executor ClientExecutor(std::shared_ptr<wsl::Client> client) {
  Executor e;
  e.Exec = [client](const Context& ctx, const wsl::Distro& d, wsl::ExecUser user,
                    std::string_view input, const std::vector<std::string>& args) {
    return client->Exec(ctx, d, user, input, args);
  };
  e.Resolve = [client](const Context& ctx, const wsl::Distro& d) {
    return client->Resolve(ctx, d);
  };
  return e;
}

// The script starts with set -eu and exits 2 when sha256sum is missing, before it touches any
// lock. Paths and pause go through shellQuote; retries is a plain integer. With Retries 0 and
// Sleep empty, the script gets retries=3 and a pause of 1 second.
std::string distroWriteScript(const distroWritePaths& paths) {
  const int retries = paths.Retries > 0 ? paths.Retries : 3;
  const std::string pause = paths.Sleep.empty() ? "1" : paths.Sleep;
  std::string s = "set -eu\n";
  s += "if ! command -v sha256sum >/dev/null 2>&1; then\n";
  s += "  printf '%s\\n' '需要 sha256sum 以安全检测配置冲突' >&2\n";
  s += "  exit 2\n";
  s += "fi\n";
  s += "conf=" + shellQuote(paths.Conf) + "\n";
  s += "lock=" + shellQuote(paths.Lock) + "\n";
  s += "backup=" + shellQuote(paths.Backup) + "\n";
  s += "hash=" + shellQuote(paths.Hash) + "\n";
  s += "retries=" + std::to_string(retries) + "\n";
  s += "pause=" + shellQuote(pause) + "\n";
  s += kWriteBody;
  return s;
}

// -An drops offsets, -v keeps repeated lines that od would otherwise fold into "*", and -tx1
// prints each byte as its own two-digit hex pair, which parseHexBytes relies on.
std::string distroReadScript() {
  return "if [ -f /etc/wsl.conf ]; then od -An -v -tx1 -N " + std::to_string(MaxConfigBytes + 1) +
         " /etc/wsl.conf; fi";
}

// Each run of non-separators must be exactly one hex pair. For example, "ef bb bf\n 5b" gives the
// four bytes EF BB BF 5B, and input that is empty or only white space gives an empty string.
std::optional<std::string> parseHexBytes(std::string_view hex) {
  std::string out;
  // od prints each byte as a space and two digits, so a third of the input size is about the byte
  // count.
  out.reserve(hex.size() / 3);
  size_t i = 0;
  while (i < hex.size()) {
    if (isHexSeparator(hex[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < hex.size() && !isHexSeparator(hex[end])) ++end;
    // Exactly two digits per byte: "abc" or "abcd" is not od's output.
    if (end - i != 2) return std::nullopt;
    auto byte = platform::decodeHex(hex.substr(i, 2));
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(byte->front()));
    i = end;
  }
  return out;
}

// With set -e, a failing backup copy stops the script before the file is touched. The new content
// goes to conf + ".tmp" and is renamed over the file; there is no lock and no digest check.
std::string distroPlainWriteScript(std::string_view conf, std::string_view backup) {
  const std::string c = shellQuote(conf);
  const std::string tmp = shellQuote(std::string(conf) + ".tmp");
  return "set -e; if [ -f " + c + " ]; then cp -p " + c + " " + shellQuote(backup) +
         "; fi; cat > " + tmp + "; chmod 644 " + tmp + "; mv " + tmp + " " + c;
}

std::string sha256Hex(std::string_view data) {
  // An empty digest never matches, so a failure here refuses the write.
  return platform::Sha256::HexOf(data).value_or(std::string());
}

// Without Resolve, the record comes back unchanged; a failing Resolve is wrapped with its context
// and nothing else runs.
Result<wsl::Distro> resolveDistro(const Context& ctx, const Executor& exec, const wsl::Distro& d) {
  if (!exec.Resolve) return d;
  auto resolved = exec.Resolve(ctx, d);
  if (!resolved) return fail(errorf("核对目标发行版: %w", resolved.error()));
  return resolved;
}

Result<std::string> ReadDistroText(const Context& ctx, const Executor& exec, const wsl::Distro& d) {
  QUILL_ASSIGN_OR_RETURN(wsl::Distro target, resolveDistro(ctx, exec, d));
  QUILL_ASSIGN_OR_RETURN(std::string bytes, readConfBytes(ctx, exec, target));
  std::string text = wsl::DecodeFileText(bytes);
  // Decoding can make the text longer than the bytes (for example Latin-1 bytes above 0x7F each
  // become two UTF-8 bytes), so the limit is checked again on the text.
  if (text.size() > MaxConfigBytes) {
    return fail("wsl.conf 超过 1 MiB，拒绝载入", ErrorKind::InvalidArgument);
  }
  return text;
}

Result<std::string> WriteDistroChecked(const Context& ctx, const Executor& exec,
                                       const wsl::Distro& d, std::string_view text,
                                       std::string_view original) {
  QUILL_ASSIGN_OR_RETURN(wsl::Distro target, resolveDistro(ctx, exec, d));
  // The new text must parse before anything runs in the distribution, so text that does not parse
  // is refused here.
  QUILL_TRY(Document::Parse(text));
  if (text.size() > MaxConfigBytes) return fail("配置超过 1 MiB", ErrorKind::InvalidArgument);
  distroWritePaths paths;
  paths.Conf = DistroConfPath;
  paths.Backup = std::string(DistroConfPath) + ".bak-" + nanosSince1970();
  paths.Lock = DistroLockPath;
  // The script compares digests of bytes on disk. The text the user loaded
  // may differ from them (Latin-1 bytes, UTF-16), so the check is made
  // against the bytes that are there now, once they still read as `original`.
  QUILL_ASSIGN_OR_RETURN(std::string onDisk, readConfBytes(ctx, exec, target));
  // `original` is decoded text, so the comparison is made after decoding the current bytes and not
  // on the bytes themselves.
  if (wsl::DecodeFileText(onDisk) != original) {
    return fail(std::string(kConflict), ErrorKind::Conflict);
  }
  // A missing file was read as zero bytes, whose digest matches the script's `printf '' |
  // sha256sum` branch; so a file created by someone else in the meantime is caught.
  paths.Hash = sha256Hex(onDisk);
  // The text goes in as standard input; the script's exit statuses 2, 3 and 4 come back as an Exec
  // error.
  QUILL_TRY(exec.Exec(ctx, target, wsl::ExecUser::Root, text, shell(distroWriteScript(paths))));
  return paths.Backup;
}

Result<std::string> WriteDistroConfig(const Context& ctx, const Executor& exec,
                                      const wsl::Distro& d, const Document& doc) {
  QUILL_ASSIGN_OR_RETURN(wsl::Distro target, resolveDistro(ctx, exec, d));
  // Here the size is checked before parsing, the reverse of the checked write's order; either
  // failure refuses the write.
  std::string data = doc.Bytes();
  if (data.size() > MaxConfigBytes) return fail("配置超过 1 MiB", ErrorKind::InvalidArgument);
  QUILL_TRY(Document::Parse(data));
  std::string backup = std::string(DistroConfPath) + ".bak-" + secondsSince1970();
  auto written = exec.Exec(ctx, target, wsl::ExecUser::Root, data,
                           shell(distroPlainWriteScript(DistroConfPath, backup)));
  // A failing Exec is wrapped with the write context; the backup path is returned only on success.
  if (!written) return fail(errorf("写入 wsl.conf: %w", written.error()));
  return backup;
}

}  // namespace quill::config
