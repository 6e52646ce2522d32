import { describe, expect, it } from 'vitest';

import {
  escapeHtml,
  formatClockTime,
  formatHms,
  formatHmsMillis,
  hasSpeakerBlocks,
  isStatusScreenText,
  stripExtension,
  timestampToSeconds,
} from './format';

describe('time labels', () => {
  it.each([
    [0, '00:00:00', '00:00:00.000', '0:00'],
    [62, '00:01:02', '00:01:02.000', '1:02'],
    [62.5, '00:01:02', '00:01:02.500', '1:02'],
    [3723, '01:02:03', '01:02:03.000', '1:02:03'],
    [3725.9, '01:02:05', '01:02:05.900', '1:02:05'],
    [360_000, '100:00:00', '100:00:00.000', '100:00:00'],
    // Whole milliseconds first: a fraction never gives a fourth digit and always carries.
    [59.9996, '00:01:00', '00:01:00.000', '1:00'],
    [0.9999, '00:00:01', '00:00:01.000', '0:01'],
    [1.0015, '00:00:01', '00:00:01.002', '0:01'],
    [Number.NaN, '00:00:00', '00:00:00.000', '0:00'],
  ])('%d s reads %s, %s and %s', (seconds, hms, millis, clock) => {
    expect(formatHms(seconds)).toBe(hms);
    expect(formatHmsMillis(seconds)).toBe(millis);
    expect(formatClockTime(seconds)).toBe(clock);
  });

  it('reads timestamp fields without range checks and keeps three-digit milliseconds exact', () => {
    expect(formatHmsMillis(timestampToSeconds('00', '75', '99'))).toBe('01:16:39.000');
    expect(timestampToSeconds('00', '00', '01', '001')).toBe(1.001);
    expect(timestampToSeconds('01', '02', '03', '')).toBe(3723);
    for (let ms = 0; ms < 1000; ms++) {
      const digits = String(ms).padStart(3, '0');
      expect(formatHmsMillis(timestampToSeconds('02', '59', '59', digits))).toBe(`02:59:59.${digits}`);
    }
  });
});

describe('text helpers', () => {
  it.each([
    ['Meeting.mp3', 'Meeting'],
    ['a.b.mp3', 'a.b'],
    ['a.b.c', 'a.b'],
    ['name.', 'name.'],
    ['.env', ''],
    ['dir.v/file', 'dir.v/file'],
    ['no-dot', 'no-dot'],
  ])('stripExtension(%j) is %j', (name, stripped) => {
    expect(stripExtension(name)).toBe(stripped);
  });

  it('escapes the five HTML characters, the ampersand first', () => {
    expect(escapeHtml(`<a href="x">Tom & Jerry's</a> &amp;`)).toBe(
      '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt; &amp;amp;',
    );
  });

  it.each([
    ['Ready for your next transcript.', true],
    ['<p>Ready for your next transcript.</p>', true],
    ['Your transcription will appear here. You can edit it directly.', true],
    ['The file could not be uploaded or processed.', true],
    ['<h2>Transcription Failed</h2><p>Our AI model could not recognize any speech in this audio file.</p>', true],
    ['<h2>Upload Failed</h2>', true],
    ['Our AI model could not recognize any speech in this audio file.', false],
    ['ready for your next transcript', false],
    ['Anna:\nReady for your next transcript', false],
    ['', false],
  ])('isStatusScreenText(%j) is %s', (text, expected) => {
    expect(isStatusScreenText(text)).toBe(expected);
  });

  it.each([
    [{}, false],
    [{ raw_transcript_with_timestamps: [{ speaker: null }, { text: 'x' }] }, false],
    [{ raw_transcript_with_timestamps: [{ speaker: null }, { speaker: 0 }] }, true],
    [{ raw_transcript_with_timestamps: 'not a list' }, false],
    [{ is_translation: true, enable_diarization: true }, true],
    [{ is_translation: true, enable_diarization: false }, false],
    [{ is_translation: false, enable_diarization: true }, false],
  ])('hasSpeakerBlocks(%j) is %s', (record, expected) => {
    expect(hasSpeakerBlocks(record)).toBe(expected);
  });
});
