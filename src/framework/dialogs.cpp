/*
 * Brings a dialog's outcome back to its caller. Copies of a reply share a state whose atomic flag
 * lets just the first answer or fail reach the sink, and whose destructor sends an error if
 * neither came.
 */
#include "framework/dialogs.h"

#include <atomic>

namespace fw {

struct DialogReply::Shared {
  Sink sink;
  ShownObserver on_shown;
  std::atomic<bool> answered{false};

  bool claim() { return !answered.exchange(true); }

  ~Shared() {
    if (!answered.load() && sink) sink(make_error("The dialog was closed before it was answered"));
  }
};

DialogReply::DialogReply(Sink sink, ShownObserver on_shown) : shared_(std::make_shared<Shared>()) {
  shared_->sink = std::move(sink);
  shared_->on_shown = std::move(on_shown);
}

void DialogReply::answer(DialogAnswer answer) const {
  if (shared_->claim()) shared_->sink(std::move(answer));
}

void DialogReply::fail(std::string message) const {
  if (shared_->claim()) shared_->sink(make_error(std::move(message)));
}

bool DialogReply::answered() const { return shared_->answered.load(); }

void DialogReply::shown(std::function<void(bool accept)> press) const {
  // An answered dialog is not reported. The test does not claim the answer, so one can still
  // arrive while the observer runs.
  if (shared_->on_shown && !answered()) shared_->on_shown(std::move(press));
}

}  // namespace fw
