import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { FileTooLargeDialog } from './file-too-large-dialog';
import { LongFileConfirmDialog } from './long-file-confirm-dialog';
import {
  isFileTooLarge,
  isScreenRecordingPermissionError,
  needsLongFileConsent,
  useLongFileQuestion,
} from './raise-notices';
import { ScreenRecordingPermissionDialog } from './screen-recording-permission-dialog';

beforeEach(() => localStorage.clear());

const MIB = 1_048_576;

describe('when the notices are raised', () => {
  it.each([
    [10_800, null, false],
    [10_801, null, true],
    [10_801, 'TRUE', true],
    [10_801, 'true', false],
  ])('%d s with the consent stored as %j: asked %s', (seconds, stored, asked) => {
    expect(needsLongFileConsent(seconds, stored)).toBe(asked);
  });

  it.each([
    [50.1 * 1024, false],
    [53_901_839_564 / MIB, false],
    [53_901_839_565 / MIB, true],
    [50.3 * 1024, true],
  ])('a file of %d MiB is too large: %s', (sizeMb, tooLarge) => {
    expect(isFileTooLarge(sizeMb)).toBe(tooLarge);
  });

  it.each([
    ['PERMISSION_DENIED: screen capture', true],
    ['permission_denied', false],
    ['The user DeClInEd TCC', true],
    ['Failed to get Shareable Content', true],
    ['Пользователь отклонил запрос', true],
    ['System recording already in progress', false],
  ])('the start error %j asks for the permission: %s', (text, asks) => {
    expect(isScreenRecordingPermissionError(text)).toBe(asks);
  });
});

describe('LongFileConfirmDialog and the question it answers', () => {
  function Host({ question }: { question: ReturnType<typeof useLongFileQuestion> }) {
    return <LongFileConfirmDialog {...question.dialog} />;
  }

  it('a tick then cancel stores nothing and leaves the box unticked; a tick then continue stores the consent', async () => {
    const { result } = renderHook(() => useLongFileQuestion());
    const view = render(<Host question={result.current} />);
    const rerender = () => view.rerender(<Host question={result.current} />);

    let first!: Promise<boolean>;
    act(() => void (first = result.current.ask()));
    rerender();
    expect(screen.getByText('File longer than 3 hours')).not.toBeNull();
    fireEvent.click(screen.getByText("Don't show this again"));
    expect(screen.getByRole('checkbox').getAttribute('data-state')).toBe('checked');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await expect(first).resolves.toBe(false);
    expect(localStorage.getItem('quellary_large_file_agreed')).toBeNull();

    let second!: Promise<boolean>;
    act(() => void (second = result.current.ask()));
    rerender();
    expect(screen.getByRole('checkbox').getAttribute('data-state')).toBe('unchecked');
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Continue transcription' }));
    await expect(second).resolves.toBe(true);
    expect(localStorage.getItem('quellary_large_file_agreed')).toBe('true');
  });

  it('answers a dismissal as a cancel', () => {
    const onCancel = vi.fn();
    const onConfirm = vi.fn();
    render(<LongFileConfirmDialog isOpen onConfirm={onConfirm} onCancel={onCancel} />);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect([onCancel.mock.calls.length, onConfirm.mock.calls.length]).toEqual([1, 0]);
  });
});

describe('the other two notices', () => {
  it('FileTooLargeDialog gives the size to one decimal and closes by its button or a dismissal', () => {
    const onClose = vi.fn();
    render(<FileTooLargeDialog isOpen fileSize={50.34} onClose={onClose} />);
    expect(screen.getByText('This file is 50.3 GB, which exceeds our maximum file size limit.')).not.toBeNull();
    expect(screen.getByText('Desktop app: up to 50 GB')).not.toBeNull();
    fireEvent.click(screen.getByText('Close', { selector: 'button' }));
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('ScreenRecordingPermissionDialog stays open when its settings button is pressed', () => {
    const onClose = vi.fn();
    const onOpenSettings = vi.fn();
    render(<ScreenRecordingPermissionDialog isOpen onClose={onClose} onOpenSettings={onOpenSettings} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open System Settings' }));
    expect([onOpenSettings.mock.calls.length, onClose.mock.calls.length]).toEqual([1, 0]);
    expect(screen.getByRole('dialog').textContent).toContain(
      'In that same list, select Quellary and remove it with the “–” button, then add it again — and restart the app.',
    );
    expect(screen.getByText('Open System Settings → Privacy & Security → Screen Recording')).not.toBeNull();
  });
});
