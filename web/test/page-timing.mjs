// What the browser and full-stack tests of the AI tab measure inside the page, the same way in Chromium and in
// the program's web view. Each function runs in the page on its own (the tests hand over its source), so it
// uses nothing from outside itself.

/**
 * A heartbeat: a timer that runs again as soon as it may, noting the longest the page's main thread kept it
 * waiting since the last `reset`. Installed once; later calls only reset it.
 */
export function resetHeartbeat() {
  if (!window.__heartbeat) {
    const beat = { longest: 0, last: performance.now() };
    const tick = () => {
      const now = performance.now();
      beat.longest = Math.max(beat.longest, now - beat.last);
      beat.last = now;
      setTimeout(tick, 1);
    };
    window.__heartbeat = {
      reset() {
        beat.longest = 0;
        beat.last = performance.now();
      },
      longest: () => beat.longest,
    };
    tick();
  }
  window.__heartbeat.reset();
}

/** The longest hold since the reset, once what was last changed has been painted and the heartbeat has run. */
export function longestHold() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(() => setTimeout(() => resolve(window.__heartbeat.longest()), 1), 0));
  });
}

/** Arms a measure of typing into the field at `selector`: from now until `count` characters are in it and shown. */
export function armTyping({ selector, count }) {
  const field = document.querySelector(selector);
  const typed = { from: performance.now(), shown: 0 };
  window.__typed = typed;
  const onInput = () => {
    if (field.value.length < count) return;
    field.removeEventListener('input', onInput);
    requestAnimationFrame(() => setTimeout(() => (typed.shown = performance.now()), 0));
  };
  field.addEventListener('input', onInput);
}

/** Milliseconds from arming to the typed characters shown, or null while they are not. */
export function typingTime() {
  const typed = window.__typed;
  return typed.shown ? typed.shown - typed.from : null;
}
