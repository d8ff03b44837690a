#include "ui/fonts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>

#include <imgui.h>
#include <imgui_freetype.h>
#include <stb_truetype.h>

#include "core/error.h"
#include "core/utf8.h"
#ifdef _WIN32
#include "core/windows/win32.h"
#else
#include "core/unique_fd.h"
#endif

namespace quill::ui {
namespace {

// A font file mapped read-only for the life of the manager.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
#ifdef _WIN32
    if (data_) UnmapViewOfFile(data_);
#else
    if (data_) munmap(data_, size_);
#endif
  }

  // Mapped, not read: only the pages of the glyphs baked are ever loaded
  // from these 20 MB collections.
  Status open(const std::string& path) {
#ifdef _WIN32
    HANDLE file = CreateFileW(core::wideFromUtf8(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(core::lastWindowsError("打开字体文件 " + path));
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(file, &size) && size.QuadPart > 0;
    HANDLE mapping =
        sized ? CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr) : nullptr;
    Error failure = sized ? core::lastWindowsError("映射字体文件 " + path)
                          : core::lastWindowsError("读取字体文件 " + path);
    CloseHandle(file);
    if (!mapping) return fail(std::move(failure));
    void* p = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    failure = core::lastWindowsError("映射字体文件 " + path);
    CloseHandle(mapping);
    if (!p) return fail(std::move(failure));
    data_ = p;
    size_ = static_cast<std::size_t>(size.QuadPart);
    return ok();
#else
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(systemError("打开字体文件 " + path, errno));
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || st.st_size <= 0) {
      const int e = errno;
      return fail(systemError("读取字体文件 " + path, e == 0 ? EINVAL : e));
    }
    void* p =
        mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p == MAP_FAILED) {
      const int e = errno;
      return fail(systemError("映射字体文件 " + path, e));
    }
    data_ = p;
    size_ = static_cast<std::size_t>(st.st_size);
    return ok();
#endif
  }
  const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
  std::size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// One face inside a collection: coverage queries and vertical metrics.
struct FaceFile {
  const MappedFile* file = nullptr;
  int index = 0;
  stbtt_fontinfo info{};
  float emRatio = 1;  // (ascender - descender) / units per em
  std::bitset<65536> absent;

  bool init(const MappedFile& f, int faceIndex) {
    file = &f;
    index = faceIndex;
    int offset = stbtt_GetFontOffsetForIndex(f.data(), faceIndex);
    if (offset < 0 || !stbtt_InitFont(&info, f.data(), offset)) return false;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    emRatio = static_cast<float>(ascent - descent) * stbtt_ScaleForMappingEmToPixels(&info, 1.f);
    if (!(emRatio > 0.5f && emRatio < 3.f)) emRatio = 1;
    return true;
  }
  bool has(char32_t c) {
    if (c > 0xFFFF || absent[c]) return false;
    if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) return true;
    absent[c] = true;
    return false;
  }
};

bool isBold(int weight) { return weight >= 600; }

// Fonts are baked per family, weight class and size (0.5 dp steps).
struct BakeKey {
  FontFamily family;
  bool bold;
  int halfSteps;
  auto operator<=>(const BakeKey&) const = default;
};

BakeKey keyOf(const FontSpec& s) {
  return {s.family, isBold(s.weight), std::max(1, static_cast<int>(std::lround(s.size * 2)))};
}

void addRange(std::bitset<65536>& set, char32_t from, char32_t to) {
  for (char32_t c = from; c <= to; ++c) set[c] = true;
}

std::bitset<65536> latinSet() {
  std::bitset<65536> s;
  addRange(s, 0x20, 0x7E);
  addRange(s, 0xA0, 0xFF);
  addRange(s, 0x2010, 0x2027);  // dashes, quotes, bullet, ellipsis
  addRange(s, 0x2030, 0x203A);
  addRange(s, 0x2190, 0x2193);  // arrows
  s[0x00D7] = s[0x2212] = s[0x2713] = s[0xFFFD] = true;
  return s;
}

}  // namespace

FontFiles notoCjkFiles() {
  return {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
          "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2, 7};
}

struct FontManager::Impl {
  struct Baked {
    BakeKey key;
    std::bitset<65536> glyphs;  // wanted (baked, or baked at the next rebuild)
    ImFont* font = nullptr;     // null until the next rebuild
    std::vector<ImWchar> ranges;
  };

  ImFontAtlas* atlas;
  bool builtin = false;
  bool loaded = false;
  bool dirty = false;
  float scale = 1;
  std::uint64_t generation = 0;
  Options options;
  MappedFile regular, bold;
  FaceFile sansRegular, sansBold, monoRegular, monoBold;
  std::bitset<65536> latin = latinSet();
  std::bitset<65536> registered;  // for sans fonts
  std::map<BakeKey, Baked> baked;
  ImFont* builtinFont = nullptr;

  explicit Impl(ImFontAtlas* a) : atlas(a) {}

  FaceFile& faceFile(const BakeKey& k) {
    if (k.family == FontFamily::Mono) return k.bold ? monoBold : monoRegular;
    return k.bold ? sansBold : sansRegular;
  }

  Baked& ensure(const BakeKey& k) {
    auto [it, inserted] = baked.try_emplace(k);
    if (inserted) {
      it->second.key = k;
      it->second.glyphs = latin;
      if (k.family == FontFamily::Sans) it->second.glyphs |= registered;
      dirty = true;
    }
    return it->second;
  }

  void rebuild() {
    atlas->Clear();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // The body font first: ImGui uses the atlas's first font by default.
    std::vector<Baked*> order;
    BakeKey bodyKey = keyOf(options.body);
    if (auto it = baked.find(bodyKey); it != baked.end()) order.push_back(&it->second);
    for (auto& [k, b] : baked)
      if (!(k == bodyKey)) order.push_back(&b);
    for (Baked* b : order) {
      FaceFile& ff = faceFile(b->key);
      b->ranges.clear();
      for (std::size_t c = 1; c < 65536; ++c) {
        if (!b->glyphs[c]) continue;
        std::size_t end = c;
        while (end + 1 < 65536 && b->glyphs[end + 1]) ++end;
        b->ranges.push_back(static_cast<ImWchar>(c));
        b->ranges.push_back(static_cast<ImWchar>(end));
        c = end;
      }
      const bool common = options.commonCjkForBody && b->key == bodyKey;
      if (common) {
        for (const ImWchar* r = atlas->GetGlyphRangesChineseSimplifiedCommon(); r[0]; r += 2) {
          b->ranges.push_back(r[0]);
          b->ranges.push_back(r[1]);
        }
      }
      b->ranges.push_back(0);
      ImFontConfig cfg;
      // ImGui copies font data it does not own (20 MB per font here). Hand
      // it one byte to copy, then point the stored config at the mapping;
      // not owned, so the atlas never frees it. AddFont does not read the
      // data; Build does.
      cfg.FontData = const_cast<unsigned char*>(ff.file->data());
      cfg.FontDataSize = 1;
      cfg.FontDataOwnedByAtlas = false;
      cfg.FontNo = ff.index;
      cfg.SizePixels = static_cast<float>(b->key.halfSteps) / 2.f * ff.emRatio * scale;
      cfg.GlyphRanges = b->ranges.data();
      cfg.PixelSnapH = true;
      std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %s %.1f",
                    b->key.family == FontFamily::Mono ? "mono" : "sans",
                    b->key.bold ? "bold" : "regular", static_cast<double>(b->key.halfSteps) / 2);
      b->font = atlas->AddFont(&cfg);
      ImFontConfig& stored = atlas->ConfigData.back();
      ImGui::MemFree(stored.FontData);
      stored.FontData = const_cast<unsigned char*>(ff.file->data());
      stored.FontDataSize = static_cast<int>(ff.file->size());
      stored.FontDataOwnedByAtlas = false;
    }
    atlas->Build();
    ++generation;
    dirty = false;
  }

  void rebuildBuiltin() {
    atlas->Clear();
    ImFontConfig cfg;
    cfg.SizePixels = 13.f * scale;
    builtinFont = atlas->AddFontDefault(&cfg);
    atlas->Build();
    ++generation;
    dirty = false;
  }
};

FontManager::FontManager(ImFontAtlas* atlas) : impl_(std::make_unique<Impl>(atlas)) {}
FontManager::~FontManager() = default;

Status FontManager::load(Options options) {
  auto next = std::make_unique<Impl>(impl_->atlas);
  QUILL_TRY(next->regular.open(options.files.regular));
  QUILL_TRY(next->bold.open(options.files.bold));
  if (!next->sansRegular.init(next->regular, options.files.sansIndex) ||
      !next->sansBold.init(next->bold, options.files.sansIndex) ||
      !next->monoRegular.init(next->regular, options.files.monoIndex) ||
      !next->monoBold.init(next->bold, options.files.monoIndex))
    return fail("字体文件格式无法识别: " + options.files.regular, ErrorKind::InvalidArgument);
  next->scale = impl_->scale;
  next->registered = impl_->registered;
  next->options = std::move(options);
  next->loaded = true;
  next->ensure(keyOf(next->options.body));
  for (const FontSpec& s : next->options.presets) next->ensure(keyOf(s));
  impl_ = std::move(next);
  impl_->rebuild();
  return ok();
}

void FontManager::useBuiltinFont() {
  impl_->builtin = true;
  impl_->loaded = true;
  impl_->rebuildBuiltin();
}

void FontManager::registerText(std::string_view text) {
  Impl& m = *impl_;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = core::decodeUtf8(text, pos);
    if (c > 0xFFFF || m.registered[c] || c < 0x20) continue;
    m.registered[c] = true;
    if (m.builtin || !m.loaded) continue;
    for (auto& [k, b] : m.baked) {
      if (k.family != FontFamily::Sans || b.glyphs[c]) continue;
      if (m.faceFile(k).has(c)) {
        b.glyphs[c] = true;
        m.dirty = true;
      }
    }
  }
}

void FontManager::setScale(float devicePixelsPerDp) {
  if (!(devicePixelsPerDp > 0) || devicePixelsPerDp == impl_->scale) return;
  impl_->scale = devicePixelsPerDp;
  impl_->dirty = impl_->loaded;
}

float FontManager::scale() const { return impl_->scale; }

Face FontManager::face(const FontSpec& spec) {
  Impl& m = *impl_;
  const float s = m.scale;
  if (m.builtin || !m.loaded) {
    ImFont* f = m.builtinFont;
    if (!f) return {};
    float px = spec.size * s;
    return {f, px, px / s, 1.f / s};
  }
  BakeKey k = keyOf(spec);
  Impl::Baked& b = m.ensure(k);
  FaceFile& ff = m.faceFile(k);
  const float pixelSize = spec.size * ff.emRatio * s;
  ImFont* font = b.font;
  if (!font) {
    // Not baked yet: the nearest baked size of the same family and weight,
    // else the body font.
    int best = 1 << 30;
    for (auto& [ok, ob] : m.baked) {
      if (!ob.font || ok.family != k.family || ok.bold != k.bold) continue;
      int d = std::abs(ok.halfSteps - k.halfSteps);
      if (d < best) {
        best = d;
        font = ob.font;
      }
    }
    if (!font && !m.atlas->Fonts.empty()) font = m.atlas->Fonts[0];
  }
  return {font, pixelSize, pixelSize / s, 1.f / s};
}

void FontManager::require(const FontSpec& spec, std::string_view text) {
  Impl& m = *impl_;
  if (m.builtin || !m.loaded) return;
  BakeKey k = keyOf(spec);
  Impl::Baked& b = m.ensure(k);
  FaceFile& ff = m.faceFile(k);
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = core::decodeUtf8(text, pos);
    if (c > 0xFFFF || c < 0x20 || b.glyphs[c]) continue;
    if (ff.has(c)) {
      b.glyphs[c] = true;
      m.dirty = true;
    }
  }
}

bool FontManager::rebuildPending() const { return impl_->dirty; }

bool FontManager::prepareFrame() {
  Impl& m = *impl_;
  if (!m.dirty) return false;
  if (m.builtin)
    m.rebuildBuiltin();
  else if (m.loaded)
    m.rebuild();
  else
    return false;
  return true;
}

std::uint64_t FontManager::generation() const { return impl_->generation; }

}  // namespace quill::ui
