/*
 * Drives Manager only through its public calls: Submit with a work function, then Task, Snapshot,
 * Busy, Cancel, SetBytes, SetLimit and ClearFinished, while watching its change and completion
 * callbacks. The fixture supplies the clock as an atomic count of seconds, so every stamp is
 * predictable, and records each completion in Completions, whose waitCount blocks until enough
 * tasks have ended. Work functions wait on shared Gate objects that the test opens, so assertions
 * can inspect a task while it is still Running. The lifetime and concurrency tests build their own
 * Manager so they can destroy it at chosen moments or share it across threads.
 */
#include "tasks/manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/format.h"
#include "support/sync.h"

namespace quill::tasks {
namespace {

using namespace std::chrono_literals;

using test::Guard;

// Shared with the work so it outlives it whatever the test does.
using GatePtr = std::shared_ptr<test::Gate>;
GatePtr newGate() { return std::make_shared<test::Gate>(); }

// Collects the records handed to the completion callback.
class Completions {
 public:
  // Notifies after the lock is released, so a woken waiter can take the mutex at once.
  void add(const Task& t) {
    {
      std::lock_guard lock(mu_);
      done_.push_back(t);
    }
    cv_.notify_all();
  }
  // Returns false if n completions have not arrived within Guard. Counts are cumulative over the
  // whole test.
  bool waitCount(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, Guard, [&] { return done_.size() >= n; });
  }
  std::vector<Task> all() {
    std::lock_guard lock(mu_);
    return done_;
  }
  // Callers use this only after waitCount has reported at least one completion, because back() on
  // an empty vector is undefined.
  Task last() {
    std::lock_guard lock(mu_);
    return done_.back();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Task> done_;
};

// A time point the given number of seconds after the clock's epoch; at(1000) is the fixture's
// starting clock.
TimePoint at(int64_t seconds) { return TimePoint(std::chrono::seconds(seconds)); }

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered in SetUp, before any test submits, so no completion is missed.
    manager_.SetOnComplete([this](const Task& t) { done_.add(t); });
  }

  // Submits a task that runs until `release` opens.
  std::string submitBlocked(const std::string& key, const GatePtr& release,
                            const GatePtr& started = nullptr) {
    // The title carries non-ASCII text. The key test expects the refusal message to quote this
    // title.
    auto id = manager_.Submit(Context::background(), key, "test", "标题 " + key,
                              [release, started](const Context&, const StageFunc&) {
                                if (started) started->open();
                                release->wait();
                                return ok();
                              });
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().message());
    return id.value_or("");
  }

  std::string submitInstant(const std::string& key) {
    auto id = manager_.Submit(Context::background(), key, "test", key,
                              [](const Context&, const StageFunc&) { return ok(); });
    EXPECT_TRUE(id.has_value());
    return id.value_or("");
  }

  // Declared before the manager, which is destroyed (and joins) first.
  std::atomic<int64_t> clock_{1000};
  Completions done_;
  // Every stamp the manager takes reads clock_, so a test moves time by assigning to it.
  Manager manager_{[this] { return at(clock_.load()); }};
};

TEST_F(ManagerTest, TaskGoesThroughItsStagesWithStamps) {
  std::vector<std::string> stagesSeen;  // written only from serialised notifications
  std::string firstState;
  TimePoint firstUpdated = at(1);
  // The first notification shows the task still pending with no Updated stamp; every notification
  // then records the current stage in order.
  manager_.SetOnChange([&] {
    // Reading the manager here also proves the callback runs without its lock.
    auto snap = manager_.Snapshot();
    if (snap.empty()) return;
    if (stagesSeen.empty()) {
      firstState = stateName(snap[0].State);
      firstUpdated = snap[0].Updated;
    }
    stagesSeen.push_back(snap[0].Stage);
  });
  auto started = newGate(), resume = newGate();
  auto id = manager_.Submit(Context::background(), "export:Ubuntu", "export", "导出 Ubuntu",
                            [started, resume](const Context&, const StageFunc& stage) {
                              started->open();
                              resume->wait();
                              stage("写入归档");
                              return ok();
                            });
  ASSERT_TRUE(id.has_value());
  // IDs are numbered from task-1 within each manager.
  EXPECT_EQ(*id, "task-1");
  ASSERT_TRUE(started->wait());

  auto running = manager_.Task(*id);
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->State, State::Running);
  EXPECT_EQ(running->Key, "export:Ubuntu");
  EXPECT_EQ(running->Kind, "export");
  EXPECT_EQ(running->Title, "导出 Ubuntu");
  // Started and Updated both take the clock value of 1000 when the work begins.
  EXPECT_EQ(running->Started, at(1000));
  EXPECT_EQ(running->Updated, at(1000));
  EXPECT_EQ(running->Finished, TimePoint{}) << "no end while it runs";
  EXPECT_TRUE(running->Cancel);
  EXPECT_TRUE(manager_.BusyAny());
  EXPECT_TRUE(manager_.Busy("export:Ubuntu"));

  // Moving the clock before the release makes the end stamps read 2000, which tells them apart
  // from the start stamps.
  clock_ = 2000;
  resume->open();
  ASSERT_TRUE(done_.waitCount(1));
  Task finished = done_.last();
  EXPECT_EQ(finished.ID, "task-1");
  EXPECT_EQ(finished.State, State::Succeeded);
  EXPECT_EQ(finished.Stage, "完成");
  EXPECT_EQ(finished.Err, "");
  EXPECT_EQ(finished.Started, at(1000));
  EXPECT_EQ(finished.Updated, at(2000));
  EXPECT_EQ(finished.Finished, at(2000));
  EXPECT_FALSE(finished.Cancel);
  EXPECT_FALSE(manager_.BusyAny());

  EXPECT_EQ(firstState, "pending");
  EXPECT_EQ(firstUpdated, TimePoint{});
  // The expected order is the pending stage, the running stage, the work's own stage and then the
  // success stage.
  EXPECT_EQ(stagesSeen, (std::vector<std::string>{"准备中", "执行中", "写入归档", "完成"}));
  EXPECT_EQ(manager_.Task(*id)->State, State::Succeeded);
}

// One row of the table: the work to run, and the state, stage and error text the finished task
// must carry.
struct Outcome {
  const char* name;
  WorkFunc work;
  State state;
  const char* stage;
  const char* err;
};

TEST_F(ManagerTest, WorkResultDecidesTheFinalState) {
  const Outcome cases[] = {
      {"success", [](const Context&, const StageFunc&) { return ok(); }, State::Succeeded, "完成",
       ""},
      {"error",
       [](const Context&, const StageFunc&) -> Status { return fail("导出失败: 磁盘已满"); },
       State::Failed, "失败", "导出失败: 磁盘已满"},
      {"wrapped cancellation",
       [](const Context&, const StageFunc&) -> Status {
         // A cancellation wrapped with %w still counts as cancellation, so the task is expected to
         // end Canceled.
         return fail(errorf("导入: %w", Error::canceled()));
       },
       State::Canceled, "已取消客户端等待", "导入: context canceled"},
      {"own expired deadline",
       [](const Context& token, const StageFunc&) -> Status {
         // A deadline from the work's own timeout is expected to end Failed, unlike the wrapped
         // cancellation above.
         Context own = token.withTimeout(0s);
         own.wait();
         return fail(errorf("下载: %w", *own.err()));
       },
       State::Failed, "失败", "下载: context deadline exceeded"},
      {"throws exception",
       [](const Context&, const StageFunc&) -> Status { throw std::runtime_error("boom"); },
       State::Failed, "失败", "任务内部错误: boom"},
      {"throws non-exception", [](const Context&, const StageFunc&) -> Status { throw 42; },
       State::Failed, "失败", "任务内部错误: unknown exception"},
      {"no work function", WorkFunc{}, State::Failed, "失败", "任务内部错误: bad_function_call"},
  };
  // n counts completions across all cases because Completions is never reset. Each case uses its
  // name as its key, so none is refused.
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = manager_.Submit(Context::background(), c.name, "test", c.name, c.work);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(done_.waitCount(++n));
    Task t = done_.last();
    EXPECT_EQ(t.ID, *id);
    EXPECT_EQ(t.State, c.state);
    EXPECT_EQ(t.Stage, c.stage);
    EXPECT_EQ(t.Err, c.err);
  }
}

TEST_F(ManagerTest, KeyIsExclusiveUntilItsTaskFinishes) {
  auto started = newGate(), release = newGate();
  submitBlocked("create:ubuntu", release, started);
  ASSERT_TRUE(started->wait());
  // Counting starts only once the first task runs, so only the refused Submit could raise it.
  int changes = 0;
  manager_.SetOnChange([&] { ++changes; });

  auto second = manager_.Submit(Context::background(), "create:ubuntu", "import", "导入 ubuntu",
                                [](const Context&, const StageFunc&) { return ok(); });
  ASSERT_FALSE(second.has_value());
  // The refusal names the holder's title, not the title of the second submission.
  EXPECT_EQ(second.error().message(), "该操作正在进行中（标题 create:ubuntu）");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(manager_.Snapshot().size(), 1u);
  manager_.SetOnChange(nullptr);

  // Another key is independent of the held one, and the refusal used no number.
  EXPECT_EQ(submitInstant("create:debian"), "task-2");
  // The one completion so far is create:debian, since create:ubuntu is still held.
  ASSERT_TRUE(done_.waitCount(1));

  release->open();
  ASSERT_TRUE(done_.waitCount(2));
  EXPECT_FALSE(manager_.Busy("create:ubuntu"));
  // Free again while the finished holder is still in the history.
  EXPECT_EQ(submitInstant("create:ubuntu"), "task-3");
  ASSERT_TRUE(done_.waitCount(3));
  // All three stay in the history because the default limit is far above three.
  EXPECT_EQ(manager_.Snapshot().size(), 3u);
}

TEST_F(ManagerTest, CancelEndsATaskThatHonoursItsToken) {
  auto started = newGate();
  auto id = manager_.Submit(Context::background(), "manage:Ubuntu", "manage", "管理 Ubuntu",
                            [started](const Context& token, const StageFunc&) -> Status {
                              started->open();
                              token.wait();
                              return fail(errorf("移动: %w", *token.err()));
                            });
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(started->wait());
  // Cancel succeeds on a running task. The later calls show a finished ID and an unknown ID each
  // return an error with a fixed message.
  ASSERT_TRUE(manager_.Cancel(*id).has_value());
  ASSERT_TRUE(done_.waitCount(1));
  Task t = done_.last();
  EXPECT_EQ(t.State, State::Canceled);
  EXPECT_EQ(t.Stage, "已取消客户端等待");
  EXPECT_EQ(t.Err, "移动: context canceled");

  auto again = manager_.Cancel(*id);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "任务已结束");
  auto unknown = manager_.Cancel("task-99");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "任务不存在");
}

TEST_F(ManagerTest, CancelDoesNotStopWorkThatIgnoresItsToken) {
  auto started = newGate(), release = newGate();
  std::string id = submitBlocked("export:Debian", release, started);
  ASSERT_TRUE(started->wait());
  // Cancel only signals the token. The state stays Running until the work returns, and the work's
  // ok() result makes it Succeeded.
  ASSERT_TRUE(manager_.Cancel(id).has_value());
  EXPECT_EQ(manager_.Task(id)->State, State::Running);
  release->open();
  ASSERT_TRUE(done_.waitCount(1));
  EXPECT_EQ(done_.last().State, State::Succeeded);
}

TEST_F(ManagerTest, TaskOfACancelledCallerStillRunsItsWork) {
  // The caller's context is already cancelled before Submit is called.
  Context caller = Context::background().withCancel();
  caller.cancel();
  std::vector<State> statesInWork;
  std::string id;
  std::mutex idMu;
  {
    // Held until the ID is known, so the work cannot look before.
    std::lock_guard lock(idMu);
    auto submitted = manager_.Submit(caller, "k", "test", "t",
                                     [&](const Context& token, const StageFunc&) -> Status {
                                       std::lock_guard workLock(idMu);
                                       // The work sees its task Running, so Submit neither refuses
                                       // nor skips the work of a cancelled caller.
                                       statesInWork.push_back(manager_.Task(id)->State);
                                       // The test relies on the work's token already carrying the
                                       // caller's cancellation, so err() is set and the task ends
                                       // Canceled.
                                       return fail(*token.err());
                                     });
    ASSERT_TRUE(submitted.has_value());
    id = *submitted;
  }
  ASSERT_TRUE(done_.waitCount(1));
  EXPECT_EQ(statesInWork, std::vector<State>{State::Running});
  EXPECT_EQ(done_.last().State, State::Canceled);
}

TEST_F(ManagerTest, PruningDropsTheOldestFinishedTaskAtTheDefaultLimit) {
  // Fills the history with exactly 100 finished tasks, the size the test expects as the default
  // limit.
  for (int i = 0; i < 100; ++i) submitInstant(format("k%d", i));
  ASSERT_TRUE(done_.waitCount(100));
  EXPECT_EQ(manager_.Snapshot().size(), 100u);

  auto release = newGate();
  // Submitting the 101st task prunes the oldest finished one, task-1, leaving task-2 to task-101.
  submitBlocked("k100", release);
  auto snap = manager_.Snapshot();
  ASSERT_EQ(snap.size(), 100u);
  EXPECT_EQ(snap.front().ID, "task-2");
  EXPECT_EQ(snap.back().ID, "task-101");
  EXPECT_FALSE(manager_.Task("task-1").has_value());
  release->open();
  ASSERT_TRUE(done_.waitCount(101));
}

TEST_F(ManagerTest, PruningNeverDropsActiveTasks) {
  auto release = newGate();
  // All 150 tasks block on one gate, so they are all active at once and the limit of 100 cannot
  // drop any of them.
  for (int i = 0; i < 150; ++i) submitBlocked(format("k%d", i), release);
  auto snap = manager_.Snapshot();
  ASSERT_EQ(snap.size(), 150u);
  for (const auto& t : snap) EXPECT_TRUE(active(t.State)) << t.ID;

  release->open();
  ASSERT_TRUE(done_.waitCount(150));
  snap = manager_.Snapshot();
  // Once they have all finished, the finished history is trimmed back to the 100 newest.
  EXPECT_EQ(snap.size(), 100u);
  for (const auto& t : snap) EXPECT_EQ(t.State, State::Succeeded) << t.ID;
}

TEST_F(ManagerTest, SmallerLimitKeepsFewerFinishedTasks) {
  manager_.SetLimit(2);
  for (int i = 0; i < 4; ++i) {
    submitInstant(format("k%d", i));
    // Waiting for each completion before the next Submit fixes the finishing order, so with limit
    // 2 only task-3 and task-4 remain.
    ASSERT_TRUE(done_.waitCount(static_cast<size_t>(i) + 1));
  }
  auto snap = manager_.Snapshot();
  ASSERT_EQ(snap.size(), 2u);
  EXPECT_EQ(snap[0].ID, "task-3");
  EXPECT_EQ(snap[1].ID, "task-4");
}

TEST_F(ManagerTest, BytesFollowTheActiveHolderOfTheKeyOnly) {
  auto release = newGate();
  std::string id = submitBlocked("mirror-install", release);
  // Negative counts are expected to be stored as 0.
  manager_.SetBytes("mirror-install", -5, -1);
  EXPECT_EQ(manager_.Task(id)->BytesDone, 0);
  EXPECT_EQ(manager_.Task(id)->BytesTotal, 0);
  manager_.SetBytes("mirror-install", 10, 100);
  // Bytes for a key that no active task holds change nothing.
  manager_.SetBytes("someone-else", 70, 80);
  EXPECT_EQ(manager_.Task(id)->BytesDone, 10);
  EXPECT_EQ(manager_.Task(id)->BytesTotal, 100);

  release->open();
  ASSERT_TRUE(done_.waitCount(1));
  int changes = 0;
  manager_.SetOnChange([&] { ++changes; });
  // Once its holder has finished, the key takes no more bytes and fires no change notification.
  manager_.SetBytes("mirror-install", 50, 100);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(manager_.Task(id)->BytesDone, 10);
}

TEST_F(ManagerTest, StageReportedAfterTheEndIsIgnored) {
  // The StageFunc is copied out through a shared_ptr, so it can be called after its task ends and
  // after its manager is destroyed.
  auto kept = std::make_shared<StageFunc>();
  {
    Completions localDone;
    Manager local;
    local.SetOnComplete([&](const Task& t) { localDone.add(t); });
    auto id = local.Submit(Context::background(), "k", "test", "t",
                           [kept](const Context&, const StageFunc& stage) {
                             *kept = stage;
                             return ok();
                           });
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(localDone.waitCount(1));
    int changes = 0;
    local.SetOnChange([&] { ++changes; });
    (*kept)("迟到的阶段");
    // The late stage leaves the final stage in place and notifies no one.
    EXPECT_EQ(local.Task(*id)->Stage, "完成");
    EXPECT_EQ(changes, 0);
  }
  // The manager is gone; a stage function kept past it must stay harmless.
  (*kept)("更晚的阶段");
}

TEST_F(ManagerTest, IdsAreNeverReused) {
  EXPECT_EQ(submitInstant("a"), "task-1");
  ASSERT_TRUE(done_.waitCount(1));

  auto started = newGate(), release = newGate();
  std::string held = submitBlocked("b", release, started);
  EXPECT_EQ(held, "task-2");
  ASSERT_TRUE(started->wait());
  int changes = 0;
  manager_.SetOnChange([&] { ++changes; });
  // Drops the finished task-1 with exactly one notification; the running task-2 stays.
  manager_.ClearFinished();
  EXPECT_EQ(changes, 1);
  auto snap = manager_.Snapshot();
  ASSERT_EQ(snap.size(), 1u);
  EXPECT_EQ(snap[0].ID, "task-2");

  // Only an active task left: nothing to clear, nobody told.
  manager_.ClearFinished();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(manager_.Snapshot().size(), 1u);

  manager_.SetOnChange(nullptr);
  release->open();
  ASSERT_TRUE(done_.waitCount(2));
  manager_.ClearFinished();
  EXPECT_TRUE(manager_.Snapshot().empty());
  // Numbering continues at task-3 even though the history was emptied.
  EXPECT_EQ(submitInstant("a"), "task-3");
  ASSERT_TRUE(done_.waitCount(3));
}

TEST(ManagerLifetime, DestructorCancelsActiveTasksAndWaitsForThem) {
  std::atomic<bool> workReturned{false};
  std::atomic<int> callbacksAfterDestruction{0};
  auto started = newGate();
  {
    // Leaving this block destroys the manager while the work waits on its token. The test expects
    // the destructor to cancel the token, wait for the work to return, and fire no completion
    // callback.
    Manager m;
    m.SetOnComplete([&](const Task&) { ++callbacksAfterDestruction; });
    auto id = m.Submit(Context::background(), "k", "test", "t",
                       [&](const Context& token, const StageFunc& stage) -> Status {
                         started->open();
                         token.wait();
                         stage("收尾");  // harmless while the manager is being destroyed
                         workReturned = true;
                         return fail(*token.err());
                       });
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(started->wait());
  }
  EXPECT_TRUE(workReturned);
  EXPECT_EQ(callbacksAfterDestruction, 0);
}

TEST(ManagerLifetime, OwnerMayDropTheManagerFromItsCompletionCallback) {
  auto m = std::make_unique<Manager>();
  auto dropped = newGate();
  m->SetOnComplete([&m, dropped](const Task&) {
    // Destroys the manager from inside its own completion callback; the test expects this to
    // return normally so the gate opens.
    m.reset();
    dropped->open();
  });
  auto go = newGate();  // Submit must have returned before the drop
  auto id =
      m->Submit(Context::background(), "k", "test", "t", [go](const Context&, const StageFunc&) {
        go->wait();
        return ok();
      });
  ASSERT_TRUE(id.has_value());
  go->open();
  ASSERT_TRUE(dropped->wait());
  EXPECT_EQ(m, nullptr);
}

// Many submitters, a canceller and readers at once: meant for the thread
// sanitizer as much as for the assertions.
TEST(ManagerConcurrency, ManySubmittersGetDistinctIdsAndEveryTaskEnds) {
  // 8 threads times 40 gives 320 submissions. Indexes 0, 5 and so on up to 35 in each thread go to
  // the shared key.
  constexpr int kThreads = 8;
  constexpr int kPerThread = 40;
  Completions done;
  std::atomic<int> accepted{0};
  Manager m;
  m.SetOnComplete([&](const Task& t) { done.add(t); });
  // Reads the manager from inside the change callback, which works only because the callback runs
  // without the manager's lock.
  m.SetOnChange([&] { (void)m.BusyAny(); });

  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    int n = 1;
    while (!stop) {
      (void)m.Cancel(format("task-%d", n));
      // n cycles from 1 to 320: n % 320 + 1 turns 320 back into 1 and 5 into 6. ClearFinished runs
      // whenever n lands on a multiple of 16, while submissions are still going on.
      n = n % (kThreads * kPerThread) + 1;
      if (n % 16 == 0) m.ClearFinished();
      (void)m.Snapshot();
      std::this_thread::yield();
    }
  });

  std::vector<std::thread> submitters;
  for (int w = 0; w < kThreads; ++w) {
    submitters.emplace_back([&, w] {
      for (int i = 0; i < kPerThread; ++i) {
        // Every fifth submission competes for one shared key.
        std::string key = i % 5 == 0 ? "shared" : format("k-%d-%d", w, i);
        auto id = m.Submit(Context::background(), key, "test", key,
                           [key, &m, i](const Context& token, const StageFunc& stage) -> Status {
                             stage("工作中");
                             m.SetBytes(key, i, 100);
                             // Tasks the canceller reaches end through their token. Of the rest,
                             // every third index fails and the others succeed.
                             if (token.done()) return fail(*token.err());
                             if (i % 3 == 0) return fail("失败了");
                             return ok();
                           });
        if (id) {
          ++accepted;
        } else {
          // Only the shared key can collide, so every other submission must be accepted.
          EXPECT_EQ(id.error().message(), "该操作正在进行中（shared）");
        }
      }
    });
  }
  for (auto& t : submitters) t.join();
  // accepted is final after the joins, so waiting for that many completions means every accepted
  // task has ended.
  ASSERT_TRUE(done.waitCount(static_cast<size_t>(accepted.load())));
  stop = true;
  canceller.join();

  auto finished = done.all();
  EXPECT_EQ(finished.size(), static_cast<size_t>(accepted.load()));
  std::set<std::string> ids;
  for (const auto& t : finished) {
    EXPECT_FALSE(active(t.State)) << t.ID;
    ids.insert(t.ID);
  }
  std::set<std::string> expected;
  // Refused submissions take no number, so the accepted tasks hold exactly task-1 up to
  // task-accepted.
  for (int n = 1; n <= accepted.load(); ++n) expected.insert(format("task-%d", n));
  EXPECT_EQ(ids, expected);
  EXPECT_FALSE(m.BusyAny());
  // After everything has ended, the finished history must fit within DefaultLimit.
  EXPECT_LE(m.Snapshot().size(), static_cast<size_t>(DefaultLimit));
}

}  // namespace
}  // namespace quill::tasks
