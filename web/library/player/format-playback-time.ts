/** Minutes (not wrapped into hours) and seconds: 5.9 s is 0:05, 3,725.4 s is 62:05. */
export function formatPlaybackTime(seconds: number): string {
  if (!Number.isFinite(seconds)) return '0:00';
  const whole = Math.max(0, seconds);
  return `${Math.floor(whole / 60)}:${String(Math.floor(whole % 60)).padStart(2, '0')}`;
}
