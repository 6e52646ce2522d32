import { hostProcess, updater } from '../../platform';
import { Button } from '../../shell/kit/button';
import { toast } from '../../shell/toast';
import { downloadProgressText } from './progress-text';

/** Time between two update checks while the interface runs: six hours. */
export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;
/** The prompt goes by itself after a minute; the next check raises it again. */
export const UPDATE_PROMPT_TIMEOUT_MS = 60_000;
export const UPDATE_FAILED_TIMEOUT_MS = 10_000;


/** What the interface needs of an update the feed offers. */
export interface OfferedUpdate {
  version: string;
  downloadAndInstall: updater.Update['downloadAndInstall'];
}

/** Asks the feed for a newer version and offers it. Never fails: a check that cannot complete is only logged. */
export async function checkForUpdates(): Promise<void> {
  let update: OfferedUpdate | null;
  try {
    update = await updater.check();
  } catch (error) {
    console.warn('[updater] check failed:', error);
    return;
  }
  if (update) showUpdatePrompt(update);
}

export function showUpdatePrompt(update: OfferedUpdate): void {
  const prompt = toast({
    title: 'Update available',
    description: `v${update.version} is ready to install`,
    persistent: true,
    showOnLogin: true,
    action: (
      <Button
        size="sm"
        className="shrink-0"
        onClick={() => {
          prompt.dismiss();
          void installUpdate(update);
        }}
      >
        Update now
      </Button>
    ),
  });
  // Never cancelled: dismissing a toast that has already gone changes nothing.
  setTimeout(() => prompt.dismiss(), UPDATE_PROMPT_TIMEOUT_MS);
}

/**
 * Downloads, installs and restarts, with the progress in one toast. The host checks the package's signature
 * before it writes anything; a package that does not verify fails here like any other download.
 */
export async function installUpdate(update: OfferedUpdate): Promise<void> {
  const title = `Installing version ${update.version}`;
  const progress = toast({ title, description: 'Downloading…', persistent: true, showOnLogin: true });
  let received = 0;
  let total = 0;
  try {
    await update.downloadAndInstall((event) => {
      switch (event.event) {
        case 'Started':
          total = event.data.contentLength ?? 0;
          break;
        case 'Progress':
          received += event.data.chunkLength;
          progress.update({ title, description: downloadProgressText(received, total), persistent: true });
          break;
        case 'Finished':
          progress.update({ title: 'Installation complete', description: 'Restarting…', persistent: true });
          break;
      }
    });
    await hostProcess.relaunch();
  } catch (error) {
    console.error('[updater] install failed:', error);
    progress.update({
      title: 'Update failed',
      description: 'Could not install the update. Please try again later.',
      variant: 'destructive',
      persistent: false,
    });
    setTimeout(() => progress.dismiss(), UPDATE_FAILED_TIMEOUT_MS);
  }
}
