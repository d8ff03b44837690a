// The StatusNotifierItem tray against a real, private session bus, looked at
// the way a tray host does: through the watcher, the item's properties and
// the dbusmenu calls.
#include "platform/posix/tray_sni.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/format.h"
#include "tray_test_bus.h"

namespace quill::platform {
namespace {

using testbus::BusClient;
using testbus::FakeWatcher;
using testbus::LayoutNode;
using testbus::PostedQueue;
using testbus::PrivateBus;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Interfaces the host calls on: the item at /StatusNotifierItem and its menu at /MenuBar.
constexpr const char* ItemIface = "org.kde.StatusNotifierItem";
constexpr const char* MenuIface = "com.canonical.dbusmenu";

// An all-0xFF 64 x 64 RGBA image whose first pixel has four distinct bytes, so the order of
// channels after export can be seen.
TrayImage testIcon() {
  TrayImage icon{std::vector<std::uint8_t>(64 * 64 * 4, 0xFF), 64, 64};
  icon.Rgba[0] = 10;  // R
  icon.Rgba[1] = 20;  // G
  icon.Rgba[2] = 30;  // B
  icon.Rgba[3] = 40;  // A
  return icon;
}

// What the running program hands over: labels, one item disabled, and a
// record of which callbacks ran.
struct Recorder {
  // Names of the callbacks that ran, in the order they ran.
  std::vector<std::string> ran;
  // Post captures the queue by reference, so the queue must outlive every tray built from these
  // options.
  TrayOptions options(PostedQueue& queue) {
    TrayOptions o;
    o.Id = "quill-wsl";
    o.Tooltip = "Quill WSL";
    o.Icon = testIcon();
    // The order fixes the layout checked later: the second item is disabled and the fourth is a
    // separator.
    o.Menu = {
        {"Show window", true, false, [this] { ran.push_back("show"); }},
        {"Open terminal", false, false, [this] { ran.push_back("terminal"); }},
        {"Refresh", true, false, [this] { ran.push_back("refresh"); }},
        TrayMenuItem::separator(),
        {"Quit", true, false, [this] { ran.push_back("quit"); }},
    };
    o.OnActivate = [this] { ran.push_back("activate"); };
    // Post only queues the callback; nothing runs until the test takes it from the queue.
    o.Post = [&queue](std::function<void()> fn) { queue.post(std::move(fn)); };
    return o;
  }
};

// Each test gets its own dbus-daemon, a watcher that records registrations and a client acting as
// the tray host, all on that private bus, and each tray is given that bus's address.
class TraySniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = PrivateBus::start();
    ASSERT_TRUE(started) << "a private bus needs dbus-daemon: " << started.error().message();
    bus_ = std::move(*started);
    auto watcher = FakeWatcher::start(bus_->address());
    ASSERT_TRUE(watcher) << watcher.error().message();
    watcher_ = std::move(*watcher);
    auto client = BusClient::connect(bus_->address());
    ASSERT_TRUE(client) << client.error().message();
    client_ = std::move(*client);
  }

  // A failed create fails the test and gives nullptr, so callers assert on the result before using
  // it.
  std::unique_ptr<SniTray> createTray() {
    auto tray = SniTray::create(recorder_.options(queue_), {.BusAddress = bus_->address()});
    EXPECT_TRUE(tray) << tray.error().message();
    return tray ? std::move(*tray) : nullptr;
  }

  // Runs the next posted callback as the UI thread would.
  void runNextPosted() {
    auto fn = queue_.next();
    ASSERT_TRUE(fn) << "nothing was posted";
    fn();
  }

  // Sends dbusmenu Event(id, event name, variant data, timestamp) to /MenuBar and returns the
  // reply, which may be an error message.
  sni::Message menuEvent(const std::string& dest, int id, const char* event) {
    return client_->call(dest, "/MenuBar", MenuIface, "Event", [&](sni::Writer& w) {
      w.i32(id).str(event).variant("i", [](sni::Writer& v) { v.i32(0); }).u32(0);
    });
  }

  // Declared first so it outlives every tray that posts into it.
  PostedQueue queue_;
  Recorder recorder_;
  // Destroyed in reverse order: client, watcher, bus, recorder, and the queue last.
  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<FakeWatcher> watcher_;
  std::unique_ptr<BusClient> client_;
};

TEST_F(TraySniTest, RegistersWithTheWatcherAndExportsItsProperties) {
  auto tray = createTray();
  ASSERT_TRUE(tray);
  const std::string& name = tray->busName();
  // The bus name carries this process id, so items of two processes never share a name.
  EXPECT_THAT(name,
              StartsWith(format("org.kde.StatusNotifierItem-%d-", static_cast<int>(::getpid()))));
  // The watcher saw exactly one registration, under the item's bus name.
  EXPECT_THAT(watcher_->registrations(), ElementsAre(name));

  EXPECT_EQ(client_->getString(name, "Id"), "quill-wsl");
  EXPECT_EQ(client_->getString(name, "Title"), "Quill WSL");  // no title given: the tooltip
  EXPECT_EQ(client_->getString(name, "Category"), "ApplicationStatus");
  EXPECT_EQ(client_->getString(name, "Status"), "Active");
  EXPECT_EQ(client_->getString(name, "Menu"), "/MenuBar");
  EXPECT_EQ(client_->getBool(name, "ItemIsMenu"), false);

  // ToolTip is (icon name, pixmaps, title, description).
  sni::Message tip = client_->getProperty(name, "/StatusNotifierItem", ItemIface, "ToolTip");
  ASSERT_EQ(dbus_message_get_type(tip.get()), DBUS_MESSAGE_TYPE_METHOD_RETURN);
  DBusMessageIter it, v, s;
  dbus_message_iter_init(tip.get(), &it);
  dbus_message_iter_recurse(&it, &v);
  ASSERT_EQ(dbus_message_iter_get_arg_type(&v), DBUS_TYPE_STRUCT);
  dbus_message_iter_recurse(&v, &s);
  // Skips the icon name and the pixmaps to reach the title, the third field.
  dbus_message_iter_next(&s);
  dbus_message_iter_next(&s);
  const char* tipTitle = nullptr;
  dbus_message_iter_get_basic(&s, &tipTitle);
  EXPECT_STREQ(tipTitle, "Quill WSL");

  // IconPixmap: one 64 x 64 image, ARGB32 in network byte order.
  sni::Message pix = client_->getProperty(name, "/StatusNotifierItem", ItemIface, "IconPixmap");
  ASSERT_EQ(dbus_message_get_type(pix.get()), DBUS_MESSAGE_TYPE_METHOD_RETURN);
  DBusMessageIter array, image, bytes;
  dbus_message_iter_init(pix.get(), &it);
  dbus_message_iter_recurse(&it, &v);
  dbus_message_iter_recurse(&v, &array);
  ASSERT_EQ(dbus_message_iter_get_arg_type(&array), DBUS_TYPE_STRUCT);
  dbus_message_iter_recurse(&array, &image);
  // Each image is a struct of width, height and a byte array.
  dbus_int32_t width = 0, height = 0;
  dbus_message_iter_get_basic(&image, &width);
  dbus_message_iter_next(&image);
  dbus_message_iter_get_basic(&image, &height);
  dbus_message_iter_next(&image);
  dbus_message_iter_recurse(&image, &bytes);
  const std::uint8_t* data = nullptr;
  int count = 0;
  dbus_message_iter_get_fixed_array(&bytes, &data, &count);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 64);
  ASSERT_EQ(count, 64 * 64 * 4);
  // The first pixel 10,20,30,40 in RGBA arrives as 40,10,20,30: alpha moved to the front, as
  // ARGB32 in network byte order puts it.
  EXPECT_THAT(std::vector<std::uint8_t>(data, data + 4), ElementsAre(40, 10, 20, 30));
  dbus_message_iter_next(&array);
  EXPECT_EQ(dbus_message_iter_get_arg_type(&array), DBUS_TYPE_INVALID) << "one image only";
}

TEST_F(TraySniTest, MenuLayoutAndClicksReachTheCallbacksThroughPost) {
  auto tray = createTray();
  ASSERT_TRUE(tray);
  const std::string& name = tray->busName();

  // layout gives the revision and the root node; the root has id 0 and shows its items as a
  // submenu.
  auto [revision, root] = client_->layout(name);
  EXPECT_GT(revision, 0u);
  EXPECT_EQ(root.Id, 0);
  EXPECT_EQ(root.Props["children-display"], "submenu");
  ASSERT_EQ(root.Children.size(), 5u);
  std::vector<std::string> shown;
  // A separator shows as its type, any other item as its label, with " (off)" when disabled.
  for (LayoutNode& n : root.Children) {
    shown.push_back(n.Props.contains("type")
                        ? n.Props["type"]
                        : n.Props["label"] + (n.Props["enabled"] == "false" ? " (off)" : ""));
  }
  EXPECT_THAT(shown,
              ElementsAre("Show window", "Open terminal (off)", "Refresh", "separator", "Quit"));

  // Calls are handled in order, so what reaches the queue first tells which
  // events ran a callback: not the disabled item, not a hover, not a separator.
  int terminalId = root.Children[1].Id;
  int refreshId = root.Children[2].Id;
  int separatorId = root.Children[3].Id;
  // All four events get a normal reply, so the reply alone does not tell whether a callback was
  // posted.
  for (auto [id, event] : {std::pair{terminalId, "clicked"}, std::pair{refreshId, "hovered"},
                           std::pair{separatorId, "clicked"}, std::pair{refreshId, "clicked"}}) {
    sni::Message reply = menuEvent(name, id, event);
    ASSERT_TRUE(reply);
    EXPECT_EQ(dbus_message_get_type(reply.get()), DBUS_MESSAGE_TYPE_METHOD_RETURN)
        << id << " " << event;
  }
  // An id that is not in the layout gets an error reply.
  sni::Message bad = menuEvent(name, 99, "clicked");
  ASSERT_TRUE(bad);
  EXPECT_EQ(dbus_message_get_type(bad.get()), DBUS_MESSAGE_TYPE_ERROR);
  // Activate takes two int32 values, the x and y of the click.
  sni::Message activate = client_->call(name, "/StatusNotifierItem", ItemIface, "Activate",
                                        [](sni::Writer& w) { w.i32(5).i32(7); });
  ASSERT_TRUE(activate);
  EXPECT_EQ(dbus_message_get_type(activate.get()), DBUS_MESSAGE_TYPE_METHOD_RETURN);

  EXPECT_TRUE(recorder_.ran.empty()) << "callbacks run only where Post puts them";
  // Exactly two callbacks were posted, in call order: the refresh click and then Activate; the
  // disabled item, the hover and the separator posted nothing.
  runNextPosted();
  runNextPosted();
  EXPECT_THAT(recorder_.ran, ElementsAre("refresh", "activate"));
  EXPECT_TRUE(queue_.empty());
}

TEST_F(TraySniTest, SetMenuPublishesANewLayout) {
  auto tray = createTray();
  ASSERT_TRUE(tray);
  const std::string& name = tray->busName();
  // The revision before setMenu, so the announced one can be shown to be newer.
  auto [before, unused] = client_->layout(name);
  // The match rule lets the client receive LayoutUpdated from this item only.
  client_->addMatch(
      "type='signal',interface='com.canonical.dbusmenu',member='LayoutUpdated',sender='" + name +
      "'");

  // A literal underscore is doubled (dbusmenu reads "_" as a mnemonic) and
  // bytes that are not UTF-8 are replaced rather than handed to libdbus,
  // which would abort the process.
  tray->setMenu({{"Zeigen_\xff", true, false, [this] { recorder_.ran.push_back("zeigen"); }}});
  sni::Message signal = client_->waitSignal(MenuIface, "LayoutUpdated");
  ASSERT_TRUE(signal) << "no LayoutUpdated signal";
  dbus_uint32_t announced = 0;
  // LayoutUpdated carries the new revision and the parent whose subtree changed, 0 being the whole
  // menu.
  dbus_int32_t parent = -1;
  ASSERT_TRUE(dbus_message_get_args(signal.get(), nullptr, DBUS_TYPE_UINT32, &announced,
                                    DBUS_TYPE_INT32, &parent, DBUS_TYPE_INVALID));
  EXPECT_GT(announced, before);
  EXPECT_EQ(parent, 0);

  auto [after, root] = client_->layout(name);
  // The layout the host reads after the signal has the revision the signal announced.
  EXPECT_EQ(after, announced);
  ASSERT_EQ(root.Children.size(), 1u);
  // The underscore is doubled and the 0xFF byte has become EF BF BD, the UTF-8 encoding of U+FFFD.
  EXPECT_EQ(root.Children[0].Props["label"], "Zeigen__\xEF\xBF\xBD");
  // The new item's callback is wired up: one click posts "zeigen" and nothing else.
  ASSERT_TRUE(menuEvent(name, root.Children[0].Id, "clicked"));
  runNextPosted();
  EXPECT_THAT(recorder_.ran, ElementsAre("zeigen"));
}

TEST_F(TraySniTest, RemoveTakesTheItemOffTheBus) {
  auto tray = createTray();
  ASSERT_TRUE(tray);
  std::string name = tray->busName();
  ASSERT_TRUE(client_->nameHasOwner(name));
  // The bus name is given up at once, before the tray object is destroyed.
  tray->remove();
  EXPECT_FALSE(client_->nameHasOwner(name));
  tray->remove();     // idempotent
  tray->setMenu({});  // ignored once removed
  // Destroying a tray that was already removed is part of the test too.
  tray.reset();
}

TEST_F(TraySniTest, RegistersAgainWithAWatcherThatComesBack) {
  auto tray = createTray();
  ASSERT_TRUE(tray);
  // stop() ends the watcher; a new one on the same bus must get a fresh registration from the tray
  // with no call from the test.
  watcher_->stop();
  auto again = FakeWatcher::start(bus_->address());
  ASSERT_TRUE(again) << again.error().message();
  // The tray registers on its own time, so the test waits for one registration instead of reading
  // at once.
  ASSERT_TRUE((*again)->waitForRegistrations(1));
  EXPECT_THAT((*again)->registrations(), ElementsAre(tray->busName()));
}

TEST_F(TraySniTest, NoTrayWithoutAWatcherOrABus) {
  watcher_->stop();
  // Without a watcher create fails, and the message names the watcher's bus name.
  auto noWatcher = SniTray::create(recorder_.options(queue_), {.BusAddress = bus_->address()});
  ASSERT_FALSE(noWatcher);
  EXPECT_THAT(noWatcher.error().message(), HasSubstr("org.kde.StatusNotifierWatcher"));

  // No bus answers at deadAddress; the message begins with the fixed prefix, followed by the
  // library's reason.
  auto noBus = SniTray::create(recorder_.options(queue_), {.BusAddress = bus_->deadAddress()});
  ASSERT_FALSE(noBus);
  EXPECT_THAT(noBus.error().message(), StartsWith("连接 D-Bus 会话总线: "));

  // A watcher that never answers must not hold start-up forever.
  ASSERT_TRUE(client_->requestName("org.kde.StatusNotifierWatcher"));
  auto silent = SniTray::create(
      recorder_.options(queue_),
      {.BusAddress = bus_->address(), .WatcherTimeout = std::chrono::milliseconds(200)});
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message(), "托盘宿主没有应答");
  // A failed create leaves nothing in the queue.
  EXPECT_TRUE(queue_.empty());
}

TEST(TrayOptionsTest, RefusesOptionsItCannotShow) {
  PostedQueue queue;
  Recorder recorder;
  struct Case {
    const char* what;
    std::function<void(TrayOptions&)> spoil;
  };
  // Each case spoils one field; "short pixels" leaves the buffer one byte short of Width * Height
  // * 4.
  for (const Case& c : std::vector<Case>{
           {"no Post", [](TrayOptions& o) { o.Post = nullptr; }},
           {"short pixels", [](TrayOptions& o) { o.Icon.Rgba.pop_back(); }},
           {"negative size", [](TrayOptions& o) { o.Icon.Width = -64; }},
       }) {
    TrayOptions o = recorder.options(queue);
    c.spoil(o);
    // The bus is never reached: the address would fail differently.
    auto tray = SniTray::create(std::move(o), {.BusAddress = "unix:path=/nonexistent/quill"});
    ASSERT_FALSE(tray) << c.what;
    EXPECT_TRUE(tray.error().is(ErrorKind::InvalidArgument))
        << c.what << ": " << tray.error().message();
  }
}

}  // namespace
}  // namespace quill::platform
