/*
 * Holds the script that replaces the page's window.alert and window.confirm with calls to the
 * dialog plugin, and hands it out as a view of a constant.
 */
#include "framework/plugins/dialog/dialog_page_script.h"

namespace fw::plugins::dialogs {
namespace {

// Without a working ipc.invoke the script leaves early and both functions stay as they were. A
// call without a message sends an empty text, while null is sent as "null".
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const ipc = window.__QUELLARY_IPC__;
  if (!ipc || typeof ipc.invoke !== 'function') return;
  const invoke = ipc.invoke;
  const textOf = (message) => (message === undefined ? '' : String(message));

  window.alert = function alert(message) {
    invoke('plugin:dialog|message', { message: textOf(message) }).catch((reason) => {
      console.error('[dialog] alert could not be shown: ' + String(reason));
    });
  };

  window.confirm = function confirm(message) {
    return invoke('plugin:dialog|confirm', { message: textOf(message) }).then(
      (answer) => answer === true,
      (reason) => {
        console.error('[dialog] confirm could not be shown: ' + String(reason));
        return false;
      });
  };
})();
)JS";

}  // namespace

std::string_view dialog_page_script() { return kScript; }

}  // namespace fw::plugins::dialogs
