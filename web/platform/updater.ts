// Updates of the program: the host checks the feed, downloads, verifies the signature and installs.
import { invoke } from './host';
import { withChannel } from './channel';

/** The progress of a download, in the order the host sends it. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export type DownloadHandler = (event: DownloadEvent) => void;

interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: unknown;
}

/** An update the feed offers; the host keeps what it downloaded under `rid`. */
export class Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | undefined;
  /** The release notes. */
  readonly body: string | undefined;
  readonly rawJson: unknown;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date ?? undefined;
    this.body = metadata.body ?? undefined;
    this.rawJson = metadata.rawJson;
  }

  async download(onEvent: DownloadHandler = () => {}): Promise<void> {
    await withChannel(onEvent, (channel) => invoke('plugin:updater|download', { rid: this.rid, onEvent: channel }));
  }

  /** Installs what download() fetched. */
  async install(): Promise<void> {
    await invoke('plugin:updater|install', { rid: this.rid });
  }

  async downloadAndInstall(onEvent: DownloadHandler = () => {}): Promise<void> {
    await withChannel(onEvent, (channel) =>
      invoke('plugin:updater|download_and_install', { rid: this.rid, onEvent: channel }),
    );
  }
}

/** The update the feed offers, or null when this version is the newest; fails when the feed cannot be read. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check');
  return metadata === null ? null : new Update(metadata);
}
