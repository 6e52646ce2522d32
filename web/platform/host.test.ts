import { afterEach, describe, expect, it } from 'vitest';

import type { HostBridge, HostCallOptions } from './bridge';
import { invoke, listen, setHostBridge } from './host';

// The bridge as the page sees it: what each call handed over, exactly.
function recordingBridge(answer: () => Promise<unknown> = async () => null) {
  const received: unknown[][] = [];
  const bridge: HostBridge = {
    invoke: (...call: [string, Record<string, unknown>?, HostCallOptions?]) => {
      received.push(call);
      return answer();
    },
    listen: () => () => {},
  };
  return { bridge, received };
}

afterEach(() => {
  setHostBridge(null);
  delete (window as { __QUELLARY_IPC__?: HostBridge }).__QUELLARY_IPC__;
});

describe('invoke', () => {
  it('reaches the bridge the host put on the page', async () => {
    const { bridge, received } = recordingBridge(async () => 'answered');
    Object.defineProperty(window, '__QUELLARY_IPC__', { value: bridge, configurable: true });
    await expect(invoke('get_recordings')).resolves.toBe('answered');
    expect(received).toEqual([['get_recordings', {}]]);
  });

  it('passes raw bytes beside the arguments as the body, and only when there are some', async () => {
    const { bridge, received } = recordingBridge();
    setHostBridge(bridge);
    const body = new Uint8Array([1, 2]);
    await invoke('plugin:fs|write_file', { path: '/d/a' }, { body });
    await invoke('plugin:fs|exists', { path: '/d/a' });
    expect(received).toEqual([
      ['plugin:fs|write_file', { path: '/d/a' }, { body }],
      ['plugin:fs|exists', { path: '/d/a' }],
    ]);
    expect((received[0]?.[2] as HostCallOptions).body).toBe(body);
  });

  it('turns a bridge that throws instead of rejecting into a rejection with its text', async () => {
    setHostBridge({
      invoke: () => {
        throw new TypeError('postMessage failed');
      },
      listen: () => {
        throw 'listening is off';
      },
    });
    await expect(invoke('close_splashscreen')).rejects.toBe('postMessage failed');
    await expect(listen('x', () => {})).rejects.toBe('listening is off');
  });
});
