// Asks the user where an export goes and writes it there.
import { dialog, fs } from '../../../platform';

/** False when the user cancelled the dialog; a failed write rejects. */
export async function saveWithDialog(content: string | Blob, baseName: string, extension: string): Promise<boolean> {
  const path = await dialog.save({
    defaultPath: `${baseName}.${extension}`,
    filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
  });
  if (!path) return false;
  if (typeof content === 'string') await fs.writeTextFile(path, content);
  else await fs.writeFile(path, new Uint8Array(await content.arrayBuffer()));
  return true;
}
