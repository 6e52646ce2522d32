import { useEffect, useState, type ReactElement, type ReactNode } from 'react';

export const TOAST_LIMIT = 1;
export const TOAST_REMOVE_DELAY = 4_000;
export const TOAST_REMOVE_DELAY_DESTRUCTIVE = 10_000;

export type ToastVariant = 'default' | 'destructive';

/** What a caller passes to toast(). Any further key goes through to the primitive's toast root. */
export interface ToastOptions {
  title?: ReactNode;
  description?: ReactNode;
  variant?: ToastVariant | undefined;
  action?: ReactElement | undefined;
  /** No automatic removal or closing: the toast stays until it is closed, dismissed or replaced. */
  persistent?: boolean | undefined;
  /** Also shown while the sign-in screen is up. */
  showOnLogin?: boolean | undefined;
  [passedThrough: string]: unknown;
}

export interface ToastRecord extends ToastOptions {
  id: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export interface ToastState {
  toasts: ToastRecord[];
}

export type ToastAction =
  | { type: 'ADD_TOAST'; toast: ToastRecord }
  | { type: 'UPDATE_TOAST'; toast: Partial<ToastRecord> & { id: string } }
  | { type: 'DISMISS_TOAST'; toastId?: string | undefined }
  | { type: 'REMOVE_TOAST'; toastId?: string | undefined };

export interface ToastHandle {
  id: string;
  dismiss: () => void;
  update: (fields: Partial<ToastRecord>) => void;
}

let counter = 0;
function nextId(): string {
  counter = (counter + 1) % Number.MAX_SAFE_INTEGER;
  return String(counter);
}

// At most one removal timer per toast; a timer is never cancelled, since a removal of a toast that has already
// left the list changes nothing.
const removalTimers = new Map<string, ReturnType<typeof setTimeout>>();

function scheduleRemoval(toastId: string, delay = TOAST_REMOVE_DELAY): void {
  if (removalTimers.has(toastId)) return;
  removalTimers.set(
    toastId,
    setTimeout(() => {
      removalTimers.delete(toastId);
      dispatch({ type: 'REMOVE_TOAST', toastId });
    }, delay),
  );
}

export function reducer(state: ToastState, action: ToastAction): ToastState {
  switch (action.type) {
    case 'ADD_TOAST':
      return { toasts: [action.toast, ...state.toasts].slice(0, TOAST_LIMIT) };
    case 'UPDATE_TOAST':
      return { toasts: state.toasts.map((t) => (t.id === action.toast.id ? { ...t, ...action.toast } : t)) };
    case 'DISMISS_TOAST': {
      const { toastId } = action;
      if (toastId !== undefined) scheduleRemoval(toastId);
      else for (const t of state.toasts) scheduleRemoval(t.id);
      return {
        toasts: state.toasts.map((t) => (toastId === undefined || t.id === toastId ? { ...t, open: false } : t)),
      };
    }
    case 'REMOVE_TOAST':
      return { toasts: action.toastId === undefined ? [] : state.toasts.filter((t) => t.id !== action.toastId) };
  }
}

const listeners: Array<(state: ToastState) => void> = [];
let memoryState: ToastState = { toasts: [] };

function dispatch(action: ToastAction): void {
  memoryState = reducer(memoryState, action);
  for (const listener of listeners) listener(memoryState);
}

/** Raises a toast; a new one replaces the one that is showing. */
export function toast(options: ToastOptions): ToastHandle {
  const id = nextId();
  const delay = options.variant === 'destructive' ? TOAST_REMOVE_DELAY_DESTRUCTIVE : TOAST_REMOVE_DELAY;
  const dismiss = () => dispatch({ type: 'DISMISS_TOAST', toastId: id });
  const update = (fields: Partial<ToastRecord>) => dispatch({ type: 'UPDATE_TOAST', toast: { ...fields, id } });

  dispatch({
    type: 'ADD_TOAST',
    toast: {
      ...options,
      id,
      open: true,
      onOpenChange: (open) => {
        if (!open) dismiss();
      },
    },
  });
  if (!options.persistent) scheduleRemoval(id, delay);
  return { id, dismiss, update };
}

/** Closes one toast, or every toast without an id. */
export function dismissToast(toastId?: string): void {
  dispatch({ type: 'DISMISS_TOAST', toastId });
}

/** The current toast list; the calling component re-renders on every change. */
export function useToast() {
  const [state, setState] = useState<ToastState>(memoryState);
  useEffect(() => {
    listeners.push(setState);
    return () => {
      const index = listeners.indexOf(setState);
      if (index > -1) listeners.splice(index, 1);
    };
  }, [state]);
  return { ...state, toast, dismiss: dismissToast };
}

/** The store as a component would see it right now; for code outside a render and for tests. */
export function currentToasts(): readonly ToastRecord[] {
  return memoryState.toasts;
}
