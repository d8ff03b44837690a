// Test fixtures for the D-Bus tray: a private session bus (a dbus-daemon of
// our own, with its own configuration in a temporary folder), a client
// connection for the test thread, a StatusNotifierWatcher stand-in served on
// its own thread, and the queue the tray posts its callbacks into.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"
#include "platform/posix/tray_sni_wire.h"
#include "support/temp_dir.h"

namespace quill::platform::testbus {

// Every wait below is a failure guard, never a pacing delay.
inline constexpr std::chrono::seconds Guard{20};

class PrivateBus {
 public:
  // Fails when dbus-daemon is missing (Debian package dbus-daemon).
  [[nodiscard]] static quill::Result<std::unique_ptr<PrivateBus>> start();
  ~PrivateBus();
  const std::string& address() const { return address_; }
  // An address on which nothing listens.
  std::string deadAddress() const;

 private:
  PrivateBus() = default;
  test::TempDir dir_;  // removed after the daemon was told to quit
  std::string address_;
  int pid_ = 0;
};

struct LayoutNode {
  int Id = 0;
  std::map<std::string, std::string> Props;  // booleans as "true"/"false"
  std::vector<LayoutNode> Children;
};

// A connection driven by the calling thread alone.
class BusClient {
 public:
  [[nodiscard]] static quill::Result<std::unique_ptr<BusClient>> connect(
      const std::string& address);
  ~BusClient();

  // A blocking method call; the reply may be an error message.
  sni::Message call(const std::string& dest, const char* path, const char* iface,
                    const char* member, const std::function<void(sni::Writer&)>& args = {});
  sni::Message getProperty(const std::string& dest, const char* path, const char* iface,
                           const char* name);
  std::optional<std::string> getString(const std::string& dest, const char* name);
  std::optional<bool> getBool(const std::string& dest, const char* name);
  bool nameHasOwner(const std::string& name);
  // Takes a well-known name; calls to it then wait for this thread, which
  // answers none of them.
  bool requestName(const std::string& name);
  // GetLayout(0, -1, []) of the menu at `dest`: the revision and the root.
  std::pair<std::uint32_t, LayoutNode> layout(const std::string& dest);
  void addMatch(const std::string& rule);
  // The next signal `iface`.`member`, or null when the guard runs out.
  sni::Message waitSignal(const char* iface, const char* member);

 private:
  explicit BusClient(DBusConnection* conn) : conn_(conn) {}
  DBusConnection* conn_;
};

// Owns org.kde.StatusNotifierWatcher and records each
// RegisterStatusNotifierItem argument.
class FakeWatcher {
 public:
  [[nodiscard]] static quill::Result<std::unique_ptr<FakeWatcher>> start(
      const std::string& address);
  ~FakeWatcher();
  // Gives the name up and ends the serving thread; idempotent.
  void stop();
  std::vector<std::string> registrations();
  // True once at least `n` registrations arrived (false when the guard ran out).
  bool waitForRegistrations(size_t n);

 private:
  FakeWatcher() = default;
  void serve();
  DBusHandlerResult handle(DBusMessage* m);

  DBusConnection* serve_ = nullptr;    // its thread only
  DBusConnection* control_ = nullptr;  // stop() only
  std::string serveName_;
  std::thread thread_;
  bool quit_ = false;  // serving thread only
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> items_;
  bool stopped_ = false;
};

// Stands in for the UI thread's queue.
class PostedQueue {
 public:
  void post(std::function<void()> fn);
  // The next posted function, or an empty one when the guard runs out.
  std::function<void()> next();
  bool empty();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace quill::platform::testbus
