// Handing things to the system: a link to its browser (or a named program), files to its file manager.
import { definedArgs } from './args';
import { invoke } from './host';

/** Opens the URL with the system's handler for its scheme, or with the program named by `openWith`. */
export async function openUrl(url: string, openWith?: string): Promise<void> {
  await invoke('plugin:opener|open_url', definedArgs({ url, with: openWith }));
}

/** Shows the files in the system's file manager, selected in their folders. */
export async function revealItemInDir(paths: string | string[]): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', { paths: typeof paths === 'string' ? [paths] : paths });
}
