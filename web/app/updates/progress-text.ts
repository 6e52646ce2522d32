const MIB = 1_048_576;

// Integer arithmetic, so that a true half (say 50.5 %) rounds up and nothing that is not one does: a
// quotient worked out in binary fractions first would carry noise across the tie.
function roundHalfUp(numerator: number, denominator: number): number {
  return Math.floor((2 * numerator + denominator) / (2 * denominator));
}

/** Bytes as megabytes (of 1,048,576 bytes) with exactly one decimal, halves up: 12.3. */
export function megabytes(bytes: number): string {
  const tenths = roundHalfUp(bytes * 10, MIB);
  return `${Math.floor(tenths / 10)}.${tenths % 10}`;
}

/** "Downloading: 42% (12.3 / 29.0 MB)", or without a known total "Downloading: 12.3 MB". */
export function downloadProgressText(received: number, total: number): string {
  if (total > 0) return `Downloading: ${roundHalfUp(received * 100, total)}% (${megabytes(received)} / ${megabytes(total)} MB)`;
  return `Downloading: ${megabytes(received)} MB`;
}
