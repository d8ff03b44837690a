#include "platform/posix/tray_sni_wire.h"

namespace quill::platform::sni {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence starting at s[i], or 0.
size_t sequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  size_t left = s.size() - i;
  if (c == 0) return 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && continuation(at(i + 1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !continuation(at(i + 2))) return 0;
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // no surrogates
    return at(i + 1) >= lo && at(i + 1) <= hi ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !continuation(at(i + 2)) || !continuation(at(i + 3))) return 0;
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return at(i + 1) >= lo && at(i + 1) <= hi ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = sequenceLength(s, i);
    if (n == 0) {
      out += Replacement;
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

Message errorReply(DBusMessage* call, const char* name, const std::string& text) {
  std::string clean = validUtf8(text);
  return Message(dbus_message_new_error(call, name, clean.c_str()));
}

Writer::Writer(DBusMessage* message) { dbus_message_iter_init_append(message, &it_); }

Writer& Writer::str(const std::string& s) {
  const char* p = s.c_str();
  dbus_message_iter_append_basic(&it_, DBUS_TYPE_STRING, &p);
  return *this;
}

Writer& Writer::objectPath(const char* path) {
  dbus_message_iter_append_basic(&it_, DBUS_TYPE_OBJECT_PATH, &path);
  return *this;
}

Writer& Writer::i32(std::int32_t v) {
  dbus_int32_t x = v;
  dbus_message_iter_append_basic(&it_, DBUS_TYPE_INT32, &x);
  return *this;
}

Writer& Writer::u32(std::uint32_t v) {
  dbus_uint32_t x = v;
  dbus_message_iter_append_basic(&it_, DBUS_TYPE_UINT32, &x);
  return *this;
}

Writer& Writer::boolean(bool v) {
  dbus_bool_t x = v ? TRUE : FALSE;
  dbus_message_iter_append_basic(&it_, DBUS_TYPE_BOOLEAN, &x);
  return *this;
}

Writer& Writer::bytes(std::span<const std::uint8_t> v) {
  return array(DBUS_TYPE_BYTE_AS_STRING, [&](Writer& a) {
    const std::uint8_t* p = v.data();
    dbus_message_iter_append_fixed_array(&a.it_, DBUS_TYPE_BYTE, &p, static_cast<int>(v.size()));
  });
}

}  // namespace quill::platform::sni
