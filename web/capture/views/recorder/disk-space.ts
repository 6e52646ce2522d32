import { toast } from '../../../shell/toast';
import { getAvailableDiskSpaceGb, getMinRecordingDiskSpaceGb } from '../../native';

export const NOT_ENOUGH_DISK_SPACE = 'Not enough disk space';

/** The toast's description; the free space is rounded for the eye only, the comparison uses the host's value. */
export function notEnoughSpaceText(freeGb: number, minimumGb: number, purpose: string): string {
  return `Only ${freeGb.toFixed(1)} GB free. At least ${minimumGb} GB is required to ${purpose}.`;
}

/**
 * The first step of a recorder's start: free space against the host's minimum, both asked at once. A query
 * that fails does not stand in the way of the recording.
 */
export async function hasRoomToRecord(tag: string): Promise<boolean> {
  let free: number;
  let minimum: number;
  try {
    [free, minimum] = await Promise.all([getAvailableDiskSpaceGb(), getMinRecordingDiskSpaceGb()]);
  } catch (error) {
    console.warn(tag, 'Could not check the free disk space:', error);
    return true;
  }
  if (!(free < minimum)) return true;
  toast({
    title: NOT_ENOUGH_DISK_SPACE,
    description: notEnoughSpaceText(free, minimum, 'start recording'),
    variant: 'destructive',
  });
  return false;
}
