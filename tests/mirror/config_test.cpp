#include "mirror/config.h"
#include "core/format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/files.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quill::mirror {
namespace {

namespace fs = std::filesystem;

const std::string kDigest(64, 'a');

Config validConfig() {
  Config c;
  c.Image = "Test image";
  c.SHA256 = kDigest;
  c.InstallRoot = "D:\\WSL";
  c.Sources = {{"a", "Alpha", "https://mirror.example/rootfs.tar.gz", true}};
  return c;
}

std::string messageOf(const Status& st) { return st ? "" : st.error().message(); }

fs::path backupOf(fs::path path) {
  path += ".bak";
  return path;
}

TEST(ConfigValidate, RulesInOrder) {
  const std::string digestMsg = "sha256 must contain 64 hexadecimal characters";
  const std::string countMsg = "configure between 1 and 12 sources";
  const std::string idMsg = "each source needs a unique id and a name";
  const std::string urlMsg = "source Alpha needs an HTTP(S) URL without credentials or fragments";
  auto sources = [](size_t n) {
    std::vector<Source> out;
    for (size_t i = 0; i < n; ++i) {
      out.push_back({quill::format("s%d", i), "S", "http://m.example/x", i % 2 == 0});
    }
    return out;
  };
  auto url = [](std::string u) { return [u](Config& c) { c.Sources[0].URL = u; }; };
  struct Case {
    std::string name;
    std::function<void(Config&)> edit;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"valid", [](Config&) {}, ""},
      {"blank image", [](Config& c) { c.Image = " \t\n"; }, "image name is required"},
      {"image of ideographic and no-break spaces", [](Config& c) { c.Image = "\u3000\u00A0"; },
       "image name is required"},
      {"image with inner ideographic space", [](Config& c) { c.Image = "Ubuntu\u3000LTS"; }, ""},
      {"image checked before digest",
       [](Config& c) {
         c.Image = "";
         c.SHA256 = "x";
       },
       "image name is required"},
      {"upper-case digest", [](Config& c) { c.SHA256 = std::string(64, 'F'); }, ""},
      {"no digest: the publisher's", [](Config& c) { c.SHA256.clear(); }, ""},
      {"blank digest", [](Config& c) { c.SHA256 = " "; }, digestMsg},
      {"63 characters", [](Config& c) { c.SHA256.pop_back(); }, digestMsg},
      {"one non-hex character", [](Config& c) { c.SHA256[10] = 'g'; }, digestMsg},
      {"white space not trimmed", [](Config& c) { c.SHA256 = " " + std::string(63, 'a'); },
       digestMsg},
      {"no sources", [](Config& c) { c.Sources.clear(); }, countMsg},
      {"twelve sources", [&](Config& c) { c.Sources = sources(12); }, ""},
      {"thirteen sources", [&](Config& c) { c.Sources = sources(13); }, countMsg},
      {"all disabled is valid", [](Config& c) { c.Sources[0].Enabled = false; }, ""},
      {"same id twice",
       [](Config& c) {
         c.Sources.push_back({"a", "Beta", "https://b.example/x", true});
       },
       idMsg},
      {"ids differing in case",
       [](Config& c) {
         c.Sources.push_back({"A", "Beta", "https://b.example/x", true});
       },
       ""},
      {"ids compared untrimmed",
       [](Config& c) {
         c.Sources.push_back({" a", "Beta", "https://b.example/x", true});
       },
       ""},
      {"blank id", [](Config& c) { c.Sources[0].ID = "  "; }, idMsg},
      {"blank name", [](Config& c) { c.Sources[0].Name = "\t"; }, idMsg},
      {"id of an ideographic space", [](Config& c) { c.Sources[0].ID = "\u3000"; }, idMsg},
      {"name of an em space", [](Config& c) { c.Sources[0].Name = "\u2003"; }, idMsg},
      {"id checked before url",
       [](Config& c) {
         c.Sources[0].Name = "";
         c.Sources[0].URL = "ftp://x";
       },
       idMsg},
      {"user name", url("https://user@mirror.example/x"), urlMsg},
      {"user and password", url("https://user:secret@mirror.example/x"), urlMsg},
      {"empty user information", url("https://@mirror.example/x"), urlMsg},
      {"fragment", url("https://mirror.example/x#part"), urlMsg},
      {"empty fragment", url("https://mirror.example/x#"), urlMsg},
      {"ftp scheme", url("ftp://mirror.example/x"), urlMsg},
      {"port without host", url("https://:8443/x"), urlMsg},
      {"no authority", url("https:/mirror.example/x"), urlMsg},
      {"empty authority", url("https:///x"), urlMsg},
      {"relative", url("mirror.example/x"), urlMsg},
      {"not a URL", url("not a url"), urlMsg},
      {"space in host", url("https://mirror .example/x"), urlMsg},
      {"host and port", url("https://mirror.example:8443/x"), ""},
      {"scheme in capitals", url("HTTP://mirror.example/x"), ""},
      {"IPv6 literal", url("http://[::1]:8080/x"), ""},
      {"query kept", url("https://mirror.example/x?a=1&b=2"), ""},
  };
  for (const auto& c : cases) {
    Config cfg = validConfig();
    c.edit(cfg);
    EXPECT_EQ(messageOf(cfg.Validate()), c.want) << c.name;
  }
}

TEST(ConfigValidate, UrlMessageNamesTheFailingSource) {
  Config c = validConfig();
  c.Sources.push_back({"b", "Beta mirror", "https://u:p@b.example/x", true});
  EXPECT_EQ(messageOf(c.Validate()),
            "source Beta mirror needs an HTTP(S) URL without credentials or fragments");
}

TEST(ConfigJson, KeyOrderIndentationAndNoTrailingNewline) {
  Config c = validConfig();
  c.Sources.push_back({"b", "Beta \"quoted\"", "http://b.example/x?a=1&b=2", false});
  EXPECT_EQ(c.JSON(),
            "{\n"
            "  \"image\": \"Test image\",\n"
            "  \"sha256\": \"" +
                kDigest +
                "\",\n"
                "  \"installRoot\": \"D:\\\\WSL\",\n"
                "  \"sources\": [\n"
                "    {\n"
                "      \"id\": \"a\",\n"
                "      \"name\": \"Alpha\",\n"
                "      \"url\": \"https://mirror.example/rootfs.tar.gz\",\n"
                "      \"enabled\": true\n"
                "    },\n"
                "    {\n"
                "      \"id\": \"b\",\n"
                "      \"name\": \"Beta \\\"quoted\\\"\",\n"
                "      \"url\": \"http://b.example/x?a=1&b=2\",\n"
                "      \"enabled\": false\n"
                "    }\n"
                "  ]\n"
                "}");
  auto [back, st] = Parse(c.JSON());
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(back, c);
}

TEST(ConfigJson, InvalidUtf8IsReplacedNotThrown) {
  Config c = validConfig();
  c.Image = "bad \xff byte";
  EXPECT_NE(c.JSON().find("bad \xef\xbf\xbd byte"), std::string::npos);
}

TEST(ConfigParse, KeysIgnoreCaseUnknownKeysIgnoredMissingEnabledIsOff) {
  auto [c, st] = Parse(R"({
    "IMAGE": "Img", "Sha256": ")" +
                       kDigest + R"(", "INSTALLROOT": "/srv", "extra": [1, 2],
    "Sources": [
      {"ID": "a", "NAME": "Alpha", "Url": "https://a.example/x", "ENABLED": true, "weight": 3},
      {"id": "b", "name": "Beta", "url": "https://b.example/x"}
    ]})");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(c.Image, "Img");
  EXPECT_EQ(c.SHA256, kDigest);
  EXPECT_EQ(c.InstallRoot, "/srv");
  ASSERT_EQ(c.Sources.size(), 2u);
  EXPECT_EQ(c.Sources[0], (Source{"a", "Alpha", "https://a.example/x", true}));
  EXPECT_EQ(c.Sources[1], (Source{"b", "Beta", "https://b.example/x", false}));
}

TEST(ConfigParse, LaterSpellingOfAKeyWinsAndNullLeavesFieldEmpty) {
  auto [c, st] = Parse(R"({"image": "first", "Image": "second", "installRoot": null,
                           "sha256": "abc", "SHA256": null})");
  EXPECT_EQ(c.Image, "second");
  EXPECT_EQ(c.InstallRoot, "");
  EXPECT_EQ(messageOf(st), "sha256 must contain 64 hexadecimal characters");
}

TEST(ConfigParse, ValidationErrorComesWithTheConfiguration) {
  auto [c, st] = Parse(R"({"image": "Img", "sha256": ")" + kDigest + R"("})");
  EXPECT_EQ(c.Image, "Img");
  EXPECT_EQ(messageOf(st), "configure between 1 and 12 sources");
}

TEST(ConfigParse, ReaderErrorsAreReturnedAsTheReaderWordsThem) {
  for (const char* text : {"", "{", "{\"image\": 1}", "[]", "{\"sources\": {}}",
                           "{\"sources\": [{\"enabled\": \"yes\"}]}", "{} trailing"}) {
    auto [c, st] = Parse(text);
    ASSERT_FALSE(st) << text;
    EXPECT_NE(st.error().message().find("[json.exception."), std::string::npos)
        << text << ": " << st.error().message();
    EXPECT_EQ(c, Config{}) << text;
  }
}

TEST(BuiltinConfig, IsValidWithFourHttpsSourcesInOrder) {
  Config c = BuiltinConfig();
  EXPECT_TRUE(c.Validate());
  EXPECT_EQ(c.Image, "Ubuntu 24.04 LTS (amd64)");
  EXPECT_EQ(c.InstallRoot, "");
  ASSERT_EQ(c.Sources.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"official", "Ubuntu official"}, {"ustc", "USTC"}, {"sjtu", "SJTUG"}, {"tuna", "TUNA"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.Sources[i].ID, want[i].first);
    EXPECT_EQ(c.Sources[i].Name, want[i].second);
    EXPECT_TRUE(c.Sources[i].Enabled);
    EXPECT_TRUE(c.Sources[i].URL.starts_with("https://")) << c.Sources[i].URL;
  }
  EXPECT_TRUE(c.Sources[0].URL.ends_with(
      "/wsl/releases/24.04/current/ubuntu-noble-wsl-amd64-wsl.rootfs.tar.gz"));
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(
        c.Sources[i].URL.ends_with("/ubuntu-cloud-images/wsl/releases/24.04/current/"
                                   "ubuntu-noble-wsl-amd64-wsl.rootfs.tar.gz"));
  }
}

class ConfigFileTest : public ::testing::Test {
 protected:
  std::string read(const fs::path& p) { return core::readFile(p).value(); }
  void write(const fs::path& p, std::string_view s) { ASSERT_TRUE(core::writeFileAtomic(p, s)); }
  size_t entries(const fs::path& d) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
  }
  test::TempDir dir_;
};

TEST_F(ConfigFileTest, LoadFallsBackToBuiltinAndLeavesTheFileAlone) {
  auto [missing, st] = Load(dir_ / "mirrors.json");
  EXPECT_TRUE(st);
  EXPECT_EQ(missing, BuiltinConfig());

  struct Case {
    std::string name, content, want;
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", "image name is required"},
      {"broken JSON", "{\"image\": ", "[json.exception.parse_error"},
      {"too large", std::string(1 << 20, ' ') + "{}", "file too large"},
  };
  for (const auto& c : cases) {
    fs::path p = dir_ / (c.name + ".json");
    write(p, c.content);
    auto [config, status] = Load(p);
    EXPECT_EQ(config, BuiltinConfig()) << c.name;
    ASSERT_FALSE(status) << c.name;
    EXPECT_NE(status.error().message().find(c.want), std::string::npos)
        << c.name << ": " << status.error().message();
    EXPECT_EQ(read(p), c.content) << c.name;
  }

  auto [folder, folderStatus] = Load(dir_.path());  // a read error other than "missing"
  EXPECT_FALSE(folderStatus);
  EXPECT_EQ(folder, BuiltinConfig());
}

TEST_F(ConfigFileTest, LoadReturnsAValidFile) {
  Config c = validConfig();
  write(dir_ / "mirrors.json", c.JSON());
  auto [loaded, st] = Load(dir_ / "mirrors.json");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(loaded, c);
}

TEST_F(ConfigFileTest, SaveWritesPrivateFileWithNewlineAndKeepsPreviousInBak) {
  fs::path path = dir_ / "data" / "Quill WSL" / "mirrors.json";
  Config first = validConfig();
  Config second = validConfig();
  second.Image = "Second";

  ASSERT_TRUE(Save(path, first));
  EXPECT_EQ(read(path), first.JSON() + "\n");
  EXPECT_FALSE(fs::exists(backupOf(path)));
  ASSERT_TRUE(Save(path, second));
  EXPECT_EQ(read(path), second.JSON() + "\n");
  EXPECT_EQ(read(backupOf(path)), first.JSON() + "\n");

#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(backupOf(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  EXPECT_EQ(entries(path.parent_path()), 2u);  // no ".mirrors-*" left behind
}

TEST_F(ConfigFileTest, InvalidConfigOrFailedBackupTouchesNothing) {
  fs::path path = dir_ / "mirrors.json";
  Config bad = validConfig();
  bad.Sources.clear();
  auto st = Save(path, bad);
  EXPECT_EQ(messageOf(st), "configure between 1 and 12 sources");
  EXPECT_EQ(entries(dir_.path()), 0u);

  write(path, "old");
  fs::create_directory(backupOf(path));  // the backup cannot be written
  EXPECT_FALSE(Save(path, validConfig()));
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(entries(dir_.path()), 2u);
}

}  // namespace
}  // namespace quill::mirror
