// The fixture on Windows (tests under wine): a registrations key of its own,
// wsl.exe started with CreateProcessW, and change notifications for waiting
// on the home.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <thread>

#include "core/paths.h"
#include "core/windows/win32.h"
#include "support/wslsim_fixture.h"
#include "wslsim/home.h"

namespace quill::test {

namespace fs = std::filesystem;
namespace sim = quill::wslsim;

namespace {

// Counts WslSim objects alive at once. A nonzero previous count from fetch_add means a second
// fixture.
std::atomic<int> liveFixtures{0};

// Every test process's key lies below this one.
constexpr const char* kTestKeys = "Software\\QuillWslTests";

std::wstring wide(std::string_view utf8) { return core::wideFromUtf8(utf8); }

std::string utf8Of(const fs::path& p) { return core::utf8FromPath(p); }

// The key combines the process ID with eight hex digits from random_device, e.g.
// "<kTestKeys>\1234-0a1b2c3d", so test processes running at once never share a registrations key.
std::string uniqueKeyName() {
  std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", random());
  return std::string(kTestKeys) + "\\" + std::to_string(::GetCurrentProcessId()) + "-" + suffix;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quotedArg(const std::wstring& arg) {
  // Plain arguments pass unchanged. Empty ones, and those containing whitespace or a quote, are
  // wrapped in quotes.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Backslashes are counted, not copied, because their meaning depends on what follows. Before a
  // quote, each one doubles and one more escapes the quote, so a\"b becomes "a\\\"b"; before any
  // other character they stay as written.
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

// Our environment without WSL_UTF8, plus WSL_UTF8=1 when asked, as a block.
std::wstring environmentBlock(bool utf8Output) {
  std::wstring block;
  wchar_t* env = ::GetEnvironmentStringsW();
  // The block is a run of NUL-terminated entries ended by an empty one. e steps past each entry
  // and its terminator.
  for (const wchar_t* e = env; *e != L'\0'; e += std::wcslen(e) + 1) {
    std::wstring entry(e);
    // The comparison ignores case because Windows variable names do. 9 is the length of the
    // WSL_UTF8= prefix.
    if (_wcsnicmp(entry.c_str(), L"WSL_UTF8=", 9) == 0) continue;
    block += entry;
    block += L'\0';
  }
  ::FreeEnvironmentStringsW(env);
  if (utf8Output) block += std::wstring(L"WSL_UTF8=1") + L'\0';
  // The extra NUL is the empty entry that ends the block for CreateProcessW.
  block += L'\0';
  return block;
}

// Owns one HANDLE and closes it on reset or destruction. Copying is deleted so no handle is closed
// twice.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  // Hands out the slot itself, for APIs such as CreatePipe that fill a handle in.
  HANDLE* out() { return &h_; }
  void reset() {
    // Both null and INVALID_HANDLE_VALUE mean there is nothing to close.
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// Reads until ReadFile fails or returns nothing. That happens once every write end of the pipe is
// closed, including the child's.
void drain(HANDLE h, std::string& into) {
  char buf[65536];
  DWORD got = 0;
  while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) into.append(buf, got);
}

}  // namespace

fs::path WslSim::binDir() { return core::pathFromUtf8(QUILL_WSLSIM_BIN_DIR); }

// A registrations key unique to this process and fixture; the destructor removes it again.
WslSim::WslSim() : registry_(uniqueKeyName()) {
  if (liveFixtures.fetch_add(1) != 0) {
    ADD_FAILURE() << "only one WslSim may exist at a time (it owns process environment variables)";
  }
  const wchar_t* found = _wgetenv(L"PATH");
  // PATH is read before it is replaced. Windows separates entries with ";", which is left out when
  // PATH was unset or empty.
  std::string path = found != nullptr ? utf8Of(fs::path(found)) : "";
  env_.push_back(std::make_unique<ScopedEnv>(sim::HomeVariable, utf8Of(home_)));
  env_.push_back(std::make_unique<ScopedEnv>(sim::RegistryKeyVariable, registry_));
  env_.push_back(
      std::make_unique<ScopedEnv>("PATH", utf8Of(binDir()) + (path.empty() ? "" : ";" + path)));
}

// RegDeleteTreeW clears the key's subkeys and values, and RegDeleteKeyW then removes the now-empty
// key itself.
WslSim::~WslSim() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, wide(registry_).c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, wide(registry_).c_str());
  // Fails while other test processes still have keys there, as it should.
  ::RegDeleteKeyW(HKEY_CURRENT_USER, wide(kTestKeys).c_str());
  liveFixtures.fetch_sub(1);
}

void WslSim::waitForState(const std::function<bool()>& done) const {
  // Watches only the home directory itself, not its subdirectories, for file names appearing,
  // vanishing or being renamed, and for writes.
  HANDLE change = ::FindFirstChangeNotificationW(
      home_.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(change, INVALID_HANDLE_VALUE) << "FindFirstChangeNotificationW failed";
  auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done() && std::chrono::steady_clock::now() < guard) {
    // After each signal the notification is re-armed. The one-second timeout bounds how long a
    // missed change delays the next done() check.
    if (::WaitForSingleObject(change, 1000) == WAIT_OBJECT_0) ::FindNextChangeNotification(change);
  }
  ::FindCloseChangeNotification(change);
  ASSERT_TRUE(done()) << "the simulator's state never reached what the test waits for";
}

SimRun WslSim::wsl(const std::vector<std::string>& args, std::string_view input, bool utf8) const {
  SimRun result;
  // All pipe ends start inheritable so the child can receive its three. The parent's ends lose
  // that flag just below.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(inRead.out(), inWrite.out(), &inherit, 0) ||
      !::CreatePipe(outRead.out(), outWrite.out(), &inherit, 0) ||
      !::CreatePipe(errRead.out(), errWrite.out(), &inherit, 0)) {
    ADD_FAILURE() << "wslsim: CreatePipe failed";
    return result;
  }
  // Our ends stay ours.
  ::SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);

  std::wstring exe = wslExe().wstring();
  // The program path is quoted like any other argument, since the C runtime reads the first token
  // of the command line as the program name.
  std::wstring commandLine = quotedArg(exe);
  for (const auto& a : args) commandLine += L" " + quotedArg(wide(a));
  std::wstring env = environmentBlock(utf8);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead.get();
  si.hStdOutput = outWrite.get();
  si.hStdError = errWrite.get();
  PROCESS_INFORMATION pi{};
  // TRUE lets the child inherit the marked handles. CREATE_UNICODE_ENVIRONMENT matches the wide
  // block, and CREATE_NO_WINDOW keeps a console window from opening.
  if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(), nullptr, &si,
                        &pi)) {
    ADD_FAILURE() << "wslsim: cannot start " << utf8Of(wslExe());
    return result;
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  // The parent's copies of the child's ends are closed so that the readers see end-of-file when
  // the child exits.
  inRead.reset();
  outWrite.reset();
  errWrite.reset();

  // Both outputs drain while the input is fed, so no pipe fills up.
  std::thread outReader([&] { drain(outRead.get(), result.out); });
  std::thread errReader([&] { drain(errRead.get(), result.err); });
  while (!input.empty()) {
    DWORD wrote = 0;
    // Writes at most 64 KiB per call. A failed write, as when the child has already exited,
    // abandons the rest of the input.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(input.size(), 65536));
    if (!::WriteFile(inWrite.get(), input.data(), chunk, &wrote, nullptr)) break;
    input.remove_prefix(wrote);
  }
  // Closing the write end gives the child end-of-file on stdin. This must come before the joins,
  // or a child that reads to the end would never exit and the readers would never finish.
  inWrite.reset();
  outReader.join();
  errReader.join();
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  // -1 when the exit code cannot be read.
  result.exitCode = ::GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : -1;
  return result;
}

}  // namespace quill::test
