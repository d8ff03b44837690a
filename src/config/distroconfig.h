// Reading and writing a distribution's /etc/wsl.conf through the WSL client.
//
// Everything runs inside the distribution as root through Exec ("sh -c ..."),
// so this module never touches a distribution's disk itself; the text to write
// travels on standard input. Every operation first re-identifies the
// distribution (when the executor can), so a write never lands in another
// distribution that took over the same name.
//
// The file is read as hexadecimal ("od"), so its exact bytes arrive here and
// wsl::DecodeFileText makes the text: a UTF-8 file comes back byte for byte,
// with its byte-order mark, and saving it writes that mark again; Latin-1
// bytes become their characters, UTF-16 is decoded (both are saved as UTF-8).
//
// The checked write (WriteDistroChecked) reads the bytes again and refuses
// unless they still read as the text the user loaded; then it runs
// distroWriteScript inside the distribution with the SHA-256 of those bytes:
// the script takes the lock directory /etc/.quill-wsl-conf.lock (with an
// owner file "PID EPOCH-SECONDS"), checks before and after copying the input
// that the file still holds exactly those bytes, keeps a timestamped backup
// ("cp -p"), replaces the file by renaming a temporary file over it and
// releases the lock on every way out. Its exit statuses: 2 no
// sha256sum, 3 lock busy, 4 file changed. A lock is reclaimed when its owner
// timestamp is older than lockStaleSeconds, when its owner process is gone,
// or, without a readable owner timestamp, when the directory is more than five
// minutes old. The plain write (WriteDistroConfig) has no lock and no version
// check; it serves backends without the checked write.
//
// THREAD-SAFETY: free functions without shared state; the executor's own
// rules apply (the WSL client may be called from many threads).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini.h"
#include "core/context.h"
#include "core/result.h"
#include "wsl/client.h"
#include "wsl/distro.h"

namespace quill::config {

// What this module needs from the WSL client. Exec must be set; without
// Resolve the distribution record is used as given.
struct Executor {
  using ExecFn = std::function<Result<std::string>(const Context&, const wsl::Distro&,
                                                   wsl::ExecUser, std::string_view input,
                                                   const std::vector<std::string>& args)>;
  using ResolveFn = std::function<Result<wsl::Distro>(const Context&, const wsl::Distro&)>;

  ExecFn Exec;
  ResolveFn Resolve;
};

// The client's Exec and Resolve; the executor keeps the client alive.
Executor ClientExecutor(std::shared_ptr<wsl::Client> client);

inline constexpr std::string_view DistroConfPath = "/etc/wsl.conf";
inline constexpr std::string_view DistroLockPath = "/etc/.quill-wsl-conf.lock";
// Age in seconds after which a lock's owner timestamp counts as abandoned.
inline constexpr int lockStaleSeconds = 300;

// Parameters of the checked write script.
struct distroWritePaths {
  std::string Conf;    // the configuration file
  std::string Backup;  // where the previous content is kept
  std::string Lock;    // the lock directory
  std::string Hash;    // lower-case hex SHA-256 of the file's bytes when it was checked
  int Retries = 0;     // lock attempts; 3 when 0 or less
  std::string Sleep;   // pause after a failed attempt, in seconds; "1" when empty
};

// The checked write script; its standard input is the new file content.
std::string distroWriteScript(const distroWritePaths& paths);

// The read script: the file's first MaxConfigBytes + 1 bytes as hexadecimal
// pairs ("od"), nothing when there is no file.
std::string distroReadScript();

// The bytes that hexadecimal pairs separated by white space stand for;
// nothing when anything else is there.
std::optional<std::string> parseHexBytes(std::string_view hex);

// The plain write's one-line script for file `conf` and backup path `backup`.
std::string distroPlainWriteScript(std::string_view conf, std::string_view backup);

// Lower-case hexadecimal SHA-256 of `data`.
std::string sha256Hex(std::string_view data);

// The distribution as currently listed, when the executor can resolve it.
[[nodiscard]] Result<wsl::Distro> resolveDistro(const Context& ctx, const Executor& exec,
                                                const wsl::Distro& d);

// The text of /etc/wsl.conf (see DecodeFileText); empty when the file does
// not exist.
[[nodiscard]] Result<std::string> ReadDistroText(const Context& ctx, const Executor& exec,
                                                 const wsl::Distro& d);

// Writes `text` only if the file still reads as `original` (what
// ReadDistroText gave) and its bytes stay unchanged until the replacement,
// under the distribution's lock; otherwise "配置已被外部修改，请重新读取后合并". Returns the backup
// path, also when there was no previous file and so no backup was made.
[[nodiscard]] Result<std::string> WriteDistroChecked(const Context& ctx, const Executor& exec,
                                                     const wsl::Distro& d, std::string_view text,
                                                     std::string_view original);

// Writes `doc` without lock or version check. Returns the backup path.
[[nodiscard]] Result<std::string> WriteDistroConfig(const Context& ctx, const Executor& exec,
                                                    const wsl::Distro& d, const Document& doc);

}  // namespace quill::config
