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
#include <optional>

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

// ASCII letters compared ignoring case.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A name record of a face in English: the Windows one (UTF-16 big-endian,
// kept to its ASCII letters), else the Macintosh one.
std::string faceName(const stbtt_fontinfo& info, int nameId) {
  int length = 0;
  if (const char* p =
          stbtt_GetFontNameString(&info, &length, STBTT_PLATFORM_ID_MICROSOFT,
                                  STBTT_MS_EID_UNICODE_BMP, STBTT_MS_LANG_ENGLISH, nameId)) {
    std::string out;
    for (int i = 0; i + 1 < length; i += 2)
      out.push_back(p[i] == 0 && p[i + 1] > 0 ? p[i + 1] : '?');
    return out;
  }
  if (const char* p = stbtt_GetFontNameString(&info, &length, STBTT_PLATFORM_ID_MAC,
                                              STBTT_MAC_EID_ROMAN, STBTT_MAC_LANG_ENGLISH, nameId))
    return std::string(p, static_cast<std::size_t>(length));
  return {};
}

// The face of `f` that `want` names: by family in a collection of several,
// else by index; -1 when there is none.
int faceIndexOf(const MappedFile& f, const FontFace& want) {
  const int count = stbtt_GetNumberOfFonts(f.data());
  if (count <= 1) return count == 1 ? 0 : -1;
  if (want.family.empty()) return want.index < count ? want.index : -1;
  for (int i = 0; i < count; ++i) {
    stbtt_fontinfo info{};
    const int offset = stbtt_GetFontOffsetForIndex(f.data(), i);
    if (offset < 0 || !stbtt_InitFont(&info, f.data(), offset)) continue;
    // The typographic family (16) groups weights the legacy one (1) splits.
    if (sameName(faceName(info, 16), want.family) || sameName(faceName(info, 1), want.family))
      return i;
  }
  return -1;
}

// One face inside a font file: coverage queries and vertical metrics.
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

// The faces a family and weight class asks in turn for each glyph.
using Chain = std::vector<FaceFile*>;

}  // namespace

struct FontManager::Impl {
  struct Baked {
    BakeKey key;
    std::bitset<65536> glyphs;                 // wanted (baked, or baked at the next rebuild)
    ImFont* font = nullptr;                    // null until the next rebuild
    float emRatio = 0;                         // of the face that gave the metrics, once baked
    std::vector<std::vector<ImWchar>> ranges;  // per face of the chain
  };

  ImFontAtlas* atlas;
  bool builtin = false;
  bool loaded = false;
  bool dirty = false;
  float scale = 1;
  std::uint64_t generation = 0;
  Options options;
  std::map<std::string, std::unique_ptr<MappedFile>> files;  // by path
  std::vector<std::unique_ptr<FaceFile>> faces;
  Chain sansRegular, sansBold, monoRegular, monoBold;
  std::bitset<65536> latin = latinSet();
  std::bitset<65536> registered;  // for sans fonts
  std::map<BakeKey, Baked> baked;
  ImFont* builtinFont = nullptr;

  explicit Impl(ImFontAtlas* a) : atlas(a) {}

  // The faces of `wanted` that open, each file mapped and each face read
  // once; the first failure to open a file is kept for the caller.
  Chain open(const std::vector<FontFace>& wanted, std::optional<Error>& firstFailure) {
    Chain chain;
    for (const FontFace& w : wanted) {
      auto [it, inserted] = files.try_emplace(w.path);
      if (inserted) {
        auto file = std::make_unique<MappedFile>();
        if (Status st = file->open(w.path); st) {
          it->second = std::move(file);
        } else if (!firstFailure) {
          firstFailure = st.error();
        }
      }
      if (!it->second) continue;
      const int index = faceIndexOf(*it->second, w);
      if (index < 0) continue;
      FaceFile* face = nullptr;
      for (auto& f : faces)
        if (f->file == it->second.get() && f->index == index) face = f.get();
      if (!face) {
        auto f = std::make_unique<FaceFile>();
        if (!f->init(*it->second, index)) continue;
        face = faces.emplace_back(std::move(f)).get();
      }
      if (std::find(chain.begin(), chain.end(), face) == chain.end()) chain.push_back(face);
    }
    return chain;
  }

  Chain& chain(const BakeKey& k) {
    if (k.family == FontFamily::Mono) return k.bold ? monoBold : monoRegular;
    return k.bold ? sansBold : sansRegular;
  }

  static bool has(Chain& chain, char32_t c) {
    for (FaceFile* f : chain)
      if (f->has(c)) return true;
    return false;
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

  // Each wanted glyph goes to the first face of the chain that has it.
  void assignRanges(Baked& b, const std::bitset<65536>& wanted) {
    Chain& ch = chain(b.key);
    b.ranges.assign(ch.size(), {});
    for (std::size_t c = 1; c < 65536; ++c) {
      if (!wanted[c]) continue;
      for (std::size_t i = 0; i < ch.size(); ++i) {
        if (!ch[i]->has(static_cast<char32_t>(c))) continue;
        std::vector<ImWchar>& r = b.ranges[i];
        if (!r.empty() && r.back() == static_cast<ImWchar>(c - 1))
          r.back() = static_cast<ImWchar>(c);
        else
          r.insert(r.end(), {static_cast<ImWchar>(c), static_cast<ImWchar>(c)});
        break;
      }
    }
    for (std::vector<ImWchar>& r : b.ranges)
      if (!r.empty()) r.push_back(0);
  }

  // Adds `face` to the atlas for `b`: into b.font when there is one.
  void addSource(Baked& b, FaceFile& face, const std::vector<ImWchar>& ranges) {
    ImFontConfig cfg;
    // ImGui copies font data it does not own (20 MB per font here). Hand
    // it one byte to copy, then point the stored config at the mapping;
    // not owned, so the atlas never frees it. AddFont does not read the
    // data; Build does.
    cfg.FontData = const_cast<unsigned char*>(face.file->data());
    cfg.FontDataSize = 1;
    cfg.FontDataOwnedByAtlas = false;
    cfg.FontNo = face.index;
    cfg.SizePixels = static_cast<float>(b.key.halfSteps) / 2.f * face.emRatio * scale;
    cfg.GlyphRanges = ranges.data();
    cfg.PixelSnapH = true;
    cfg.MergeMode = b.font != nullptr;
    std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %s %.1f",
                  b.key.family == FontFamily::Mono ? "mono" : "sans",
                  b.key.bold ? "bold" : "regular", static_cast<double>(b.key.halfSteps) / 2);
    ImFont* font = atlas->AddFont(&cfg);
    ImFontConfig& stored = atlas->ConfigData.back();
    ImGui::MemFree(stored.FontData);
    stored.FontData = const_cast<unsigned char*>(face.file->data());
    stored.FontDataSize = static_cast<int>(face.file->size());
    stored.FontDataOwnedByAtlas = false;
    if (!b.font) {
      b.font = font;
      b.emRatio = face.emRatio;
    }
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
      std::bitset<65536> wanted = b->glyphs;
      if (options.commonCjkForBody && b->key == bodyKey) {
        for (const ImWchar* r = atlas->GetGlyphRangesChineseSimplifiedCommon(); r[0]; r += 2)
          for (std::size_t c = r[0]; c <= r[1]; ++c) wanted[c] = true;
      }
      assignRanges(*b, wanted);
      // The first face with glyphs of its own sets the metrics (ImGui takes
      // them from the font's first source); the others are merged into it.
      b->font = nullptr;
      Chain& ch = chain(b->key);
      for (std::size_t i = 0; i < ch.size(); ++i)
        if (!b->ranges[i].empty()) addSource(*b, *ch[i], b->ranges[i]);
      if (!b->font) {
        // Nothing it wants is in its faces: the first face with no glyphs.
        b->ranges[0] = {0};
        addSource(*b, *ch[0], b->ranges[0]);
      }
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
  std::optional<Error> failure;
  next->sansRegular = next->open(options.files.sans, failure);
  if (next->sansRegular.empty()) {
    if (failure) return fail(std::move(*failure));
    return fail("没有可用的字体文件", ErrorKind::NotFound);
  }
  next->sansBold = next->open(options.files.sansBold, failure);
  next->monoRegular = next->open(options.files.mono, failure);
  next->monoBold = next->open(options.files.monoBold, failure);
  // Missing weights and families borrow the nearest chain.
  if (next->sansBold.empty()) next->sansBold = next->sansRegular;
  if (next->monoRegular.empty()) next->monoRegular = next->sansRegular;
  if (next->monoBold.empty()) next->monoBold = next->monoRegular;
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
      if (Impl::has(m.chain(k), c)) {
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
  const float emRatio = b.font ? b.emRatio : m.chain(k).front()->emRatio;
  const float pixelSize = spec.size * emRatio * s;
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
  Chain& ch = m.chain(k);
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = core::decodeUtf8(text, pos);
    if (c > 0xFFFF || c < 0x20 || b.glyphs[c]) continue;
    if (Impl::has(ch, c)) {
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
