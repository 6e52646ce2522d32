import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../../platform';
import { createFakeHost, type FakeHost } from '../../../platform/fake-host';
import { SERVICE_ORIGIN } from '../../config';
import { analytics } from '../../reporting/analytics';
import { loadSession, restoreSession, saveSession } from '../../session';
import { reloadPage } from './reload-page';
import { UserMenu, type UserMenuProps } from './user-menu';

vi.mock('./reload-page', () => ({ reloadPage: vi.fn() }));

let host: FakeHost;
const opened = () => host.calls.filter((c) => c.cmd === 'open_in_browser').map((c) => c.args?.['url']);

function show(props: Partial<UserMenuProps> = {}) {
  render(<UserMenu user={{ email: 'kite@quellary.test' }} side="top" plan="kite" {...props} />);
}

function openMenu() {
  fireEvent.pointerDown(screen.getAllByRole('button')[0]!, { button: 0, ctrlKey: false, pointerType: 'mouse' });
}

const entry = (name: string) => screen.getByRole('menuitem', { name });

beforeEach(() => {
  localStorage.clear();
  host = createFakeHost();
  setHostBridge(host);
  vi.mocked(reloadPage).mockClear();
});
afterEach(() => setHostBridge(null));

describe('the account row', () => {
  it.each([
    ['kite@quellary.test', 'kite', 'K', 'Kite plan', 'text-accent'],
    ['heron@quellary.test', 'heron', 'H', 'Heron plan', 'text-magenta'],
    ['wren@quellary.test', 'wren', 'W', 'Wren plan', 'text-muted-foreground'],
    ['plover@quellary.test', 'plover', 'P', 'Plover', 'text-muted-foreground'],
    ['x@quellary.test', 'eagle', 'X', 'Plover', 'text-muted-foreground'],
    ['', 'kite', 'U', 'Kite plan', 'text-accent'],
  ])('%s on %s shows %s and %s', (email, plan, initial, label, colour) => {
    show({ user: { email }, plan });
    const row = screen.getAllByRole('button')[0]!;
    expect(row.querySelector('.rounded-full')?.textContent).toBe(initial);
    const planLine = row.querySelector('p.text-xs') as HTMLElement;
    expect(planLine.textContent).toBe(label);
    expect(planLine.classList.contains(colour)).toBe(true);
    // The " plan" suffix is for wide windows only.
    expect(planLine.querySelector('span')?.className ?? 'hidden xl:inline').toBe('hidden xl:inline');
  });
});

describe('the menu', () => {
  it.each([
    ['Settings', '/dashboard/settings'],
    ['Shared & Referrals', '/dashboard/shared'],
    ['How it works?', '/docs/introduction/what-is-quellary'],
  ])('%s opens %s in the browser and closes the menu', (name, path) => {
    const capture = vi.spyOn(analytics, 'capture').mockImplementation(() => {
      expect(opened()).toEqual([]);
    });
    const changes: boolean[] = [];
    show({ onDropdownOpenChange: (open) => changes.push(open) });
    openMenu();
    fireEvent.click(entry(name));
    expect(opened()).toEqual([SERVICE_ORIGIN + path]);
    expect(changes).toEqual([true, false]);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(capture.mock.calls).toEqual(name === 'Shared & Referrals' ? [['referrals_opened']] : []);
  });

  it.each([
    ['Leave Feedback', 'feedback'],
    ['Support', 'support'],
  ])('%s closes the menu, says so, and then asks the owner for the %s form', (name, form) => {
    const events: string[] = [];
    show({
      onDropdownOpenChange: (open) => events.push(`menu ${open}`),
      onFeedbackClick: () => events.push('feedback'),
      onSupportClick: () => events.push('support'),
    });
    openMenu();
    fireEvent.click(entry(name));
    expect(events).toEqual(['menu true', 'menu false', form]);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('signing out', () => {
  const KEPT = {
    'quellary-transcript-store': '{"state":{}}',
    lastSelectedTranscriptId: 't1',
    warning_time_30_shown: 'true',
    last_known_bonus_hours: '2',
    referral_bonus_shown: 'true',
    'free_plan_notice:hold': '1',
  };

  beforeEach(async () => {
    await restoreSession();
    saveSession({ token: 'tok', userId: 'u1', email: 'kite@quellary.test', name: null, image: null, plan: 'kite' });
    for (const [key, value] of Object.entries(KEPT)) localStorage.setItem(key, value);
  });

  it('keeps the session and the open menu on Cancel', () => {
    show();
    openMenu();
    fireEvent.click(entry('Sign out'));
    expect(screen.getByRole('heading', { name: 'Sign out?' })).toBeTruthy();
    // Behind the modal confirmation, hidden from assistive technology.
    expect(screen.getByRole('menu', { hidden: true })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('heading', { name: 'Sign out?' })).toBeNull();
    expect(screen.getByRole('menu')).toBeTruthy();
    expect(loadSession()?.userId).toBe('u1');
    expect(reloadPage).not.toHaveBeenCalled();
  });

  it('removes only the session, the token with it, and reloads the page', async () => {
    show();
    openMenu();
    fireEvent.click(entry('Sign out'));
    fireEvent.click(screen.getByRole('button', { name: 'Sign Out' }));
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(loadSession()).toBeNull();
    expect({ ...localStorage }).toEqual(KEPT);
    await vi.waitFor(() => expect(host.secrets()).toEqual({}));
  });
});
