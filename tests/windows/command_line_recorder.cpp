// A stand-in for the programs the launchers start (wt.exe, explorer.exe, ...):
// copied under their names into a folder on PATH, it records the command line
// it was given, exactly as Windows passed it, so a test can check what a real
// wt.exe would have parsed.
//
//   QUILL_RECORDER_FILE  the file that receives GetCommandLineW() as UTF-8,
//                        then a line feed and "job=1" or "job=0" (whether it
//                        runs inside a job object). Written under another name
//                        and renamed, so a reader never sees half of it.
//   QUILL_RECORDER_HOLD  optional: the name of an event. After recording, the
//                        recorder waits for it and then writes FILE + ".after",
//                        which shows it was still alive when the event came.
//
// Exits 0 when everything was written, 1 otherwise.
#include <windows.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

bool writeFile(const std::wstring& path, const std::string& text) {
  std::wstring temp = path + L".part";
  HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok =
      ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
  ::CloseHandle(h);
  return ok && ::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain() {
  std::wstring file = variable(L"QUILL_RECORDER_FILE");
  if (file.empty()) return 1;
  BOOL inJob = FALSE;
  ::IsProcessInJob(::GetCurrentProcess(), nullptr, &inJob);
  std::string record = utf8(::GetCommandLineW()) + "\njob=" + (inJob ? "1" : "0");
  if (!writeFile(file, record)) return 1;

  std::wstring hold = variable(L"QUILL_RECORDER_HOLD");
  if (hold.empty()) return 0;
  HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, hold.c_str());
  if (event == nullptr) return 1;
  // A guard against a test that died before setting it, not a delay.
  DWORD got = ::WaitForSingleObject(event, 120'000);
  ::CloseHandle(event);
  if (got != WAIT_OBJECT_0) return 1;
  return writeFile(file + L".after", "alive") ? 0 : 1;
}
