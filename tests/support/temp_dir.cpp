#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/files.h"
#include "core/paths.h"

namespace quill::test {
namespace fs = std::filesystem;

namespace {

// "quill-<Suite>.<Test>-" with anything but letters, digits, '.', '_' and '-'
// replaced (parameterised names hold '/'), cut short so a socket path inside
// the folder stays within the 108 bytes a Unix socket address holds.
std::string prefixForCurrentTest() {
  std::string name = "test";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
  }
  constexpr size_t kMaxName = 40;
  if (name.size() > kMaxName) name.resize(kMaxName);
  for (char& c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  return "quill-" + name + "-";
}

// Gives the owner full access to `dir` and every folder below it, so their
// entries can be removed.
void openUp(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  // Error codes throughout: this runs from a destructor.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::directory) openUp(it->path());
  }
}

// Removes `path` and everything below it; true when nothing is left. Folders
// a test locked (to provoke a write error) are opened up and the removal
// tried again; symbolic links are removed, never followed.
bool removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (!ec) return true;
  if (fs::symlink_status(path, ec).type() == fs::file_type::directory) openUp(path);
  ec.clear();
  fs::remove_all(path, ec);
  return !ec;
}

}  // namespace

TempDir::TempDir() {
  auto dir = core::makeTempDir(prefixForCurrentTest());
  if (!dir) throw std::runtime_error("temporary folder: " + dir.error().message());
  path_ = *dir;
}

fs::path TempDir::operator/(std::string_view name) const {
  return path_ / core::pathFromUtf8(name);
}

TempDir::~TempDir() {
  // A leftover folder is untidy, not a fault of the code under test, so it is
  // reported without failing the test.
  if (!removeTree(path_)) {
    std::fprintf(stderr, "TempDir: could not remove %s\n", core::utf8FromPath(path_).c_str());
  }
}

}  // namespace quill::test
