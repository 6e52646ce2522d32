// What a drop or a pick goes through before any file of it is queued: the free space of the recordings volume,
// once, and the size of each file. Files are not checked against the dialog's extensions: the conversion judges.
import { toast } from '../../../shell/toast';
import { DESKTOP_MAX_FILE_SIZE_GB, getAvailableDiskSpaceGb, getFileSizeMb, MIN_DISK_SPACE_GB } from '../../native';
import { NOT_ENOUGH_DISK_SPACE, notEnoughSpaceText } from '../recorder/disk-space';

const TAG = '[UploadZone]';

/** The extensions of the dialog's "Audio & Video" filter, in its order. */
export const MEDIA_EXTENSIONS = [
  'mp3', 'wav', 'flac', 'aac', 'ogg', 'wma', 'm4a', 'opus', 'aiff', 'alac', 'ape', 'm4b', 'wv', 'ac3', 'amr',
  'mp4', 'mkv', 'avi', 'mov', 'wmv', 'webm', 'flv', 'm4v', 'mpeg', 'mpg', '3gp', 'ts', 'mts', 'vob',
] as const;

export const OPEN_FILTERS = [
  { name: 'Audio & Video', extensions: [...MEDIA_EXTENSIONS] },
  { name: 'All Files', extensions: ['*'] },
];

/** A file's name: the last segment of its path, or "unknown". */
export function sourceNameOf(path: string): string {
  return path.split(/[/\\]/).pop() || 'unknown';
}

export interface AcceptedFile {
  path: string;
  name: string;
}

/**
 * The files of a drop or pick that may be queued, in their order. Too large a file opens the size dialog (a later
 * one shows its own size instead) without holding up the others.
 */
export async function acceptFiles(paths: readonly string[], showTooLarge: (sizeGb: number) => void): Promise<AcceptedFile[]> {
  try {
    const free = await getAvailableDiskSpaceGb();
    if (free < MIN_DISK_SPACE_GB) {
      toast({
        title: NOT_ENOUGH_DISK_SPACE,
        description: notEnoughSpaceText(free, MIN_DISK_SPACE_GB, 'process files'),
        variant: 'destructive',
      });
      return [];
    }
  } catch (error) {
    console.warn(TAG, 'Could not check the free disk space:', error);
  }

  const accepted: AcceptedFile[] = [];
  for (const path of paths) {
    const name = sourceNameOf(path);
    let sizeGb: number;
    try {
      sizeGb = (await getFileSizeMb(path)) / 1024;
    } catch (error) {
      console.error(TAG, `Could not read the size of ${path}:`, error);
      toast({ title: 'Cannot read file', description: `Could not access ${name}`, variant: 'destructive' });
      continue;
    }
    if (sizeGb > DESKTOP_MAX_FILE_SIZE_GB) {
      console.warn(TAG, `${name} is ${sizeGb.toFixed(1)} GB, above the limit`);
      showTooLarge(sizeGb);
      continue;
    }
    accepted.push({ path, name });
  }
  return accepted;
}
