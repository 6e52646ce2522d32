import { describe, expect, it } from 'vitest';

import { assignSpeakerColors, isSpeakerColorClass, SPEAKER_COLOR_CLASSES, speakerColorByIndex, speakerColorForName } from './colors';

const [blue, amber, purple, , , teal, , rose] = SPEAKER_COLOR_CLASSES;

describe('speaker colours', () => {
  it.each([
    [0, blue],
    [1, amber],
    [8, blue],
    [-1, rose],
    [-9, rose],
    [2 ** 31, blue],
  ])('index %d takes its place on the palette', (index, color) => {
    expect(speakerColorByIndex(index)).toBe(color);
  });

  it.each([
    ['Speaker 1', blue],
    ['Speaker 0', rose],
    ['Speaker 9', blue],
    ['speaker   3', purple],
    ['SPEAKER\t3', purple],
    // Not a numbered speaker once anything follows the number: hashed instead.
    ['Speaker 3 ', speakerColorByIndex(Math.abs(hash('Speaker 3 ')) % 8)],
    ['Alice', blue],
    ['Bob', teal],
    ['Interviewer', purple],
    ['', blue],
  ])('the name %j gets its colour', (name, color) => {
    expect(speakerColorForName(name)).toBe(color);
  });

  it('hashes as a signed 32-bit sum, sign removed before the modulo', () => {
    expect([hash('Alice'), hash('Bob'), hash('Interviewer')]).toEqual([63_350_368, 66_965, -176_674_354]);
    // h = -1 gives index 1, not 7; a name that hashes to -2^31 gives index 0.
    expect(hash('Xwfaarj')).toBe(-1);
    expect(speakerColorForName('Xwfaarj')).toBe(amber);
    expect(hash('Vjevbfi')).toBe(-(2 ** 31));
    expect(speakerColorForName('Vjevbfi')).toBe(blue);
  });

  it('assigns colours in order of first appearance', () => {
    const names = ['Speaker 2', 'Anna', 'Speaker 2', 'B', 'C', 'D', 'E', 'F', 'G', 'H'];
    const colors = assignSpeakerColors(names);
    expect([...colors.keys()]).toEqual(['Speaker 2', 'Anna', 'B', 'C', 'D', 'E', 'F', 'G', 'H']);
    expect(colors.get('Speaker 2')).toBe(blue);
    expect(colors.get('Anna')).toBe(amber);
    expect(colors.get('H')).toBe(blue);
  });

  it('tells palette classes from anything else', () => {
    expect(SPEAKER_COLOR_CLASSES.every(isSpeakerColorClass)).toBe(true);
    expect(isSpeakerColorClass('bg-blue-500/15 text-blue-700')).toBe(false);
    expect(isSpeakerColorClass(undefined)).toBe(false);
  });
});

function hash(name: string): number {
  let h = 0;
  for (const c of name) h = (Math.imul(h, 31) + c.charCodeAt(0)) | 0;
  return h;
}

