import './style.css';

// The host events that this page shows; the last one received is written into #last-event.
const HOST_EVENTS = [
  'desktop-auth-callback',
  'single-instance-deep-link',
  'system-audio-device-lost',
  'system-audio-device-changed',
  'system-audio-write-failed',
  'system-mic-failed',
] as const;

function element(id: string): HTMLElement {
  const found = document.getElementById(id);
  if (!found) throw new Error(`index.html has no #${id}`);
  return found;
}

// The host rejects with the error text; anything else is shown as well as it can be.
function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return JSON.stringify(reason) ?? String(reason);
}

function resultText(value: unknown): string {
  return typeof value === 'string' ? value : (JSON.stringify(value) ?? String(value));
}

function start(): void {
  const ipc = window.__QUELLARY_IPC__;
  if (!ipc) {
    const note = element('host-note');
    note.textContent = 'Opened outside the Quellary client: there is no host to talk to.';
    note.hidden = false;
    return;
  }

  ipc.invoke('get_min_recording_disk_space_gb').then(
    (value) => {
      element('min-disk-space').textContent = resultText(value);
    },
    (reason: unknown) => {
      element('min-disk-space-error').textContent = errorText(reason);
    },
  );

  // The host keeps the main window hidden until the page has drawn itself.
  window.setTimeout(() => {
    ipc.invoke('close_splashscreen').catch((reason: unknown) => {
      console.error('[shell] close_splashscreen failed:', errorText(reason));
    });
  }, 800);

  const lastEvent = element('last-event');
  for (const name of HOST_EVENTS) {
    ipc.listen(name, (payload) => {
      lastEvent.textContent = `${name} ${JSON.stringify(payload ?? null)}`;
    });
  }
}

start();
