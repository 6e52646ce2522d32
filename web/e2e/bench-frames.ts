// What the benchmark pages wait on: a painted frame, and a state of the page.

/** After the next frame has been painted. */
export const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/**
 * Once `done` holds. Bounded, so that a page that never gets there fails the benchmark instead of holding it
 * until the runner's own timeout.
 */
export async function until(page: string, done: () => boolean, seconds = 60): Promise<void> {
  const deadline = performance.now() + seconds * 1000;
  while (!done()) {
    if (performance.now() > deadline) throw new Error(`The ${page} bench page did not reach the awaited state`);
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}
