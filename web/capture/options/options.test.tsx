import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useAutoOpen } from './auto-open';
import { chooseLabelSet, SegmentedControl } from './segmented-control';

beforeEach(() => localStorage.clear());

describe('the settings store, as the interface loads', () => {
  afterEach(() => vi.resetModules());

  it.each([
    [{}, { outputFormat: 'plain', enableDiarization: false, transcriptionLanguage: 'auto' }],
    [{ outputFormat: 'timestamps', enableDiarization: 'true', 'quellary-language-preference': 'de' }, { outputFormat: 'timestamps', enableDiarization: true, transcriptionLanguage: 'de' }],
    [{ outputFormat: 'plain', enableDiarization: 'TRUE' }, { outputFormat: 'plain', enableDiarization: false }],
    [{ outputFormat: 'Timestamps', enableDiarization: '1', 'quellary-language-preference': '' }, { outputFormat: 'plain', enableDiarization: false, transcriptionLanguage: 'auto' }],
  ])('reads %j as %j', async (stored, expected) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    const { useTranscriptionSettings } = await import('./transcription-settings');
    expect(useTranscriptionSettings.getState()).toMatchObject(expected);
  });

  it('stores the format and the speaker flag as they are set, but not the language', async () => {
    const { useTranscriptionSettings, planHasSpeakerDetection } = await import('./transcription-settings');
    const store = useTranscriptionSettings.getState();
    store.setOutputFormat('timestamps');
    store.setEnableDiarization(true);
    store.setTranscriptionLanguage('fr');
    expect(Object.fromEntries(Object.entries(localStorage))).toEqual({ outputFormat: 'timestamps', enableDiarization: 'true' });
    store.setEnableDiarization(false);
    expect(localStorage.getItem('enableDiarization')).toBe('false');
    expect(useTranscriptionSettings.getState().transcriptionLanguage).toBe('fr');
    expect(['plover', 'wren', 'kite', 'heron', null, undefined, ''].map(planHasSpeakerDetection)).toEqual([
      false,
      false,
      true,
      true,
      false,
      false,
      false,
    ]);
  });
});

describe('auto-open of a view', () => {
  it.each([
    [null, true],
    ['true', true],
    ['false', false],
    ['yes', false],
  ])('stored as %j starts %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('autoOpen', stored);
    const { result } = renderHook(() => useAutoOpen());
    expect([result.current.autoOpen, result.current.latest.current]).toEqual([expected, expected]);
  });

  it('stores a toggle at once; a view mounted before keeps its own copy', () => {
    const first = renderHook(() => useAutoOpen());
    const second = renderHook(() => useAutoOpen());
    act(() => first.result.current.setAutoOpen(false));
    expect(localStorage.getItem('autoOpen')).toBe('false');
    expect([first.result.current.autoOpen, second.result.current.autoOpen]).toEqual([false, true]);
    expect(renderHook(() => useAutoOpen()).result.current.autoOpen).toBe(false);
  });
});

describe('SegmentedControl', () => {
  it.each([
    [[120, 90, 60], 200, 0],
    [[120, 90, 60], 90, 1],
    [[120, 90, 60], 89.995, 1],
    [[120, 90, 60], 30, 2],
    [[], 30, 0],
  ])('picks, of rows %j in %d px, set %d', (widths, available, expected) => {
    expect(chooseLabelSet(widths, available)).toBe(expected);
  });

  // jsdom lays nothing out: a row is 8 px a character, the parent as wide as the test says.
  let parentWidth = 0;
  let observers: Array<() => void> = [];
  beforeEach(() => {
    observers = [];
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { width: (this.textContent ?? '').length * 8 } as DOMRect;
    });
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => parentWidth);
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  const OPTIONS = [
    { value: 'plain', label: 'Text Only' },
    { value: 'timestamps', label: '+ Timecodes' },
  ] as const;
  const SHORTER = [
    ['Text Only', 'Timecodes'],
    ['Text', 'Timecodes'],
  ];
  const labels = () => screen.getAllByRole('button').map((button) => button.textContent);

  it('shows the longest label set that fits, and fits again when its parent is resized', () => {
    parentWidth = 400;
    const onChange = vi.fn();
    render(
      <div>
        <SegmentedControl options={OPTIONS} value="plain" onChange={onChange} shorterLabels={SHORTER} compact />
      </div>,
    );
    expect(labels()).toEqual(['Text Only', '+ Timecodes']);
    parentWidth = 150;
    act(() => observers.forEach((observe) => observe()));
    expect(labels()).toEqual(['Text Only', 'Timecodes']);
    parentWidth = 10;
    act(() => observers.forEach((observe) => observe()));
    expect(labels()).toEqual(['Text', 'Timecodes']);

    fireEvent.click(screen.getByRole('button', { name: 'Text' }));
    fireEvent.click(screen.getByRole('button', { name: 'Timecodes' }));
    expect(onChange.mock.calls).toEqual([['plain'], ['timestamps']]);
    expect(screen.getByRole('button', { name: 'Text' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('renders no measuring copy without shorter labels', () => {
    const { container } = render(<SegmentedControl options={OPTIONS} value="timestamps" onChange={() => {}} />);
    expect(container.querySelector('[data-measure]')).toBeNull();
    expect(labels()).toEqual(['Text Only', '+ Timecodes']);
  });
});
