import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { currentToasts, dismissToast, toast, useToast } from './toast-store';

// The store lives as long as the page; each test starts from an empty list and lets earlier timers run out.
beforeEach(() => {
  vi.useFakeTimers();
  act(() => dismissToast());
  act(() => vi.advanceTimersByTime(60_000));
});
afterEach(() => vi.useRealTimers());

const listed = () => currentToasts().map((t) => ({ id: t.id, open: t.open }));

describe('toast', () => {
  it('keeps one toast: a newer one replaces the one showing, which never returns', () => {
    const first = toast({ title: 'first' });
    const second = toast({ title: 'second' });
    expect(currentToasts().map((t) => t.title)).toEqual(['second']);
    first.update({ title: 'first again' });
    vi.advanceTimersByTime(3_999);
    expect(currentToasts().map((t) => t.title)).toEqual(['second']);
    expect(Number(second.id)).toBe(Number(first.id) + 1);
  });

  it.each([
    ['an ordinary toast', {}, 4_000],
    ['a destructive toast', { variant: 'destructive' as const }, 10_000],
  ])('removes %s from the list at its time, open to the end', (_case, options, life) => {
    toast({ title: 't', ...options });
    vi.advanceTimersByTime(life - 1);
    expect(currentToasts()).toHaveLength(1);
    expect(currentToasts()[0]?.open).toBe(true);
    vi.advanceTimersByTime(1);
    expect(currentToasts()).toHaveLength(0);
  });

  it.each([
    ['an ordinary toast dismissed after 1 s leaves at 4 s', {}, 1_000, 4_000],
    ['a destructive toast dismissed after 2 s leaves at 10 s', { variant: 'destructive' as const }, 2_000, 10_000],
    ['a persistent toast dismissed after 20 s leaves 4 s later', { persistent: true }, 20_000, 24_000],
  ])('%s', (_case, options, dismissAt, goneAt) => {
    const handle = toast({ title: 't', ...options });
    vi.advanceTimersByTime(dismissAt);
    handle.dismiss();
    expect(listed()).toEqual([{ id: handle.id, open: false }]);
    vi.advanceTimersByTime(goneAt - dismissAt - 1);
    expect(currentToasts()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(currentToasts()).toHaveLength(0);
  });

  it('gives a persistent toast no store timer, also after an update makes it non-persistent', () => {
    const handle = toast({ title: 'update', persistent: true });
    handle.update({ persistent: false, id: 'ignored' });
    vi.advanceTimersByTime(60_000);
    expect(listed()).toEqual([{ id: handle.id, open: true }]);
    expect(currentToasts()[0]?.persistent).toBe(false);
  });

  it("dismisses when the primitive reports the toast closed", () => {
    const handle = toast({ title: 't' });
    act(() => currentToasts()[0]?.onOpenChange(false));
    expect(listed()).toEqual([{ id: handle.id, open: false }]);
  });
});

describe('useToast', () => {
  it('re-renders with every change and closes every toast when dismiss gets no id', () => {
    const { result } = renderHook(() => useToast());
    act(() => {
      result.current.toast({ title: 'a', persistent: true });
    });
    expect(result.current.toasts.map((t) => t.title)).toEqual(['a']);
    act(() => result.current.dismiss());
    expect(result.current.toasts.map((t) => t.open)).toEqual([false]);
    act(() => vi.advanceTimersByTime(4_000));
    expect(result.current.toasts).toEqual([]);
  });
});
