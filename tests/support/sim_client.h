// Helpers for tests that drive the real WSL client over the real process
// runner against the simulated wsl.exe (see wslsim_fixture.h): finding a
// distribution as the client lists it, and a runner that records every
// argument list it runs and may act after each run (to change the simulator
// at an exact point between two calls). Header-only; the test links
// quill_wsl itself.
//
// THREAD-SAFETY: RecordingRunner may run from any thread; set AfterRun before
// the first run. listedDistro on the test's thread (it reports failures to
// GoogleTest).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exec_runner.h"
#include "wsl/client.h"

namespace quill::test {

// A client over `runner` whose wsl.exe calls are not cut off by the
// program's limits (20 s a call): under wine on a loaded machine a single
// call to the stand-in has been seen to take longer. For tests that are not
// about those limits.
inline std::shared_ptr<wsl::Client> unhurriedClient(std::shared_ptr<platform::Runner> runner) {
  auto client = wsl::New(std::move(runner));
  client->Timeout = std::chrono::hours(1);
  client->BootTimeout = std::chrono::hours(1);
  return client;
}

// The distribution named `name` as the client lists it now. A failed listing
// or a missing name fails the test and gives an empty Distro.
inline wsl::Distro listedDistro(wsl::Client& client, const Context& ctx, std::string_view name) {
  auto all = client.List(ctx);
  EXPECT_TRUE(all) << all.error().message();
  if (all) {
    for (const auto& d : *all) {
      if (d.Name == name) return d;
    }
  }
  ADD_FAILURE() << name << " is not listed";
  return {};
}

// Passes every run to ExecRunner and keeps the argument lists.
class RecordingRunner final : public platform::Runner {
 public:
  using Args = std::vector<std::string>;

  // Called with each request once its run has ended, before Run returns.
  std::function<void(const platform::Request&)> AfterRun;

  std::pair<platform::Result, Status> Run(const Context& ctx,
                                          const platform::Request& req) override {
    {
      std::lock_guard lock(mu_);
      args_.push_back(req.Args);
    }
    auto ran = exec_.Run(ctx, req);
    if (AfterRun) AfterRun(req);
    return ran;
  }

  // The argument lists holding `arg`, oldest first.
  std::vector<Args> allWith(std::string_view arg) const {
    std::lock_guard lock(mu_);
    std::vector<Args> out;
    for (const Args& a : args_) {
      if (std::find(a.begin(), a.end(), arg) != a.end()) out.push_back(a);
    }
    return out;
  }

  // The latest argument list holding `arg`; empty when none does.
  Args lastWith(std::string_view arg) const {
    std::vector<Args> all = allWith(arg);
    return all.empty() ? Args{} : all.back();
  }

 private:
  platform::ExecRunner exec_;
  mutable std::mutex mu_;
  std::vector<Args> args_;
};

}  // namespace quill::test
