// Loading the details of the selected distribution and running management
// operations, over the backend's optional AdvancedBackend and
// FastfetchBackend extensions. A backend without them gets the bare record
// (ID and path) and a "management unavailable" message.
#include <string>
#include <utility>

#include "app/core/app.h"
#include "app/core/async.h"

namespace quill::app {

namespace {

// What one details load brings back to the UI thread.
struct detailsLoad {
  wsl::DetailInfo info;
  wsl::Capabilities caps;
  Status err;
};

detailsLoad gatherDetails(const quill::Context& ctx, app::Backend& b, const wsl::Distro& d) {
  AdvancedBackend* advanced = extension<AdvancedBackend>(b);
  Result<wsl::Capabilities> caps = advanced->Capabilities(ctx);
  if (!caps) return {{}, {}, fail(caps.error())};
  auto [info, st] = advanced->Details(ctx, d);
  if (st && d.State == wsl::State::Running) {
    if (FastfetchBackend* fetcher = extension<FastfetchBackend>(b)) {
      // The summary is a nicety: a failure leaves the showcase to its
      // fallbacks instead of reporting anything.
      if (Result<wsl::FastfetchInfo> summary = fetcher->FetchFastfetch(ctx, d)) {
        info.Fetch = std::move(*summary);
        if (!info.Fetch.OS.empty()) info.LinuxOS = info.Fetch.OS;
      }
    }
  }
  return {std::move(info), *caps, std::move(st)};
}

}  // namespace

void App::LoadDetails() {
  std::optional<wsl::Distro> d = SelectedDistro();
  if (!d) return;
  DetailsPage.Info = wsl::DetailInfo{.ID = d->ID, .Path = d->Path};
  DetailsPage.Caps = {};
  DetailsPage.Err.clear();
  if (extension<AdvancedBackend>(Backend.get()) == nullptr) return;

  DetailsPage.Busy = true;
  async(
      *this, [b = Backend, d = *d](const quill::Context& ctx) { return gatherDetails(ctx, *b, d); },
      [this, wanted = identity(*d)](detailsLoad r) {
        // The versions are the system's: they hold whatever the selection is now.
        if (!r.info.WSLVersion.empty()) System.Versions = parseWSLVersions(r.info.WSLVersion);
        std::optional<wsl::Distro> current = SelectedDistro();
        if (!current || identity(*current) != wanted) return;
        DetailsPage.Busy = false;
        DetailsPage.Info = std::move(r.info);
        DetailsPage.Caps = r.caps;
        if (!r.err) DetailsPage.Err = r.err.error().message();
      });
}

void App::runManagement(wsl::ManageOp op, std::string_view value, const wsl::Distro& d) {
  if (extension<AdvancedBackend>(Backend.get()) == nullptr) {
    DetailsPage.Err = t("manage.unsupported");
    return;
  }
  auto work = [b = Backend, d, op, value = std::string(value)](
                  const quill::Context& ctx, const tasks::StageFunc& stage) -> Status {
    stage(toName(op));
    return extension<AdvancedBackend>(b.get())->Manage(ctx, d, op, value);
  };
  if (!Tasks) {
    // Only programs without a task manager (tests, tools) get here: the
    // operation still runs, its error shows where a refusal would.
    async(
        *this, [work](const quill::Context& ctx) { return work(ctx, [](std::string_view) {}); },
        [this](Status st) {
          if (!st) DetailsPage.Err = st.error().message();
        });
    return;
  }
  Result<std::string> submitted =
      Tasks->Submit(taskContext(), "manage:" + d.Name, "manage",
                    t("detail.management") + " " + d.Name, std::move(work));
  if (!submitted) {
    DetailsPage.Err = submitted.error().message();
  } else {
    // Its end shows on the workspace of that distribution.
    watchTask(*submitted, "distros/" + d.Name);
  }
  invalidate();
}

void App::registerDetailPages() {
  pages.LoadDetails = [](App& a) { a.LoadDetails(); };
  // The confirmation carries the operation by the name its text shows.
  pages.Confirmations[ConfirmKind::Manage] = [](App& a, const app::Confirm& c) {
    if (auto op = wsl::manageOpNamed(c.Input)) a.runManagement(*op, c.Text, c.Distro);
  };
}

}  // namespace quill::app
