#include "framework/plugins/opener/link_click_script.h"

namespace fw::plugins::links {
namespace {

// Listens on the window in the bubbling phase, the last place a click reaches, so that whatever the page
// does with the click itself has happened by then. What it needs is taken at document start: later page
// code cannot redirect the call.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const ipc = window.__QUELLARY_IPC__;
  if (!ipc || typeof ipc.invoke !== 'function') return;
  const invoke = ipc.invoke;
  const ELEMENT_NODE = Node.ELEMENT_NODE;
  const hasAttribute = Element.prototype.hasAttribute;
  const getAttribute = Element.prototype.getAttribute;
  const URLClass = URL;
  const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  const anchorOf = (start) => {
    for (let node = start; node; node = node.parentNode) {
      if (node.nodeType === ELEMENT_NODE && node.tagName === 'A') return node;
    }
    return null;
  };

  window.addEventListener('click', (event) => {
    if (event.button !== 0 || event.defaultPrevented || event.metaKey || event.altKey) return;
    const anchor = anchorOf(event.target);
    if (!anchor || !hasAttribute.call(anchor, 'href')) return;
    if (getAttribute.call(anchor, 'target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URLClass(anchor.href);
    } catch (reason) {
      return;
    }
    // An opaque origin ("null": mailto:, tel:) is the same as no other.
    const sameOrigin = url.origin !== 'null' && url.origin === window.location.origin;
    if (sameOrigin || !external.has(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch((reason) => {
      console.error('[opener] the link could not be opened: ' + String(reason));
    });
  });
})();
)JS";

}  // namespace

std::string_view link_click_script() { return kScript; }

}  // namespace fw::plugins::links
