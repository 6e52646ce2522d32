// Local files in the page (a recording for the audio player). The host hands its own pages the base of a
// loopback address that serves the files inside the window's asset scope, because the web view's media player
// cannot stream from a custom scheme; without it (a plain browser, the fake host) the asset scheme's address is
// used, which serves the same files to everything but the media player.
import { bridge } from './host';

const ASSET_ORIGIN = 'asset://localhost/';

/** The URL under which the page loads the local file at the absolute `path`. */
export function convertFileSrc(path: string): string {
  const base = bridge()?.localFileBase;
  return (typeof base === 'string' && base !== '' ? base : ASSET_ORIGIN) + encodeURIComponent(path);
}
