/*
 * Starts a throwaway dbus-daemon from a generated configuration and reads its address and pid
 * back, then gives tests a client connection and a fake StatusNotifierWatcher on that bus.
 * BusClient sends each call and blocks on the calling thread for its reply, and it reads incoming
 * signals only in waitSignal. FakeWatcher holds two private connections. serve_ is dispatched by
 * its own thread, which records registrations under mu_ and wakes waiters through cv_. control_
 * sends the Quit call from stop() that ends that thread. PostedQueue is a mutex-guarded FIFO whose
 * next() waits at most Guard.
 */
#include "tray_test_bus.h"

#include <signal.h>

#include <cstring>
#include <filesystem>

#include "core/context.h"
#include "core/files.h"
#include "core/format.h"
#include "core/strings.h"
#include "platform/exec_runner.h"
#include "platform/executables.h"

namespace quill::platform::testbus {
namespace {

namespace fs = std::filesystem;

constexpr const char* WatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* ControlInterface = "org.quill.Test";
// Guard (20 s) expressed in milliseconds, 20000, which is the timeout form libdbus takes for
// blocking calls.
constexpr int CallTimeoutMs = static_cast<int>(std::chrono::milliseconds(Guard).count());

// Builds a session-type bus config that listens on a unix socket at `socket` and authenticates by
// EXTERNAL. Its default policy lets any connection send anywhere, eavesdrop and own any name.
std::string busConfig(const fs::path& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" +
         socket.string() +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// Opens a private connection, one libdbus does not share, and registers it with the bus so it gets
// a unique name. On either failure the libdbus error message, or a generic text, becomes the
// failure.
quill::Result<DBusConnection*> openConnection(const std::string& address) {
  // Turns on libdbus locking, because FakeWatcher uses its two connections from different threads.
  dbus_threads_init_default();
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* conn = dbus_connection_open_private(address.c_str(), &err);
  // A connection that opened but failed to register is closed before it is unreferenced, as
  // libdbus requires for private connections.
  if (conn != nullptr && !dbus_bus_register(conn, &err)) {
    dbus_connection_close(conn);
    dbus_connection_unref(conn);
    conn = nullptr;
  }
  if (conn == nullptr) {
    std::string text = err.message != nullptr ? err.message : "connect failed";
    dbus_error_free(&err);
    return fail(text);
  }
  // A dropped bus should show up as failed calls, not end the test process.
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  return conn;
}

// Takes the pointer by reference and nulls it, so a second close does nothing.
void closeConnection(DBusConnection*& conn) {
  if (conn == nullptr) return;
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
  conn = nullptr;
}

// Renders one basic value as text: strings and object paths verbatim, booleans as "true"/"false",
// and any other type as "?".
std::string iterText(DBusMessageIter* it) {
  switch (dbus_message_iter_get_arg_type(it)) {
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH: {
      const char* s = nullptr;
      dbus_message_iter_get_basic(it, &s);
      return s;
    }
    case DBUS_TYPE_BOOLEAN: {
      dbus_bool_t b = FALSE;
      dbus_message_iter_get_basic(it, &b);
      return b ? "true" : "false";
    }
    default: return "?";
  }
}

// Parses one dbusmenu layout struct (ia{sv}av): the id, then the property dict with each variant
// value rendered by iterText, then each child variant parsed recursively.
LayoutNode parseNode(DBusMessageIter* node) {
  LayoutNode out;
  DBusMessageIter f;
  dbus_message_iter_recurse(node, &f);
  dbus_int32_t id = 0;
  dbus_message_iter_get_basic(&f, &id);
  out.Id = id;
  dbus_message_iter_next(&f);
  DBusMessageIter props;
  dbus_message_iter_recurse(&f, &props);
  // The loop ends when the dict runs out, so an empty dict leaves Props empty.
  for (; dbus_message_iter_get_arg_type(&props) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&props)) {
    DBusMessageIter entry;
    DBusMessageIter value;
    dbus_message_iter_recurse(&props, &entry);
    // Each entry holds a key and then a variant; `value` is the content inside that variant.
    std::string key = iterText(&entry);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &value);
    out.Props[key] = iterText(&value);
  }
  dbus_message_iter_next(&f);
  DBusMessageIter children;
  dbus_message_iter_recurse(&f, &children);
  // Each child is wrapped in a variant, and recursing into it yields the child's own struct.
  for (; dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT;
       dbus_message_iter_next(&children)) {
    DBusMessageIter child;
    dbus_message_iter_recurse(&children, &child);
    out.Children.push_back(parseNode(&child));
  }
  return out;
}

}  // namespace

// --- PrivateBus ---

quill::Result<std::unique_ptr<PrivateBus>> PrivateBus::start() {
  // Fails early when dbus-daemon cannot be found.
  QUILL_ASSIGN_OR_RETURN(std::string daemon, findExecutable("dbus-daemon"));
  std::unique_ptr<PrivateBus> bus(new PrivateBus());
  // Both the config and the socket live in the bus's own temporary folder.
  fs::path config = bus->dir_ / "bus.conf";
  QUILL_TRY(core::writeFileAtomic(config, busConfig(bus->dir_ / "bus"), {}));

  // With --fork the first process prints the address and the pid once the
  // bus listens, then exits; the daemon lives on until ~PrivateBus.
  Request req;
  req.Program = daemon;
  req.Args = {"--config-file=" + config.string(), "--fork", "--print-address=1", "--print-pid=1"};
  ExecRunner runner;
  // Only the forking parent is waited for, and that wait is bounded by Guard.
  auto [res, st] = runner.Run(Context::background().withTimeout(Guard), req);
  QUILL_TRY(st);
  auto lines = core::fields(res.Stdout);
  // The daemon prints the address first and then the pid to fd 1, so both are needed.
  if (lines.size() < 2) return fail("dbus-daemon printed no address and pid: " + res.Stdout);
  bus->address_ = std::string(lines[0]);
  // std::stoi throws if the second field is not a number.
  bus->pid_ = std::stoi(std::string(lines[1]));
  return bus;
}

PrivateBus::~PrivateBus() {
  // A pid of 0 means no daemon was started, so there is nothing to signal.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

// A socket path inside the bus folder that no daemon binds, for tests of failed connects.
std::string PrivateBus::deadAddress() const {
  return "unix:path=" + (dir_ / "nobody-listens").string();
}

// --- BusClient ---

quill::Result<std::unique_ptr<BusClient>> BusClient::connect(const std::string& address) {
  QUILL_ASSIGN_OR_RETURN(DBusConnection * conn, openConnection(address));
  return std::unique_ptr<BusClient>(new BusClient(conn));
}

BusClient::~BusClient() { closeConnection(conn_); }

// Builds the call, lets `args` append its arguments, then sends it and blocks for up to
// CallTimeoutMs. It returns null only when sending failed; otherwise it returns the reply, which
// may be an error, including the timeout error libdbus generates itself.
sni::Message BusClient::call(const std::string& dest, const char* path, const char* iface,
                             const char* member, const std::function<void(sni::Writer&)>& args) {
  sni::Message m(dbus_message_new_method_call(dest.c_str(), path, iface, member));
  if (args) {
    sni::Writer w(m.get());
    args(w);
  }
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(conn_, m.get(), &pending, CallTimeoutMs) ||
      pending == nullptr)
    return nullptr;
  dbus_pending_call_block(pending);
  // steal_reply moves ownership of the reply into the Message, so unreferencing the pending call
  // leaves the reply alive.
  sni::Message reply(dbus_pending_call_steal_reply(pending));
  dbus_pending_call_unref(pending);
  return reply;
}

sni::Message BusClient::getProperty(const std::string& dest, const char* path, const char* iface,
                                    const char* name) {
  // Properties.Get takes the interface name, then the property name, and answers with a single
  // variant.
  return call(dest, path, DBUS_INTERFACE_PROPERTIES, "Get",
              [&](sni::Writer& w) { w.str(iface).str(name); });
}

std::optional<std::string> BusClient::getString(const std::string& dest, const char* name) {
  sni::Message reply = getProperty(dest, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
  // An error reply and a failed send both read as absent.
  if (reply == nullptr || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
    return std::nullopt;
  DBusMessageIter it;
  DBusMessageIter v;
  dbus_message_iter_init(reply.get(), &it);
  // The reply's only argument is a variant; its content is read as text.
  dbus_message_iter_recurse(&it, &v);
  return iterText(&v);
}

std::optional<bool> BusClient::getBool(const std::string& dest, const char* name) {
  auto text = getString(dest, name);
  // A property of another type renders as "?" (for an int, for example) and so reads as absent.
  if (!text || (*text != "true" && *text != "false")) return std::nullopt;
  return *text == "true";
}

bool BusClient::nameHasOwner(const std::string& name) {
  // Asks the bus driver. A failed call or an unparsable reply leaves owned FALSE.
  sni::Message reply = call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
                            [&](sni::Writer& w) { w.str(name); });
  dbus_bool_t owned = FALSE;
  if (reply != nullptr)
    dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
  return owned;
}

bool BusClient::requestName(const std::string& name) {
  DBusError err;
  dbus_error_init(&err);
  // With DO_NOT_QUEUE, a name already owned elsewhere fails at once instead of queueing this
  // connection for it.
  int owned = dbus_bus_request_name(conn_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  dbus_error_free(&err);
  return owned == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
}

std::pair<std::uint32_t, LayoutNode> BusClient::layout(const std::string& dest) {
  sni::Message reply =
      call(dest, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
           [](sni::Writer& w) { w.i32(0).i32(-1).array("s", [](sni::Writer&) {}); });
  if (reply == nullptr || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
    return {0, {}};
  DBusMessageIter it;
  dbus_message_iter_init(reply.get(), &it);
  dbus_uint32_t revision = 0;
  // The reply is (u(ia{sv}av)): the revision, then the root struct.
  dbus_message_iter_get_basic(&it, &revision);
  dbus_message_iter_next(&it);
  return {revision, parseNode(&it)};
}

void BusClient::addMatch(const std::string& rule) {
  DBusError err;
  dbus_error_init(&err);
  // Any error is discarded, so a rejected rule shows up only as a waitSignal timeout.
  dbus_bus_add_match(conn_, rule.c_str(), &err);
  dbus_error_free(&err);
}

sni::Message BusClient::waitSignal(const char* iface, const char* member) {
  // A single deadline covers the whole wait, so unrelated traffic cannot stretch it.
  auto deadline = std::chrono::steady_clock::now() + Guard;
  for (;;) {
    // Drains the queue first. Every other message, method calls included, is dropped without an
    // answer.
    while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
      if (dbus_message_is_signal(m, iface, member)) return sni::Message(m);
      dbus_message_unref(m);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    // Waits for I/O for at most the time left, then checks the queue again.
    dbus_connection_read_write(conn_, static_cast<int>(left.count()));
  }
}

// --- FakeWatcher ---

quill::Result<std::unique_ptr<FakeWatcher>> FakeWatcher::start(const std::string& address) {
  // serve_ owns the watcher name and is read only by the serving thread. control_ lets stop()
  // reach serve_ without using serve_ from another thread.
  std::unique_ptr<FakeWatcher> w(new FakeWatcher());
  QUILL_ASSIGN_OR_RETURN(w->serve_, openConnection(address));
  QUILL_ASSIGN_OR_RETURN(w->control_, openConnection(address));
  // The unique name lets Quit be addressed to serve_ itself rather than to the well-known name.
  w->serveName_ = dbus_bus_get_unique_name(w->serve_);
  DBusError err;
  dbus_error_init(&err);
  int owned = dbus_bus_request_name(w->serve_, WatcherName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  dbus_error_free(&err);
  if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    closeConnection(w->serve_);
    closeConnection(w->control_);
    return fail("the watcher name is taken");
  }
  // The filter sees every message serve_ dispatches. The object is passed as user data with no
  // free function, so the filter never owns it.
  dbus_connection_add_filter(
      w->serve_,
      [](DBusConnection*, DBusMessage* m, void* self) {
        return static_cast<FakeWatcher*>(self)->handle(m);
      },
      w.get(), nullptr);
  // The thread holds a raw pointer, so the object must outlive the thread; stop() guarantees this
  // by joining before it returns.
  FakeWatcher* raw = w.get();
  w->thread_ = std::thread([raw] { raw->serve(); });
  return w;
}

FakeWatcher::~FakeWatcher() { stop(); }

void FakeWatcher::serve() {
  // A timeout of -1 blocks with no limit, so only an incoming message such as Quit, or a dropped
  // connection, lets quit_ be checked again.
  while (!quit_ && dbus_connection_read_write_dispatch(serve_, -1)) {
  }
  // Given up by a round trip, so the name is free once stop() returns.
  DBusError err;
  dbus_error_init(&err);
  dbus_bus_release_name(serve_, WatcherName, &err);
  dbus_error_free(&err);
}

// A registration is appended under mu_ and wakes waitForRegistrations. Quit sets quit_, which
// serve() reads after this dispatch returns. Anything else is left to libdbus's default handling.
DBusHandlerResult FakeWatcher::handle(DBusMessage* m) {
  if (dbus_message_is_method_call(m, WatcherName, "RegisterStatusNotifierItem")) {
    const char* service = nullptr;
    // A call without a string argument records nothing but is still answered.
    if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID)) {
      {
        std::lock_guard lock(mu_);
        items_.push_back(service);
      }
      cv_.notify_all();
    }
  } else if (dbus_message_is_method_call(m, ControlInterface, "Quit")) {
    quit_ = true;
  } else {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // Both handled calls get an empty method return unless the caller asked for none. The reply to
  // Quit is what unblocks stop().
  if (!dbus_message_get_no_reply(m)) {
    sni::Message reply(dbus_message_new_method_return(m));
    dbus_connection_send(serve_, reply.get(), nullptr);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

// Sends Quit on control_ and blocks until the reply arrives, which handle sends before serve()
// leaves its loop. It then joins the thread and closes both connections. stopped_ makes any repeat
// call return at once.
void FakeWatcher::stop() {
  if (stopped_) return;
  stopped_ = true;
  sni::Message quit(
      dbus_message_new_method_call(serveName_.c_str(), "/", ControlInterface, "Quit"));
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(control_, quit.get(), CallTimeoutMs, &err);
  // Whether a reply or an error came back, the call only served to wake the thread; its result is
  // dropped.
  if (reply != nullptr) dbus_message_unref(reply);
  dbus_error_free(&err);
  thread_.join();
  closeConnection(serve_);
  closeConnection(control_);
}

std::vector<std::string> FakeWatcher::registrations() {
  std::lock_guard lock(mu_);
  // Returns a copy taken under the lock.
  return items_;
}

bool FakeWatcher::waitForRegistrations(size_t n) {
  std::unique_lock lock(mu_);
  // The predicate form counts registrations that arrived before the wait and ignores spurious
  // wakeups. False means Guard ran out with fewer than n registrations.
  return cv_.wait_for(lock, Guard, [&] { return items_.size() >= n; });
}

// --- PostedQueue ---

void PostedQueue::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  // Notifies after the lock is released, so the woken waiter need not block on mu_.
  cv_.notify_all();
}

std::function<void()> PostedQueue::next() {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, Guard, [&] { return !queue_.empty(); })) return {};
  // Moved out before pop_front, so the callable survives the pop.
  auto fn = std::move(queue_.front());
  queue_.pop_front();
  return fn;
}

bool PostedQueue::empty() {
  std::lock_guard lock(mu_);
  return queue_.empty();
}

}  // namespace quill::platform::testbus
