/*
 * Shows a tray item over the StatusNotifierItem D-Bus protocol, using a private session-bus
 * connection served by its own dispatch thread. create fills Impl, starts the thread and blocks
 * until either setUp fails or the watcher answers the registration call; on failure it joins the
 * thread and returns the error. After that, the owner's thread reaches the dispatch thread only
 * through the mutex-guarded command queue and a byte on the wake pipe, and callbacks raised by
 * incoming calls are handed to the post function. remove queues Stop and joins, and tearDown
 * releases the bus name before closing the connection.
 */
#include "platform/posix/tray_sni.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "core/format.h"
#include "platform/posix/fd.h"
#include "platform/posix/tray_sni_objects.h"
#include "platform/posix/tray_sni_wire.h"

namespace quill::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* WatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* WatcherPath = "/StatusNotifierWatcher";
// Releasing the name on removal waits at most this long for the bus.
constexpr int ReleaseTimeoutMs = 2000;

// Numbers the items of this process, so several trays get distinct names.
std::atomic<int> nextItemNumber{1};

// Takes the first address it finds: the one given, then DBUS_SESSION_BUS_ADDRESS, then
// $XDG_RUNTIME_DIR/bus escaped into "unix:path=" form. That last path is used only when stat shows
// it is a socket.
quill::Result<std::string> sessionBusAddress(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env != nullptr && *env != '\0')
    return std::string(env);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime != '\0') {
    std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      char* escaped = dbus_address_escape_value(path.c_str());
      std::string address = std::string("unix:path=") + escaped;
      dbus_free(escaped);
      return address;
    }
  }
  return fail("没有 D-Bus 会话总线");
}

std::string dbusErrorText(const DBusError& err) {
  // Prefers the readable message, then the error name.
  return err.message != nullptr ? err.message : (err.name != nullptr ? err.name : "unknown error");
}

struct SetMenu {
  // Replaces the whole menu; the owner's thread has already passed the items through cleanMenu.
  std::vector<TrayMenuItem> Items;
};
// Ends the loop; commands queued after it in the same batch are dropped.
struct Stop {};
using Command = std::variant<SetMenu, Stop>;

}  // namespace

// Owned by create and later by SniTray, while the dispatch thread holds only a raw pointer; every
// path joins that thread before the Impl is freed.
struct SniTray::Impl {
  // Fixed before the dispatch thread starts.
  sni::ItemModel item;
  std::function<void()> onActivate;
  std::function<void(std::function<void()>)> post;
  std::string address;
  std::string busName;
  std::chrono::milliseconds watcherTimeout{};
  // Non-blocking pipe: command writes a byte so that pollOnce returns, and pollOnce drains it.
  posix::Pipe wake;

  // Dispatch thread only.
  DBusConnection* conn = nullptr;
  sni::MenuModel menu;
  // Filled by libdbus through the watch and timeout callbacks below; pollOnce turns both into one
  // poll call.
  std::vector<DBusWatch*> watches;
  // The next deadline of each timeout, reset when it is toggled or fires.
  std::map<DBusTimeout*, Clock::time_point> timeouts;
  // The RegisterStatusNotifierItem call sent at startup; it is non-null only while its reply is
  // awaited.
  DBusPendingCall* registration = nullptr;
  // Set once the watcher accepts; until then filter ignores owner changes.
  bool registered = false;
  bool running = true;
  // Collected during dispatch and passed to post only after dispatch returns.
  std::vector<std::function<void()>> toPost;

  // Shared with the owner's thread.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Status> startup;  // guarded by mu
  std::vector<Command> commands;  // guarded by mu

  // Owner's thread only.
  std::thread thread;
  // Once set, setMenu and remove do nothing.
  bool removed = false;

  void run();
  Status setUp();
  void loop();
  void tearDown();
  void finishStartup(Status st);
  void sendRegistration(bool wantReply);
  void onRegistrationReply();
  void applyCommands();
  void pollOnce();
  void send(DBusMessage* message);
  DBusHandlerResult handleObject(DBusMessage* message, bool isMenu);
  DBusHandlerResult filter(DBusMessage* message);

  void command(Command c) {
    {
      // The command is queued before the byte is written, so the dispatch thread that wakes finds
      // it.
      std::lock_guard lock(mu);
      commands.push_back(std::move(c));
    }
    char byte = 1;
    // A full pipe already holds a pending wake-up.
    (void)!::write(wake.write.get(), &byte, 1);
  }
};

namespace {

SniTray::Impl* implOf(void* data) { return static_cast<SniTray::Impl*>(data); }

dbus_bool_t addWatch(DBusWatch* watch, void* data) {
  implOf(data)->watches.push_back(watch);
  return TRUE;
}
void removeWatch(DBusWatch* watch, void* data) { std::erase(implOf(data)->watches, watch); }
// Enabled flags are read afresh before every poll.
void toggleWatch(DBusWatch*, void*) {}

Clock::time_point deadlineOf(DBusTimeout* timeout) {
  // libdbus gives the interval in milliseconds; the deadline is that long after now.
  return Clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
}
dbus_bool_t addTimeout(DBusTimeout* timeout, void* data) {
  implOf(data)->timeouts[timeout] = deadlineOf(timeout);
  return TRUE;
}
void removeTimeout(DBusTimeout* timeout, void* data) { implOf(data)->timeouts.erase(timeout); }
void toggleTimeout(DBusTimeout* timeout, void* data) {
  implOf(data)->timeouts[timeout] = deadlineOf(timeout);
}

DBusHandlerResult itemMessage(DBusConnection*, DBusMessage* message, void* data) {
  return implOf(data)->handleObject(message, false);
}
DBusHandlerResult menuMessage(DBusConnection*, DBusMessage* message, void* data) {
  return implOf(data)->handleObject(message, true);
}
DBusHandlerResult filterMessage(DBusConnection*, DBusMessage* message, void* data) {
  return implOf(data)->filter(message);
}
void registrationDone(DBusPendingCall*, void* data) { implOf(data)->onRegistrationReply(); }

// Only the message function is set; both paths reach handleObject, told apart by isMenu.
const DBusObjectPathVTable ItemVTable = {nullptr, itemMessage, nullptr, nullptr, nullptr, nullptr};
const DBusObjectPathVTable MenuVTable = {nullptr, menuMessage, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Startup is reported from here only on failure; on success onRegistrationReply reports it from
// inside loop. tearDown runs on both paths, so a half-built connection is closed too.
void SniTray::Impl::run() {
  if (Status st = setUp(); !st) {
    finishStartup(std::move(st));
  } else {
    loop();
  }
  tearDown();
}

Status SniTray::Impl::setUp() {
  DBusError err;
  dbus_error_init(&err);
  conn = dbus_connection_open_private(address.c_str(), &err);
  if (conn == nullptr) {
    std::string text = dbusErrorText(err);
    dbus_error_free(&err);
    return fail(format("连接 D-Bus 会话总线: %s", text));
  }
  // Otherwise libdbus ends the process when the bus connection drops.
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  if (!dbus_bus_register(conn, &err)) {
    std::string text = dbusErrorText(err);
    dbus_error_free(&err);
    return fail(format("连接 D-Bus 会话总线: %s", text));
  }
  // DO_NOT_QUEUE fails at once when the name has an owner, instead of waiting in line for it.
  int owned = dbus_bus_request_name(conn, busName.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::string text = dbus_error_is_set(&err) ? dbusErrorText(err) : "name taken";
    dbus_error_free(&err);
    return fail(format("申请总线名称 %s: %s", busName, text));
  }
  // Watch the watcher: a panel that restarts forgets its items.
  std::string rule = std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',interface='" +
                     DBUS_INTERFACE_DBUS + "',member='NameOwnerChanged',arg0='" + WatcherName + "'";
  // With an error pointer given, this waits for the bus to confirm the match.
  dbus_bus_add_match(conn, rule.c_str(), &err);
  if (dbus_error_is_set(&err)) {
    std::string text = dbusErrorText(err);
    dbus_error_free(&err);
    return fail(format("订阅托盘宿主变化: %s", text));
  }
  // Each callback gets this as its data and reaches the Impl through implOf.
  if (!dbus_connection_register_object_path(conn, sni::ItemPath, &ItemVTable, this) ||
      !dbus_connection_register_object_path(conn, sni::MenuPath, &MenuVTable, this) ||
      !dbus_connection_add_filter(conn, filterMessage, this, nullptr) ||
      !dbus_connection_set_watch_functions(conn, addWatch, removeWatch, toggleWatch, this,
                                           nullptr) ||
      !dbus_connection_set_timeout_functions(conn, addTimeout, removeTimeout, toggleTimeout, this,
                                             nullptr))
    return fail("D-Bus 内存不足");
  // Only sends the call; its reply arrives later through onRegistrationReply during loop, and
  // create waits until then.
  sendRegistration(true);
  // registration stays null when the call could not be queued.
  if (registration == nullptr) return fail("D-Bus 会话总线连接已断开");
  return ok();
}

void SniTray::Impl::sendRegistration(bool wantReply) {
  sni::Message call(dbus_message_new_method_call(WatcherName, WatcherPath, WatcherName,
                                                 "RegisterStatusNotifierItem"));
  sni::Writer(call.get()).str(busName);
  // Registrations sent again after a watcher restart want no reply, so no pending call is kept.
  if (!wantReply) {
    dbus_message_set_no_reply(call.get(), TRUE);
    send(call.get());
    return;
  }
  // watcherTimeout bounds the wait; when it runs out, libdbus completes the call with a no-reply
  // error, which maps to the same failure as no answer.
  if (!dbus_connection_send_with_reply(conn, call.get(), &registration,
                                       static_cast<int>(watcherTimeout.count())) ||
      registration == nullptr) {
    registration = nullptr;
    return;
  }
  dbus_pending_call_set_notify(registration, registrationDone, this, nullptr);
}

void SniTray::Impl::onRegistrationReply() {
  // Takes the reply and releases the pending call first, so tearDown finds no call left to cancel.
  sni::Message reply(dbus_pending_call_steal_reply(registration));
  dbus_pending_call_unref(registration);
  registration = nullptr;
  Status st = ok();
  if (reply == nullptr) {
    st = fail("托盘宿主没有应答");
  } else if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
    std::string name = dbus_message_get_error_name(reply.get());
    const char* text = nullptr;
    dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    // These two errors mean no watcher is running on the bus.
    if (name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER) {
      st = fail(format("会话总线上没有托盘宿主 (%s)", WatcherName));
    } else if (name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT) {
      st = fail("托盘宿主没有应答");
    } else {
      st = fail(format("托盘宿主拒绝注册: %s: %s", name, text != nullptr ? text : ""));
    }
  }
  // A failed registration also stops the loop, so the thread ends and create can join it.
  registered = st.has_value();
  if (!registered) running = false;
  finishStartup(std::move(st));
}

void SniTray::Impl::finishStartup(Status st) {
  {
    std::lock_guard lock(mu);
    // The wait in create checks startup itself, so a notify sent before it starts waiting is not
    // lost.
    startup = std::move(st);
  }
  cv.notify_all();
}

void SniTray::Impl::send(DBusMessage* message) { dbus_connection_send(conn, message, nullptr); }

DBusHandlerResult SniTray::Impl::handleObject(DBusMessage* message, bool isMenu) {
  // Signals and replies sent to these paths are left to other handlers.
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  sni::CallOutcome out =
      isMenu ? sni::menuCall(menu, message) : sni::itemCall(item, message, onActivate);
  if (!out.Handled) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // No reply is sent when the caller flagged that it needs none.
  if (out.Reply != nullptr && !dbus_message_get_no_reply(message)) send(out.Reply.get());
  // The callbacks are not run here, inside libdbus's dispatch.
  for (auto& cb : out.Callbacks) toPost.push_back(std::move(cb));
  return DBUS_HANDLER_RESULT_HANDLED;
}

DBusHandlerResult SniTray::Impl::filter(DBusMessage* message) {
  // The filter returns NOT_YET_HANDLED on every path, so other handlers still see the signal.
  if (!registered || !dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged"))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                            DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
      std::string_view(name) == WatcherName && *newOwner != '\0') {
    // A non-empty new owner means a watcher has appeared or come back; the item registers again
    // without waiting for a reply.
    sendRegistration(false);
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void SniTray::Impl::applyCommands() {
  std::vector<Command> batch;
  {
    std::lock_guard lock(mu);
    // Swapping takes the whole queue under one short lock.
    batch.swap(commands);
  }
  for (Command& c : batch) {
    if (std::holds_alternative<Stop>(c)) {
      running = false;
      return;
    }
    menu.Items = std::move(std::get<SetMenu>(c).Items);
    // Each menu change raises the revision and announces it in a LayoutUpdated signal.
    ++menu.Revision;
    sni::Message signal = sni::layoutUpdatedSignal(menu);
    send(signal.get());
  }
}

void SniTray::Impl::pollOnce() {
  std::vector<pollfd> fds;
  std::vector<DBusWatch*> polled;
  // Slot 0 is always the wake pipe, so polled[i] sits at fds[i + 1].
  fds.push_back({wake.read.get(), POLLIN, 0});
  for (DBusWatch* w : watches) {
    if (!dbus_watch_get_enabled(w)) continue;
    unsigned flags = dbus_watch_get_flags(w);
    short events = 0;
    if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
    if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
    fds.push_back({dbus_watch_get_unix_fd(w), events, 0});
    polled.push_back(w);
  }
  // -1 waits without limit when no timeout is enabled; otherwise it waits until the nearest
  // deadline, so deadlines 30 ms and 5 ms away give 5, and an overdue one gives 0.
  int waitMs = -1;
  auto now = Clock::now();
  for (const auto& [t, deadline] : timeouts) {
    if (!dbus_timeout_get_enabled(t)) continue;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    int ms = static_cast<int>(std::max<long long>(0, left));
    waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
  }

  int n = ::poll(fds.data(), fds.size(), waitMs);
  if (n < 0 && errno != EINTR) return;

  if (fds[0].revents & POLLIN) {
    char buf[64];
    // The read end is non-blocking, so this drains every byte and stops once the pipe is empty.
    while (::read(wake.read.get(), buf, sizeof buf) > 0) {
    }
  }
  for (size_t i = 0; i < polled.size(); ++i) {
    short re = fds[i + 1].revents;
    // A watch handled before may have removed this one.
    if (re == 0 || std::find(watches.begin(), watches.end(), polled[i]) == watches.end()) continue;
    unsigned flags = 0;
    if (re & POLLIN) flags |= DBUS_WATCH_READABLE;
    if (re & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
    if (re & POLLHUP) flags |= DBUS_WATCH_HANGUP;
    if (re & (POLLERR | POLLNVAL)) flags |= DBUS_WATCH_ERROR;
    dbus_watch_handle(polled[i], flags);
  }
  now = Clock::now();
  // The due timeouts are gathered first because dbus_timeout_handle may add or remove entries,
  // which would break iteration over the map.
  std::vector<DBusTimeout*> due;
  for (const auto& [t, deadline] : timeouts)
    if (dbus_timeout_get_enabled(t) && deadline <= now) due.push_back(t);
  for (DBusTimeout* t : due) {
    auto it = timeouts.find(t);
    if (it == timeouts.end()) continue;
    // The next deadline is set before the timeout is handled, so a toggle made inside the handler
    // keeps its own deadline.
    it->second = deadlineOf(t);
    dbus_timeout_handle(t);
  }
}

void SniTray::Impl::loop() {
  while (running) {
    // Every queued message is dispatched before the posted callbacks and the commands run.
    while (dbus_connection_dispatch(conn) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    // Handed over outside libdbus's dispatch, with nothing of ours locked.
    for (auto& cb : std::exchange(toPost, {})) post(std::move(cb));
    applyCommands();
    // After Stop the poll is skipped, so the thread ends without waiting.
    if (!running) break;
    pollOnce();
  }
}

void SniTray::Impl::tearDown() {
  // A registration still pending at the end is cancelled, so its notify cannot fire once the Impl
  // is gone.
  if (registration != nullptr) {
    dbus_pending_call_cancel(registration);
    dbus_pending_call_unref(registration);
    registration = nullptr;
  }
  if (conn == nullptr) return;
  if (dbus_connection_get_is_connected(conn)) {
    // Released by a round trip rather than by hanging up, so the name is gone
    // from the bus by the time remove() returns.
    sni::Message call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "ReleaseName"));
    sni::Writer(call.get()).str(busName);
    DBusError err;
    dbus_error_init(&err);
    // Waits at most ReleaseTimeoutMs; any error is dropped, because the connection closes next
    // either way.
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(conn, call.get(), ReleaseTimeoutMs, &err);
    if (reply != nullptr) dbus_message_unref(reply);
    dbus_error_free(&err);
  }
  // libdbus requires a private connection to be closed before its last reference is dropped.
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
  conn = nullptr;
}

SniTray::SniTray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SniTray::~SniTray() { remove(); }

quill::Result<std::unique_ptr<SniTray>> SniTray::create(TrayOptions options, SniOptions sni) {
  QUILL_TRY(validateTrayOptions(options));
  // Turns on libdbus's locking, since the connection is used from the dispatch thread.
  dbus_threads_init_default();
  QUILL_ASSIGN_OR_RETURN(std::string address, sessionBusAddress(sni.BusAddress));

  auto impl = std::make_unique<Impl>();
  impl->item = sni::makeItemModel(options);
  impl->menu.Items = sni::cleanMenu(std::move(options.Menu));
  impl->onActivate = std::move(options.OnActivate);
  impl->post = std::move(options.Post);
  impl->address = std::move(address);
  // For example, the first tray of pid 4242 is org.kde.StatusNotifierItem-4242-1, and its second
  // ends in -2.
  impl->busName = format("org.kde.StatusNotifierItem-%d-%d", static_cast<int>(::getpid()),
                         nextItemNumber.fetch_add(1));
  impl->watcherTimeout = sni.WatcherTimeout;
  // Both ends are non-blocking, so a full pipe drops the extra wake byte and the drain loop stops
  // once the pipe is empty.
  QUILL_ASSIGN_OR_RETURN(impl->wake, posix::makePipe());
  QUILL_TRY(posix::setNonBlocking(impl->wake.read.get()));
  QUILL_TRY(posix::setNonBlocking(impl->wake.write.get()));

  Impl* raw = impl.get();
  try {
    raw->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return fail(format("托盘线程无法启动: %s", e.what()));
  }
  Status st = ok();
  {
    std::unique_lock lock(raw->mu);
    // Blocks until setUp fails or the registration is answered, which can take up to the watcher
    // timeout.
    raw->cv.wait(lock, [raw] { return raw->startup.has_value(); });
    st = *raw->startup;
  }
  if (!st) {
    // The thread has already run tearDown, so joining it frees the connection before the Impl is
    // dropped.
    raw->thread.join();
    return std::unexpected(st.error());
  }
  return std::unique_ptr<SniTray>(new SniTray(std::move(impl)));
}

void SniTray::setMenu(std::vector<TrayMenuItem> items) {
  // After remove the dispatch thread is gone, and no one would read the command.
  if (impl_->removed) return;
  impl_->command(SetMenu{sni::cleanMenu(std::move(items))});
}

void SniTray::remove() {
  // The destructor also calls this, so a second call returns early.
  if (impl_ == nullptr || impl_->removed) return;
  impl_->removed = true;
  impl_->command(Stop{});
  // The join waits for tearDown, so the bus name is already released when remove returns.
  impl_->thread.join();
}

const std::string& SniTray::busName() const { return impl_->busName; }

quill::Result<std::unique_ptr<Tray>> createTray(TrayOptions options) {
  QUILL_ASSIGN_OR_RETURN(auto tray, SniTray::create(std::move(options)));
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace quill::platform
