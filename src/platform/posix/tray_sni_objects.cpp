/*
 * Answers D-Bus calls on the two exported objects, the StatusNotifierItem and its dbusmenu menu,
 * by turning each incoming message into a CallOutcome that holds a reply or error reply plus
 * callbacks to run. itemCall and menuCall route by interface: Properties goes to propertiesCall
 * over a table of writer lambdas built from the model, Introspectable returns fixed XML, and the
 * item or menu interface goes to its own handlers. Calls for any other interface get an empty
 * CallOutcome. Handlers only read the model, and click handlers return OnClick instead of invoking
 * it, so running callbacks is left to the caller. makeItemModel and cleanMenu prepare the models,
 * and layoutUpdatedSignal announces a new menu revision.
 */
#include "platform/posix/tray_sni_objects.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <variant>

namespace quill::platform::sni {
namespace {

constexpr const char* PropertiesInterface = DBUS_INTERFACE_PROPERTIES;
constexpr const char* IntrospectableInterface = DBUS_INTERFACE_INTROSPECTABLE;

// Every object we export also answers the standard Properties and
// Introspectable interfaces; this ends each introspection document.
#define QUILL_STANDARD_INTERFACES_AND_END                                                       \
  " <interface name=\"org.freedesktop.DBus.Properties\">\n"                                     \
  "  <method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>" \
  "<arg type=\"v\" direction=\"out\"/></method>\n"                                              \
  "  <method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/>"                                \
  "<arg type=\"a{sv}\" direction=\"out\"/></method>\n"                                          \
  "  <method name=\"Set\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>" \
  "<arg type=\"v\" direction=\"in\"/></method>\n"                                               \
  " </interface>\n"                                                                             \
  " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"                                 \
  "  <method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>\n"                \
  " </interface>\n"                                                                             \
  "</node>\n"

// Returned by introspect for the item object. Its property list matches the table in
// itemProperties name for name, so a property added to one must be added to the other.
constexpr const char* ItemIntrospection = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
    "<node>\n"
    " <interface name=\"org.kde.StatusNotifierItem\">\n"
    "  <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
    "  <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
    "  <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
    "  <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n"
    "  <signal name=\"NewTitle\"/>\n"
    "  <signal name=\"NewIcon\"/>\n"
    "  <signal name=\"NewAttentionIcon\"/>\n"
    "  <signal name=\"NewOverlayIcon\"/>\n"
    "  <signal name=\"NewToolTip\"/>\n"
    "  <signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>\n"
    " </interface>\n" QUILL_STANDARD_INTERFACES_AND_END;

// Returned by introspect for the menu object. Its properties match menuProperties and its methods
// match the members dbusmenuCall answers.
constexpr const char* MenuIntrospection = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
    "<node>\n"
    " <interface name=\"com.canonical.dbusmenu\">\n"
    "  <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
    "  <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
    "  <method name=\"GetLayout\"><arg name=\"parentId\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"recursionDepth\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
    "<arg name=\"revision\" type=\"u\" direction=\"out\"/>"
    "<arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/></method>\n"
    "  <method name=\"GetGroupProperties\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
    "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
    "<arg name=\"properties\" type=\"a(ia{sv})\" direction=\"out\"/></method>\n"
    "  <method name=\"GetProperty\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
    "  <method name=\"Event\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"eventId\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"data\" type=\"v\" direction=\"in\"/>"
    "<arg name=\"timestamp\" type=\"u\" direction=\"in\"/></method>\n"
    "  <method name=\"EventGroup\"><arg name=\"events\" type=\"a(isvu)\" direction=\"in\"/>"
    "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShow\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"needUpdate\" type=\"b\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShowGroup\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
    "<arg name=\"updatesNeeded\" type=\"ai\" direction=\"out\"/>"
    "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>\n"
    "  <signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\"/><arg "
    "type=\"a(ias)\"/></signal>\n"
    "  <signal name=\"LayoutUpdated\"><arg name=\"revision\" type=\"u\"/>"
    "<arg name=\"parent\" type=\"i\"/></signal>\n"
    "  <signal name=\"ItemActivationRequested\"><arg name=\"id\" type=\"i\"/>"
    "<arg name=\"timestamp\" type=\"u\"/></signal>\n"
    " </interface>\n" QUILL_STANDARD_INTERFACES_AND_END;

// Reads the leading arguments of `m`; extra arguments are ignored.
template <class... Spec>
bool readArgs(DBusMessage* m, Spec... spec) {
  // The error is freed on both paths, and a failure is reported only as false. Plain strings and
  // fixed-type arrays read this way point into the message and stay valid only while it lives.
  DBusError err;
  dbus_error_init(&err);
  bool ok = dbus_message_get_args(m, &err, spec..., DBUS_TYPE_INVALID);
  dbus_error_free(&err);
  return ok;
}

// Owns the array libdbus allocates for an "as" argument and frees it on scope exit, early
// invalid-args returns included. values copies the strings so they outlive the array; with no
// items it yields an empty vector.
struct StringArray {
  char** items = nullptr;
  int count = 0;
  ~StringArray() {
    if (items) dbus_free_string_array(items);
  }
  std::vector<std::string> values() const { return std::vector<std::string>(items, items + count); }
};

Message methodReturn(DBusMessage* call) { return Message(dbus_message_new_method_return(call)); }

// Handled marks the message as answered. The callbacks travel out with the reply rather than
// running here.
CallOutcome handled(Message reply, std::vector<std::function<void()>> callbacks = {}) {
  CallOutcome out;
  out.Handled = true;
  out.Reply = std::move(reply);
  out.Callbacks = std::move(callbacks);
  return out;
}

CallOutcome invalidArgs(DBusMessage* call, const std::string& text) {
  return handled(errorReply(call, DBUS_ERROR_INVALID_ARGS, text));
}

// Null-tolerant because dbus_message_get_member and dbus_message_get_interface can return null for
// messages without those fields.
bool is(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

// One readable property. Get wraps Write's output in a variant of Signature, and GetAll puts it
// into a "{sv}" dict entry.
struct Property {
  const char* Name;
  const char* Signature;
  std::function<void(Writer&)> Write;
};
using PropertyTable = std::vector<Property>;

// Serves Get, GetAll and Set against `table`. `ours` runs only after readArgs has filled iface,
// and it treats an empty interface name as a match, so Get("", "Title") is answered like Get with
// the item interface.
CallOutcome propertiesCall(const PropertyTable& table, const char* interface, DBusMessage* call) {
  const char* member = dbus_message_get_member(call);
  const char* iface = nullptr;
  const char* name = nullptr;
  auto ours = [&] { return iface[0] == '\0' || std::strcmp(iface, interface) == 0; };
  if (is(member, "Get")) {
    if (!readArgs(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name))
      return invalidArgs(call, "expected (ss)");
    if (!ours()) return handled(errorReply(call, DBUS_ERROR_UNKNOWN_INTERFACE, iface));
    // Linear scan, and the first entry with the requested name wins.
    for (const Property& p : table) {
      if (std::strcmp(p.Name, name) != 0) continue;
      Message reply = methodReturn(call);
      Writer(reply.get()).variant(p.Signature, p.Write);
      return handled(std::move(reply));
    }
    return handled(errorReply(call, DBUS_ERROR_UNKNOWN_PROPERTY, name));
  }
  if (is(member, "GetAll")) {
    if (!readArgs(call, DBUS_TYPE_STRING, &iface)) return invalidArgs(call, "expected (s)");
    if (!ours()) return handled(errorReply(call, DBUS_ERROR_UNKNOWN_INTERFACE, iface));
    Message reply = methodReturn(call);
    Writer(reply.get()).array("{sv}", [&](Writer& a) {
      for (const Property& p : table) a.property(p.Name, p.Signature, p.Write);
    });
    return handled(std::move(reply));
  }
  // Every exported property is read-only, so Set is refused without reading its arguments.
  if (is(member, "Set")) {
    return handled(errorReply(call, DBUS_ERROR_PROPERTY_READ_ONLY, "properties are read-only"));
  }
  return handled(errorReply(call, DBUS_ERROR_UNKNOWN_METHOD, member ? member : ""));
}

// Only the Introspect member is answered; any other member on this interface gets UnknownMethod.
CallOutcome introspect(DBusMessage* call, const char* xml) {
  if (!is(dbus_message_get_member(call), "Introspect"))
    return handled(errorReply(call, DBUS_ERROR_UNKNOWN_METHOD, "Introspect only"));
  Message reply = methodReturn(call);
  Writer(reply.get()).str(xml);
  return handled(std::move(reply));
}

// An empty "a(iiay)" array, used for every icon slot that has no image.
void noPixmaps(Writer& w) {
  w.array("(iiay)", [](Writer&) {});
}

// The lambdas keep references to `m` and to the strings passed to `text`, so the table must be
// used before the model changes or goes away, as itemCall does at once. With a width or height of
// 0 or less, IconPixmap is an empty array; otherwise it holds one pixmap of the model's size and
// ARGB bytes.
PropertyTable itemProperties(const ItemModel& m) {
  auto text = [](const std::string& s) { return [&s](Writer& w) { w.str(s); }; };
  static const std::string empty;
  auto pixmaps = [&m](Writer& w) {
    w.array("(iiay)", [&](Writer& a) {
      if (m.Width <= 0 || m.Height <= 0) return;
      a.structure([&](Writer& s) { s.i32(m.Width).i32(m.Height).bytes(m.Argb); });
    });
  };
  // Static, so the references kept by `text` remain valid after this function returns.
  static const std::string category = "ApplicationStatus";
  static const std::string status = "Active";
  return {
      {"Category", "s", text(category)},
      {"Id", "s", text(m.Id)},
      {"Title", "s", text(m.Title)},
      {"Status", "s", text(status)},
      {"WindowId", "i", [](Writer& w) { w.i32(0); }},
      {"IconThemePath", "s", text(empty)},
      {"IconName", "s", text(empty)},
      {"IconPixmap", "a(iiay)", pixmaps},
      {"OverlayIconName", "s", text(empty)},
      {"OverlayIconPixmap", "a(iiay)", noPixmaps},
      {"AttentionIconName", "s", text(empty)},
      {"AttentionIconPixmap", "a(iiay)", noPixmaps},
      {"AttentionMovieName", "s", text(empty)},
      {"ToolTip", "(sa(iiay)ss)",
       [&m](Writer& w) {
         // The ToolTip structure holds an empty icon name, no pixmaps, the model's Tooltip as the
         // title and an empty description.
         w.structure([&](Writer& s) {
           s.str(empty);
           noPixmaps(s);
           s.str(m.Tooltip).str(empty);
         });
       }},
      {"ItemIsMenu", "b", [](Writer& w) { w.boolean(false); }},
      {"Menu", "o", [](Writer& w) { w.objectPath(MenuPath); }},
  };
}

PropertyTable menuProperties() {
  static const std::string ltr = "ltr";
  static const std::string normal = "normal";
  return {
      {"Version", "u", [](Writer& w) { w.u32(3); }},
      {"TextDirection", "s", [](Writer& w) { w.str(ltr); }},
      {"Status", "s", [](Writer& w) { w.str(normal); }},
      {"IconThemePath", "as", [](Writer& w) { w.array("s", [](Writer&) {}); }},
  };
}

// dbusmenu reads "_" as a mnemonic marker; a literal one is doubled.
std::string menuLabel(const std::string& label) {
  // Example: "Save_As" becomes "Save__As", so the underscore shows as a character and not as a
  // mnemonic.
  std::string out;
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// Menu ids are positions: with 3 items, id 3 gives Items[2], while 0 (the root), 4 or any negative
// id gives null.
const TrayMenuItem* findItem(const MenuModel& m, int id) {
  if (id < 1 || id > static_cast<int>(m.Items.size())) return nullptr;
  return &m.Items[static_cast<size_t>(id - 1)];
}

using NodeValue = std::variant<std::string, bool>;
using NodeProperties = std::vector<std::pair<std::string_view, NodeValue>>;

// The properties of menu node `id` (0 = root); the ids are known to exist.
NodeProperties nodeProperties(const MenuModel& m, int id) {
  // The root carries only children-display; separators carry type and visible; other items carry
  // label, enabled and visible.
  if (id == 0) return {{"children-display", std::string("submenu")}};
  const TrayMenuItem& item = *findItem(m, id);
  if (item.Separator) return {{"type", std::string("separator")}, {"visible", true}};
  return {{"label", menuLabel(item.Label)}, {"enabled", item.Enabled}, {"visible", true}};
}

// Every node value is sent wrapped as a variant of "s" or "b", as the a{sv} maps require.
void writeValue(Writer& w, const NodeValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    w.variant("s", [&](Writer& v) { v.str(*text); });
  } else {
    w.variant("b", [&](Writer& v) { v.boolean(std::get<bool>(value)); });
  }
}

// Writes the "a{sv}" properties of node `id`, keeping only `wanted` ones
// when that list is not empty.
void writeNodeProperties(Writer& w, const MenuModel& m, int id,
                         const std::vector<std::string>& wanted) {
  // Linear match on the requested names; an empty request means every property.
  auto want = [&](std::string_view name) {
    if (wanted.empty()) return true;
    for (const std::string& n : wanted)
      if (n == name) return true;
    return false;
  };
  w.array("{sv}", [&](Writer& a) {
    for (const auto& [name, value] : nodeProperties(m, id)) {
      if (!want(name)) continue;
      a.dictEntry([&](Writer& e) {
        e.str(std::string(name));
        writeValue(e, value);
      });
    }
  });
}

// One "(ia{sv}av)" layout node; `depth` < 0 means unlimited.
void writeLayoutNode(Writer& w, const MenuModel& m, int id, int depth,
                     const std::vector<std::string>& wanted) {
  // Only the root has children, so depth matters only there. GetLayout(0, 1, []) writes the root
  // with one child per item, each with an empty child array. Depth 0 gives the root alone, and -1
  // stays -1 on the way down.
  w.structure([&](Writer& s) {
    s.i32(id);
    writeNodeProperties(s, m, id, wanted);
    s.array("v", [&](Writer& children) {
      if (id != 0 || depth == 0) return;
      for (int child = 1; child <= static_cast<int>(m.Items.size()); ++child) {
        children.variant("(ia{sv}av)", [&](Writer& v) {
          writeLayoutNode(v, m, child, depth < 0 ? depth : depth - 1, wanted);
        });
      }
    });
  });
}

// The callbacks a "clicked" event on `id` runs; the event names dbusmenu
// defines besides it ("hovered", "opened", "closed") do nothing here.
std::vector<std::function<void()>> clickCallbacks(const MenuModel& m, int id, const char* event) {
  // Nothing runs for a separator, a disabled item, an item without OnClick, an unknown id or any
  // event other than "clicked".
  const TrayMenuItem* item = findItem(m, id);
  if (!is(event, "clicked") || item == nullptr || item->Separator || !item->Enabled ||
      !item->OnClick)
    return {};
  return {item->OnClick};
}

// The int array points into the message, so it is copied into the vector before the message can be
// released.
std::vector<int> readIntArray(DBusMessage* call, bool* ok) {
  dbus_int32_t* ids = nullptr;
  int count = 0;
  *ok = readArgs(call, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &ids, &count);
  if (!*ok) return {};
  return std::vector<int>(ids, ids + count);
}

// Walks "a(isvu)" with iterators, since an array of structs cannot be read through readArgs.
// Entries whose first two fields are not an int32 and a string are skipped without an error. Ids
// that match no item go to idErrors. The variant data and timestamp are never read.
CallOutcome eventGroup(const MenuModel& m, DBusMessage* call) {
  DBusMessageIter args;
  DBusMessageIter events;
  if (!dbus_message_iter_init(call, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&args) != DBUS_TYPE_STRUCT)
    return invalidArgs(call, "expected (a(isvu))");
  dbus_message_iter_recurse(&args, &events);
  std::vector<std::function<void()>> callbacks;
  std::vector<int> idErrors;
  for (; dbus_message_iter_get_arg_type(&events) == DBUS_TYPE_STRUCT;
       dbus_message_iter_next(&events)) {
    DBusMessageIter ev;
    dbus_message_iter_recurse(&events, &ev);
    if (dbus_message_iter_get_arg_type(&ev) != DBUS_TYPE_INT32) continue;
    dbus_int32_t id = 0;
    dbus_message_iter_get_basic(&ev, &id);
    dbus_message_iter_next(&ev);
    if (dbus_message_iter_get_arg_type(&ev) != DBUS_TYPE_STRING) continue;
    const char* name = nullptr;
    dbus_message_iter_get_basic(&ev, &name);
    if (findItem(m, id) == nullptr) {
      idErrors.push_back(id);
      continue;
    }
    for (auto& cb : clickCallbacks(m, id, name)) callbacks.push_back(std::move(cb));
  }
  Message reply = methodReturn(call);
  Writer(reply.get()).array("i", [&](Writer& a) {
    for (int id : idErrors) a.i32(id);
  });
  return handled(std::move(reply), std::move(callbacks));
}

// `known` accepts the root 0 as well as item ids, since layout and property queries may name the
// root, while events go through findItem, which refuses 0.
CallOutcome dbusmenuCall(const MenuModel& m, DBusMessage* call) {
  const char* member = dbus_message_get_member(call);
  auto known = [&](int id) { return id == 0 || findItem(m, id) != nullptr; };
  if (is(member, "GetLayout")) {
    dbus_int32_t parent = 0;
    dbus_int32_t depth = 0;
    StringArray names;
    if (!readArgs(call, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INT32, &depth, DBUS_TYPE_ARRAY,
                  DBUS_TYPE_STRING, &names.items, &names.count))
      return invalidArgs(call, "expected (iias)");
    if (!known(parent)) return invalidArgs(call, "unknown menu id");
    Message reply = methodReturn(call);
    Writer w(reply.get());
    // The reply is the revision followed by the layout node, in the order of the out arguments in
    // the introspection XML.
    w.u32(m.Revision);
    writeLayoutNode(w, m, parent, depth, names.values());
    return handled(std::move(reply));
  }
  if (is(member, "GetGroupProperties")) {
    dbus_int32_t* ids = nullptr;
    int count = 0;
    StringArray names;
    if (!readArgs(call, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &ids, &count, DBUS_TYPE_ARRAY,
                  DBUS_TYPE_STRING, &names.items, &names.count))
      return invalidArgs(call, "expected (aias)");
    // An empty id list means every node: 0 for the root through Items.size().
    std::vector<int> wantedIds(ids, ids + count);
    if (wantedIds.empty()) {
      for (int id = 0; id <= static_cast<int>(m.Items.size()); ++id) wantedIds.push_back(id);
    }
    std::vector<std::string> wanted = names.values();
    Message reply = methodReturn(call);
    Writer(reply.get()).array("(ia{sv})", [&](Writer& a) {
      for (int id : wantedIds) {
        // Unknown ids are dropped from the reply rather than failing the whole call.
        if (!known(id)) continue;
        a.structure([&](Writer& s) {
          s.i32(id);
          writeNodeProperties(s, m, id, wanted);
        });
      }
    });
    return handled(std::move(reply));
  }
  if (is(member, "GetProperty")) {
    dbus_int32_t id = 0;
    const char* name = nullptr;
    if (!readArgs(call, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &name))
      return invalidArgs(call, "expected (is)");
    if (!known(id)) return invalidArgs(call, "unknown menu id");
    for (const auto& [key, value] : nodeProperties(m, id)) {
      if (key != name) continue;
      Message reply = methodReturn(call);
      Writer w(reply.get());
      writeValue(w, value);
      return handled(std::move(reply));
    }
    return invalidArgs(call, "unknown property");
  }
  // Only the id and event name are read; readArgs ignores the trailing data and timestamp. An
  // event on the root 0 is refused as an unknown id.
  if (is(member, "Event")) {
    dbus_int32_t id = 0;
    const char* event = nullptr;
    if (!readArgs(call, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &event))
      return invalidArgs(call, "expected (isvu)");
    if (findItem(m, id) == nullptr) return invalidArgs(call, "unknown menu id");
    return handled(methodReturn(call), clickCallbacks(m, id, event));
  }
  if (is(member, "EventGroup")) return eventGroup(m, call);
  // Always reports that no update is needed, and the id is not checked against the menu.
  if (is(member, "AboutToShow")) {
    dbus_int32_t id = 0;
    if (!readArgs(call, DBUS_TYPE_INT32, &id)) return invalidArgs(call, "expected (i)");
    Message reply = methodReturn(call);
    Writer(reply.get()).boolean(false);
    return handled(std::move(reply));
  }
  if (is(member, "AboutToShowGroup")) {
    bool ok = false;
    std::vector<int> ids = readIntArray(call, &ok);
    if (!ok) return invalidArgs(call, "expected (ai)");
    Message reply = methodReturn(call);
    // The first array (updatesNeeded) is always empty; the second (idErrors) lists each requested
    // id that is neither the root nor an item.
    Writer(reply.get()).array("i", [](Writer&) {}).array("i", [&](Writer& a) {
      for (int id : ids)
        if (!known(id)) a.i32(id);
    });
    return handled(std::move(reply));
  }
  return handled(errorReply(call, DBUS_ERROR_UNKNOWN_METHOD, member ? member : ""));
}

}  // namespace

// Title falls back to the already validated tooltip when empty. Pixels move from RGBA to ARGB byte
// order: bytes 10,20,30,255 become 255,10,20,30. Width and height are copied as given.
ItemModel makeItemModel(const TrayOptions& options) {
  ItemModel m;
  m.Id = validUtf8(options.Id);
  m.Tooltip = validUtf8(options.Tooltip);
  m.Title = options.Title.empty() ? m.Tooltip : validUtf8(options.Title);
  m.Width = options.Icon.Width;
  m.Height = options.Icon.Height;
  const auto& rgba = options.Icon.Rgba;
  m.Argb.resize(rgba.size());
  // Only whole 4-byte groups are converted; a trailing 1 to 3 bytes stay zero from resize.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    m.Argb[i] = rgba[i + 3];
    m.Argb[i + 1] = rgba[i];
    m.Argb[i + 2] = rgba[i + 1];
    m.Argb[i + 3] = rgba[i + 2];
  }
  return m;
}

// Only labels are passed through validUtf8. Order is kept, and it matters because menu ids are
// 1-based positions.
std::vector<TrayMenuItem> cleanMenu(std::vector<TrayMenuItem> items) {
  for (TrayMenuItem& item : items) item.Label = validUtf8(item.Label);
  return items;
}

// A call with no interface header is treated as aimed at the item interface. A call for an
// interface other than the item, Properties or Introspectable gets an empty CallOutcome.
CallOutcome itemCall(const ItemModel& model, DBusMessage* call,
                     const std::function<void()>& onActivate) {
  const char* iface = dbus_message_get_interface(call);
  const char* member = dbus_message_get_member(call);
  if (is(iface, PropertiesInterface))
    return propertiesCall(itemProperties(model), ItemInterface, call);
  if (is(iface, IntrospectableInterface)) return introspect(call, ItemIntrospection);
  if (iface != nullptr && !is(iface, ItemInterface)) return {};
  if (is(member, "Activate")) {
    std::vector<std::function<void()>> callbacks;
    // onActivate is copied into the outcome; without one, Activate still gets an empty method
    // return.
    if (onActivate) callbacks.push_back(onActivate);
    return handled(methodReturn(call), std::move(callbacks));
  }
  // A secondary (middle) click, a request for a context menu of our own and
  // scrolling have nothing to do: the menu is exported through dbusmenu.
  if (is(member, "SecondaryActivate") || is(member, "ContextMenu") || is(member, "Scroll") ||
      is(member, "ProvideXdgActivationToken"))
    return handled(methodReturn(call));
  return handled(errorReply(call, DBUS_ERROR_UNKNOWN_METHOD, member ? member : ""));
}

// Routes like itemCall, with the menu's property table and XML, and hands the dbusmenu interface
// to dbusmenuCall.
CallOutcome menuCall(const MenuModel& model, DBusMessage* call) {
  const char* iface = dbus_message_get_interface(call);
  if (is(iface, PropertiesInterface)) return propertiesCall(menuProperties(), MenuInterface, call);
  if (is(iface, IntrospectableInterface)) return introspect(call, MenuIntrospection);
  if (iface != nullptr && !is(iface, MenuInterface)) return {};
  return dbusmenuCall(model, call);
}

Message layoutUpdatedSignal(const MenuModel& model) {
  Message signal(dbus_message_new_signal(MenuPath, MenuInterface, "LayoutUpdated"));
  Writer(signal.get()).u32(model.Revision).i32(0);
  return signal;
}

}  // namespace quill::platform::sni
