/*
 * Implements the non-template half of the message plumbing: the UTF-8 cleaner, error replies whose
 * text is cleaned first, and the Writer's scalar appends. Each append hands libdbus the address of
 * a local copy of the value, using the iterator opened at construction or by a container. Byte
 * arrays go through array(), so the fixed-array append happens inside a container that is opened
 * and then closed.
 */
#include "platform/posix/tray_sni_wire.h"

#include "core/utf8.h"

namespace quill::platform::sni {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

}  // namespace

std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Each step either copies one whole sequence or replaces exactly one byte, so a lone 0x80 byte
  // adds three bytes of replacement; the output can grow past the reserved input size.
  for (size_t i = 0; i < s.size();) {
    // D-Bus strings end at NUL, so it is replaced like a malformed byte.
    size_t n = s[i] == '\0' ? 0 : core::utf8SequenceAt(s, i);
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
  // libdbus reads the string through a pointer to a const char*, so the pointer has to be a named
  // local.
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
