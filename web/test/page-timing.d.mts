declare global {
  interface Window {
    __heartbeat?: { reset(): void; longest(): number };
  }
}

export function resetHeartbeat(): void;
export function longestHold(): Promise<number>;
