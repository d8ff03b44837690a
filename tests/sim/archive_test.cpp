// --export and --import: real archives that round-trip a file tree.
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "core/files.h"
#include "sim_test_util.h"
#include "support/wslsim_fixture.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

class ArchiveTest : public WslSimTest {
 protected:
  // Each test starts with a default distribution, Source, whose tree is built as root through the
  // simulated wsl.
  void SetUp() override {
    QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
    sim.add({.name = "Source", .makeDefault = true});
    // A small tree with what archives must keep: nesting, spaces, a link,
    // modes and an empty folder.
    auto r = sim.wsl({"-d", "Source", "-u", "root", "--exec", "sh", "-c",
                      "mkdir -p /srv/data/nested/empty && printf 'one\\n' > '/srv/data/a file' && "
                      "printf 'two' > /srv/data/nested/b && chmod 0750 /srv/data/nested/b && "
                      "ln -s nested/b /srv/data/link && echo done"});
    // "done" is printed only if every step of the && chain succeeded.
    ASSERT_EQ(r.out, "done\n") << r.err;
  }

  // Archives and install folders live under the simulator home; scratch("") is the folder itself.
  fs::path scratch(std::string_view name) { return sim.home() / "scratch" / name; }

  // Checks the copy in another distribution. read_symlink compares the link's stored target rather
  // than following it, and 07777 includes the setuid, setgid and sticky bits, so only exactly 0750
  // passes.
  void expectTreeCopied(std::string_view distro) {
    EXPECT_EQ(sim.readFile(distro, "/srv/data/a file"), "one\n");
    EXPECT_EQ(sim.readFile(distro, "/srv/data/nested/b"), "two");
    fs::path root = sim.root(distro);
    EXPECT_EQ(fs::read_symlink(root / "srv/data/link"), "nested/b");
    EXPECT_TRUE(fs::is_directory(root / "srv/data/nested/empty"));
    struct stat st {};
    ASSERT_EQ(::stat((root / "srv/data/nested/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
  }
};

TEST_F(ArchiveTest, ExportThenImportRoundTripsTheTree) {
  fs::create_directories(scratch(""));
  int copies = 0;
  // An empty format exports plain tar without a --format flag. Each round imports under its own
  // name, Copy1 to Copy3.
  for (std::string format : {"", "tar.gz", "tar.xz"}) {
    std::string name = "Copy" + std::to_string(++copies);
    fs::path archive = scratch("rootfs." + (format.empty() ? std::string("tar") : format));
    std::vector<std::string> args = {"--export", "Source", archive.string()};
    if (!format.empty()) args.insert(args.end(), {"--format", format});
    auto exported = sim.wsl(args);
    ASSERT_EQ(exported.exitCode, 0) << format << ": " << exported.err;
    ASSERT_GT(fs::file_size(archive), 0u);

    // The parent of the install folder does not exist, so the import has to create the whole path.
    fs::path dir = scratch("installs") / name / "missing-parent";
    auto imported = sim.wsl({"--import", name, dir.string(), archive.string(), "--version", "2"});
    ASSERT_EQ(imported.exitCode, 0) << format << ": " << imported.err;
    expectTreeCopied(name);
    SimDistro copy = sim.get(name);
    EXPECT_EQ(copy.basePath, dir.string());
    EXPECT_EQ(copy.version, 2);
    EXPECT_EQ(copy.state, "stopped");
    // The import leaves an ext4.vhdx in the chosen folder whose virtual size can be read.
    EXPECT_TRUE(vhdxVirtualSize(dir / "ext4.vhdx").has_value());
    // Imported distributions run as root, as real imports do.
    EXPECT_EQ(sim.wsl({"-d", name, "--exec", "cat", "/srv/data/nested/b"}).out, "two");
    EXPECT_EQ(sim.wsl({"-d", name, "--exec", "whoami"}).out, "root\n");
  }
  // Source plus three copies make four registry entries.
  EXPECT_EQ(readRegistry(sim).size(), 4u);
}

TEST_F(ArchiveTest, ImportAndExportThroughStandardStreams) {
  // "-" sends the archive to standard output. It must exceed one 512-byte tar header, and "ustar"
  // sits at offset 257 of that header.
  auto exported = sim.wsl({"--export", "Source", "-"});
  ASSERT_EQ(exported.exitCode, 0);
  ASSERT_GT(exported.out.size(), 512u);
  EXPECT_EQ(exported.out.substr(257, 5), "ustar");
  // The exported bytes are passed as standard input to an import that reads "-".
  auto imported = sim.wsl({"--import", "Piped", scratch("piped").string(), "-"}, exported.out);
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  expectTreeCopied("Piped");
}

TEST_F(ArchiveTest, ImportOfAForeignTreeAddsAShell) {
  // An archive of a bare tree (no busybox, no passwd) still gives a usable
  // distribution, and keeps its own files.
  fs::path tree = scratch("tree");
  fs::create_directories(tree / "etc");
  ASSERT_TRUE(core::writeFileAtomic(tree / "etc/hello", "hi\n"));
  fs::path archive = scratch("bare.tar");
  // The host tar builds an archive holding only etc/hello.
  ASSERT_EQ(
      std::system(("tar -C '" + tree.string() + "' -cf '" + archive.string() + "' .").c_str()), 0);
  auto r = sim.wsl({"--import", "Bare", scratch("bare").string(), archive.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // "hi" proves the file survived, and 0 shows the added shell runs as root.
  EXPECT_EQ(sim.wsl({"-d", "Bare", "--exec", "sh", "-c", "cat /etc/hello; id -u"}).out, "hi\n0\n");
}

TEST_F(ArchiveTest, RefusesBadImportsAndExports) {
  fs::path archive = scratch("ok.tar");
  fs::create_directories(scratch(""));
  ASSERT_EQ(sim.wsl({"--export", "Source", archive.string()}).exitCode, 0);
  fs::path used = scratch("used");
  // First takes the used folder, so a later import into it finds an existing disk.
  ASSERT_EQ(sim.wsl({"--import", "First", used.string(), archive.string()}).exitCode, 0);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"name taken (letter case ignored)",
       {"--import", "source", scratch("n").string(), archive.string()},
       "ERROR_ALREADY_EXISTS"},
      {"folder holds a disk",
       {"--import", "Second", used.string(), archive.string()},
       "ERROR_FILE_EXISTS"},
      {"archive missing",
       {"--import", "Third", scratch("t").string(), scratch("none.tar").string()},
       "ERROR_FILE_NOT_FOUND"},
      {"not an archive",
       {"--import", "Fourth", scratch("f").string(), (used / "ext4.vhdx").string()},
       "WSL_E_IMPORT_FAILED"},
      {"export of an unknown distribution",
       {"--export", "Nope", scratch("x.tar").string()},
       "WSL_E_DISTRO_NOT_FOUND"},
      {"export into a missing folder",
       {"--export", "Source", scratch("no/such/dir/x.tar").string()},
       "ExportDistro"},
  };
  for (const auto& c : cases) {
    auto r = sim.wsl(c.args);
    EXPECT_NE(r.exitCode, 0) << c.what;
    EXPECT_NE(r.err.find(c.code), std::string::npos) << c.what << ": " << r.err;
  }
  // None of the failed imports is registered.
  for (const char* name : {"Second", "Third", "Fourth"}) EXPECT_FALSE(sim.find(name)) << name;
  // A failed import leaves no root behind.
  size_t roots = 0;
  // Only Source and First have roots, so each failed import removed what it started.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(sim.home() / "roots")) ++roots;
  EXPECT_EQ(roots, 2u);
}

TEST_F(ArchiveTest, ConcurrentImportsAllRegister) {
  fs::path archive = scratch("shared.tar");
  fs::create_directories(scratch(""));
  ASSERT_EQ(sim.wsl({"--export", "Source", archive.string()}).exitCode, 0);
  // Six imports of one archive run at once. The jthreads join when the inner block ends, before
  // results are read.
  std::vector<SimRun> results(6);
  {
    std::vector<std::jthread> workers;
    for (size_t i = 0; i < results.size(); ++i) {
      workers.emplace_back([&, i] {
        std::string name = "Parallel" + std::to_string(i);
        results[i] = sim.wsl({"--import", name, scratch(name).string(), archive.string()});
      });
    }
  }
  for (const auto& r : results) EXPECT_EQ(r.exitCode, 0) << r.err;
  // Six imports plus Source: no registration is lost to the concurrency.
  EXPECT_EQ(sim.list().size(), 7u);
  EXPECT_EQ(readRegistry(sim).size(), 7u);
}

}  // namespace
}  // namespace quill::test
