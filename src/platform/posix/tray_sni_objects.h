// The two objects a StatusNotifierItem exports, as pure functions from a
// model and an incoming method call to the reply (and the callbacks the call
// asks for): the item itself (org.kde.StatusNotifierItem at
// /StatusNotifierItem) and its menu (com.canonical.dbusmenu at /MenuBar),
// each with org.freedesktop.DBus.Properties and Introspectable.
//
// No bus, thread or lock here: tray_sni.cpp sends the replies and posts the
// callbacks.
//
// THREAD-SAFETY: pure functions over values the caller owns.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/tray_sni_wire.h"
#include "platform/tray.h"

namespace quill::platform::sni {

inline constexpr const char* ItemPath = "/StatusNotifierItem";
inline constexpr const char* MenuPath = "/MenuBar";
inline constexpr const char* ItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* MenuInterface = "com.canonical.dbusmenu";

struct ItemModel {
  std::string Id;  // all texts valid UTF-8
  std::string Title;
  std::string Tooltip;
  std::vector<std::uint8_t> Argb;  // ARGB32 in network byte order
  int Width = 0;
  int Height = 0;
};

// Menu entries have ids 1..N in order; 0 is the root.
struct MenuModel {
  std::vector<TrayMenuItem> Items;  // labels valid UTF-8
  std::uint32_t Revision = 1;
};

// The models built from the caller's options, texts cleaned and pixels
// converted. The image's size has been checked by then.
ItemModel makeItemModel(const TrayOptions& options);
std::vector<TrayMenuItem> cleanMenu(std::vector<TrayMenuItem> items);

struct CallOutcome {
  bool Handled = false;                          // false: not an interface of this object
  Message Reply;                                 // sent unless the call asked for no reply
  std::vector<std::function<void()>> Callbacks;  // to post, in order
};

CallOutcome itemCall(const ItemModel& model, DBusMessage* call,
                     const std::function<void()>& onActivate);
CallOutcome menuCall(const MenuModel& model, DBusMessage* call);

// com.canonical.dbusmenu LayoutUpdated(revision, 0) from MenuPath.
Message layoutUpdatedSignal(const MenuModel& model);

}  // namespace quill::platform::sni
