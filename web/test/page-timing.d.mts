declare global {
  interface Window {
    __heartbeat?: { reset(): void; longest(): number };
    __typed?: { from: number; shown: number };
  }
}

export function resetHeartbeat(): void;
export function longestHold(): Promise<number>;
export function armTyping(field: { selector: string; count: number }): void;
export function typingTime(): number | null;
