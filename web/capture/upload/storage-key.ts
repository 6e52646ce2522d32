/**
 * The object-storage key of a stored file's public address: the URL's path without its leading "/", escapes
 * kept as the URL parser writes them, query and fragment dropped. Text that is no absolute URL comes back as it is.
 */
export function storageKeyFromUrl(url: string): string {
  try {
    return new URL(url).pathname.slice(1);
  } catch {
    return url;
  }
}
