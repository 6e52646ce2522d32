// TEMPORARY: what the list uses of the capture side and the account side, until their modules are on main.
// Each export has the signature of the module that will take its place; nothing else imports them directly.
import type { ComponentType } from 'react';

import { invoke } from '../../platform';
import type { LocalRecordingStatus, Recording } from './entries';
import type { RetryBalance, UploadServices } from './retry';

export const nativeCommands = {
  getRecordings: () => invoke<Recording[]>('get_recordings'),
  deleteRecording: (filePath: string) => invoke<void>('delete_recording', { filePath }),
  renameRecording: (oldPath: string, newName: string) => invoke<string>('rename_recording', { oldPath, newName }),
  showRecordingInFolder: (filePath: string) => invoke<void>('show_recording_in_folder', { filePath }),
  openRecordingsFolder: () => invoke<void>('open_recordings_folder'),
};

const MAP_KEY = 'quellary_local_recordings';
function readMap(): Record<string, LocalRecordingStatus> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(MAP_KEY) ?? '{}');
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, LocalRecordingStatus>) : {};
  } catch {
    return {};
  }
}
export function getLocalRecordingStatus(fileName: string): LocalRecordingStatus | null {
  const map = readMap();
  return Object.prototype.hasOwnProperty.call(map, fileName) ? (map[fileName] ?? null) : null;
}
export function setLocalRecordingStatus(fileName: string, status: LocalRecordingStatus): void {
  const map = readMap();
  Object.defineProperty(map, fileName, { value: status, enumerable: true, writable: true, configurable: true });
  localStorage.setItem(MAP_KEY, JSON.stringify(map));
}
export function removeLocalRecordingStatus(fileName: string): void {
  const map = readMap();
  delete map[fileName];
  localStorage.setItem(MAP_KEY, JSON.stringify(map));
}

export async function withRetry<T>(operation: () => Promise<T>, retries = 3, baseMs = 2000): Promise<T> {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await operation();
    } catch (error) {
      const status = (error as { status?: number }).status;
      if ((status !== undefined && status >= 400 && status < 500 && status !== 429) || attempt >= retries) throw error;
      await new Promise((resolve) => setTimeout(resolve, baseMs * 2 ** attempt));
    }
  }
}

export async function uploadServices(): Promise<UploadServices> {
  throw new Error('The upload pipeline is not built yet');
}

export function useBalance(): { balance: (RetryBalance & { plan?: string }) | null; refreshBalance: () => Promise<unknown> } {
  return { balance: null, refreshBalance: async () => null };
}

export interface PaywallProps {
  isOpen: boolean;
  onClose: () => void;
  userPlan: string;
}
export const LimitReachedDialog: ComponentType<PaywallProps & { limitType: 'transcription' | 'ai_credits' }> = () => null;
export const InsufficientTimeDialog: ComponentType<PaywallProps & { fileDuration: number; remainingTime: number; fileName: string }> = () => null;
