// Registrations as real machines hold them, on request: BasePath in the
// long-path form or as an expandable string, and subkeys that no
// distribution stands behind. Read back raw (the file's lines, or the key's
// value types on Windows) and through the program's own reader.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstring>

#include "core/format.h"
#include "core/paths.h"
#include "platform/registry.h"
#include "support/temp_dir.h"
#include "support/text_file.h"
#include "support/wslsim_fixture.h"
#include "wslsim/admin.h"
#include "wslsim/home.h"

#ifdef _WIN32
#include "core/windows/win32.h"
#endif

namespace quill::test {
namespace {

// What rawValue returns; when the subkey, record or value is missing, present stays false and the
// text is empty.
struct RawValue {
  std::string text;
  bool expandable = false;
  bool present = false;
};

// One value of subkey `id` as stored: its text and whether it is expandable.
RawValue rawValue(const WslSim& sim, const std::string& id, const char* name) {
#ifdef _WIN32
  // On Windows the value is read under HKEY_CURRENT_USER with RRF_NOEXPAND, so an expandable
  // string keeps its %VARIABLE% text unexpanded.
  std::wstring key = core::wideFromUtf8(sim.registryKey() + "\\" + id);
  DWORD type = 0;
  wchar_t buf[1024];
  // RegGetValueW takes this size in bytes, not characters.
  DWORD size = sizeof buf;
  LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), core::wideFromUtf8(name).c_str(),
                              RRF_RT_ANY | RRF_NOEXPAND, &type, buf, &size);
  if (rc != ERROR_SUCCESS) return {};
  if (type == REG_DWORD) {
    DWORD n = 0;
    std::memcpy(&n, buf, sizeof n);
    // A DWORD such as State is returned as decimal text, so it compares like the file form.
    return {std::to_string(n), false, true};
  }
  return {core::utf8FromWide(buf), type == REG_EXPAND_SZ, true};
#else
  // Elsewhere each record is an "[id]" section that runs to the next "\n[" or to the end of the
  // file.
  std::string text = readText(sim.registryFile());
  size_t at = text.find("[" + id + "]\n");
  if (at == std::string::npos) return {};
  size_t end = text.find("\n[", at + 1);
  std::string record = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  for (bool expandable : {false, true}) {
    // The leading "\n" means a name matches only at the start of a line, so BasePath cannot match
    // inside another name ending in it; "(expand)=" marks an expandable value.
    std::string line = quill::format("\n%s%s", name, expandable ? "(expand)=" : "=");
    size_t from = record.find(line);
    if (from == std::string::npos) continue;
    from += line.size();
    // The value runs to the end of its line, or to the end of the record when no line feed
    // follows.
    return {record.substr(from, record.find('\n', from) - from), expandable, true};
  }
  return {};
#endif
}

TEST(RegistrationsTest, BasePathsAreWrittenInTheFormAskedForAndReadPlain) {
  WslSim sim;
  auto plain = sim.add({.name = "Plain"});
  auto longPath = sim.add({.name = "LongPath", .baseForm = "long"});
  auto expanded = sim.add({.name = "Expanded", .baseForm = "expand"});

  EXPECT_EQ(rawValue(sim, plain.id, "BasePath").text, plain.basePath);
  EXPECT_FALSE(rawValue(sim, plain.id, "BasePath").expandable);
  // The long form is the plain path prefixed with \\?\.
  EXPECT_EQ(rawValue(sim, longPath.id, "BasePath").text, "\\\\?\\" + longPath.basePath);
  RawValue stored = rawValue(sim, expanded.id, "BasePath");
  EXPECT_TRUE(stored.expandable);
  EXPECT_TRUE(stored.text.starts_with("%QUILL_WSLSIM_HOME%")) << stored.text;
  // "%QUILL_WSLSIM_HOME%" is 19 characters, so substr(19) leaves the tail that the plain path must
  // end with.
  EXPECT_TRUE(expanded.basePath.ends_with(stored.text.substr(19))) << stored.text;

  // The program's reader has to return the plain path for all three stored forms.
  auto read = platform::Registrations();
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_EQ(read->size(), 3u);
  for (const auto& r : *read) EXPECT_EQ(r.Path, sim.get(r.Name).basePath) << r.Name;

    // A folder outside the named variable's cannot be written that way.
#ifdef _WIN32
  wslsim::Home home(sim.home(), sim.registryKey());
#else
  wslsim::Home home(sim.home(), core::utf8FromPath(sim.registryFile()));
#endif
  // "expand:" names the variable to write the path with; an unset variable is refused as
  // InvalidArgument, and nothing is registered.
  auto refused =
      wslsim::addDistro(home, {.name = "Nowhere", .baseForm = "expand:QUILL_UNSET_VARIABLE"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(ErrorKind::InvalidArgument)) << refused.error().message();
  EXPECT_FALSE(sim.find("Nowhere"));

  // WSL writes a moved distribution's folder plainly.
  test::TempDir parent;
  std::string target = core::utf8FromPath(parent / "moved");
  // After a move the stored BasePath is plain, even though it had been written in long form.
  ASSERT_EQ(sim.wsl({"--manage", "LongPath", "--move", target}).exitCode, 0);
  EXPECT_EQ(rawValue(sim, longPath.id, "BasePath").text, target);
}

TEST(RegistrationsTest, HalfInstalledSubkeysHoldOnlyTheirValuesAndWslDoesNotListThem) {
  WslSim sim;
  sim.seed();
  // halfInstalled writes a subkey holding only the values it is given and returns its id; with
  // nothing given, the subkey has no DistributionName at all.
  std::string nameOnly = sim.halfInstalled({.name = "Fresh"});
  std::string installing =
      sim.halfInstalled({.name = "Installing", .basePath = "C:\\WSL\\Installing", .state = 3});
  std::string bare = sim.halfInstalled({});

  EXPECT_EQ(rawValue(sim, nameOnly, "DistributionName").text, "Fresh");
  EXPECT_FALSE(rawValue(sim, nameOnly, "BasePath").present);
  EXPECT_EQ(rawValue(sim, installing, "BasePath").text, "C:\\WSL\\Installing");
  // State is stored as a number and read back as decimal text.
  EXPECT_EQ(rawValue(sim, installing, "State").text, "3");
  EXPECT_FALSE(rawValue(sim, bare, "DistributionName").present);
#ifdef _WIN32
  // Whole registrations carry WSL's "installed".
  EXPECT_EQ(rawValue(sim, sim.get("Debian").id, "State").text, "1");
#endif

  // The listing leaves these subkeys out, and the program's reader counts only the four seeded
  // distributions.
  EXPECT_EQ(sim.wsl({"--list", "--quiet"}).out.find("Fresh"), std::string::npos);
  auto read = platform::Registrations();
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->size(), 4u);

  // They survive other changes.
  ASSERT_EQ(sim.wsl({"--terminate", "Ubuntu-24.04"}).exitCode, 0);
  // Terminating and unregistering rewrite the registrations, yet the half-installed subkeys stay
  // in place.
  EXPECT_TRUE(rawValue(sim, installing, "DistributionName").present);
  ASSERT_EQ(sim.wsl({"--unregister", "Debian"}).exitCode, 0);
  EXPECT_TRUE(rawValue(sim, installing, "DistributionName").present);
}

}  // namespace
}  // namespace quill::test
