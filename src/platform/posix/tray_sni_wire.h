// D-Bus message plumbing for the StatusNotifierItem tray: an owning message
// handle, a writer for nested arguments, and a UTF-8 cleaner. libdbus aborts
// the process on strings that are not valid UTF-8, so every text that reaches
// a message goes through validUtf8 first (the tray models do this once, when
// they take the caller's texts).
//
// Nothing here talks to a bus; tray_sni.cpp does.
//
// THREAD-SAFETY: no shared state; a Writer belongs to the thread building its
// message.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quill::platform::sni {

struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// `s` with every byte that does not begin a well-formed UTF-8 sequence (and
// every NUL) replaced by U+FFFD.
std::string validUtf8(std::string_view s);

// An error reply to `call` with the given D-Bus error name and text.
Message errorReply(DBusMessage* call, const char* name, const std::string& text);

// Appends arguments to a message. Strings must already be valid UTF-8.
class Writer {
 public:
  explicit Writer(DBusMessage* message);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Writer& str(const std::string& s);
  Writer& objectPath(const char* path);
  Writer& i32(std::int32_t v);
  Writer& u32(std::uint32_t v);
  Writer& boolean(bool v);
  Writer& bytes(std::span<const std::uint8_t> v);  // "ay"

  template <class F>
  Writer& array(const char* elementSignature, F&& body) {
    return container(DBUS_TYPE_ARRAY, elementSignature, body);
  }
  template <class F>
  Writer& structure(F&& body) {
    return container(DBUS_TYPE_STRUCT, nullptr, body);
  }
  template <class F>
  Writer& dictEntry(F&& body) {
    return container(DBUS_TYPE_DICT_ENTRY, nullptr, body);
  }
  template <class F>
  Writer& variant(const char* signature, F&& body) {
    return container(DBUS_TYPE_VARIANT, signature, body);
  }
  // One "{sv}" entry of a property map.
  template <class F>
  Writer& property(const std::string& name, const char* signature, F&& body) {
    return dictEntry([&](Writer& e) { e.str(name).variant(signature, body); });
  }

 private:
  Writer() = default;
  template <class F>
  Writer& container(int type, const char* signature, F& body) {
    Writer sub;
    dbus_message_iter_open_container(&it_, type, signature, &sub.it_);
    body(sub);
    dbus_message_iter_close_container(&it_, &sub.it_);
    return *this;
  }

  DBusMessageIter it_{};
};

}  // namespace quill::platform::sni
