// Ending and restarting the program. Nothing after either runs in this page.
import { definedArgs } from './args';
import { invoke } from './host';

export async function exit(code?: number): Promise<void> {
  await invoke('plugin:process|exit', definedArgs({ code }));
}

/** Starts the program anew (after an update has been installed, say). */
export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart');
}
