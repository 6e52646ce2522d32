// The eight speaker colours and the rules by which a speaker gets one.

/** Background, text and dark-theme text of each colour, in palette order. */
export const SPEAKER_COLOR_CLASSES = [
  'bg-blue-500/15 text-blue-700 dark:text-blue-300',
  'bg-amber-500/15 text-amber-700 dark:text-amber-300',
  'bg-purple-500/15 text-purple-700 dark:text-purple-300',
  'bg-green-500/15 text-green-700 dark:text-green-300',
  'bg-pink-500/15 text-pink-700 dark:text-pink-300',
  'bg-teal-500/15 text-teal-700 dark:text-teal-300',
  'bg-orange-500/15 text-orange-700 dark:text-orange-300',
  'bg-rose-500/15 text-rose-700 dark:text-rose-300',
] as const;

export type SpeakerColorClass = (typeof SPEAKER_COLOR_CLASSES)[number];

/** The base of the editor's speaker chip and of its rename field; the colour class is added to it. */
export const SPEAKER_CHIP_CLASS = 'inline-block rounded px-2 border-2 border-transparent text-sm font-semibold';

const PALETTE_SIZE = SPEAKER_COLOR_CLASSES.length;

/** Any integer, negative ones included, lands on the palette. */
export function speakerColorByIndex(index: number): SpeakerColorClass {
  const i = ((Math.trunc(index) % PALETTE_SIZE) + PALETTE_SIZE) % PALETTE_SIZE;
  return SPEAKER_COLOR_CLASSES[i] as SpeakerColorClass;
}

/** Whether a class string is one of the palette's own (markup from elsewhere may carry anything). */
export function isSpeakerColorClass(value: unknown): value is SpeakerColorClass {
  return typeof value === 'string' && (SPEAKER_COLOR_CLASSES as readonly string[]).includes(value);
}

const NUMBERED_SPEAKER = /^Speaker\s+(\d+)$/i;

/** "Speaker N" takes the N-th colour; any other name a colour of its own, the same on every machine. */
export function speakerColorForName(name: string): SpeakerColorClass {
  const numbered = NUMBERED_SPEAKER.exec(name);
  if (numbered) return speakerColorByIndex(Number(numbered[1]) - 1);
  let hash = 0;
  for (let i = 0; i < name.length; i++) hash = (Math.imul(hash, 31) + name.charCodeAt(i)) | 0;
  // The sign goes before the modulo; -2^31 has no 32-bit absolute value, but as a double it gives index 0.
  return speakerColorByIndex(Math.abs(hash) % PALETTE_SIZE);
}

/** Colours in order of first appearance: the first name blue, the second amber, the ninth blue again. */
export function assignSpeakerColors(names: readonly string[]): Map<string, SpeakerColorClass> {
  const colors = new Map<string, SpeakerColorClass>();
  for (const name of names) {
    if (!colors.has(name)) colors.set(name, speakerColorByIndex(colors.size));
  }
  return colors;
}
