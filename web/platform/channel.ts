// A page channel: a one-off event name that a command sends its progress messages on while it runs.
import { listen } from './host';

const PREFIX = '__channel__:';
let issued = 0;

// Letters, digits and dashes only. The counter keeps ids unique within the page; the random part keeps a
// reloaded page from hearing what a channel of its predecessor still sends.
function channelId(): string {
  issued += 1;
  return `${issued}-${Math.random().toString(36).slice(2, 10) || '0'}`;
}

/**
 * Runs `call` with a fresh channel name, handing every message on it to `onMessage` until the call settles,
 * in success or failure.
 */
export async function withChannel<T, M>(
  onMessage: (message: M) => void,
  call: (channel: string) => Promise<T>,
): Promise<T> {
  const channel = PREFIX + channelId();
  const unlisten = await listen<M>(channel, (event) => onMessage(event.payload));
  try {
    return await call(channel);
  } finally {
    unlisten();
  }
}
