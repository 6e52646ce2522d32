import { beforeEach, describe, expect, it } from 'vitest';

import {
  getLocalRecordingStatus,
  LOCAL_RECORDINGS_KEY,
  readLocalRecordings,
  removeLocalRecordingStatus,
  setLocalRecordingStatus,
  type LocalRecordingStatus,
} from './local-recordings';

const FAILED: LocalRecordingStatus = {
  status: 'upload_failed',
  language: 'de',
  outputFormat: 'timestamps',
  enableDiarization: true,
  durationSeconds: 754,
};
const storedMap = () => JSON.parse(localStorage.getItem(LOCAL_RECORDINGS_KEY) ?? 'null') as unknown;

beforeEach(() => localStorage.clear());

describe('the local recordings map', () => {
  it('starts empty, and a first write stores exactly its entry', () => {
    expect(readLocalRecordings()).toEqual({});
    expect(getLocalRecordingStatus('a.mp3')).toBeNull();
    setLocalRecordingStatus('a.mp3', FAILED);
    expect(storedMap()).toEqual({ 'a.mp3': FAILED });
  });

  it('replaces an entry whole, keeps entries of other names, and removes one name alone', () => {
    setLocalRecordingStatus('a.mp3', FAILED);
    setLocalRecordingStatus('b.mp3', { ...FAILED, status: 'saved_locally', originalFilename: 'Interview.m4a' });
    setLocalRecordingStatus('a.mp3', { status: 'uploaded' });
    expect(getLocalRecordingStatus('a.mp3')).toEqual({ status: 'uploaded' });
    expect(Object.keys(readLocalRecordings())).toEqual(['a.mp3', 'b.mp3']);
    removeLocalRecordingStatus('missing.mp3');
    removeLocalRecordingStatus('a.mp3');
    expect(storedMap()).toEqual({ 'b.mp3': { ...FAILED, status: 'saved_locally', originalFilename: 'Interview.m4a' } });
  });

  it.each(['{broken', 'null', '42', '"text"', '[{"status":"uploaded"}]'])('reads the stored text %s as empty, and the next write keeps only its entry', (text) => {
    localStorage.setItem(LOCAL_RECORDINGS_KEY, text);
    expect(getLocalRecordingStatus('a.mp3')).toBeNull();
    expect(getLocalRecordingStatus('0')).toBeNull();
    setLocalRecordingStatus('a.mp3', FAILED);
    expect(storedMap()).toEqual({ 'a.mp3': FAILED });
  });

  it.each(['Meeting 14 Dec é.mp3', 'Ünïcödé 会议.mp3', 'constructor', '__proto__', 'hasOwnProperty'])('keys an entry by the name %s exactly as written', (name) => {
    expect(getLocalRecordingStatus(name)).toBeNull();
    setLocalRecordingStatus(name, FAILED);
    expect(getLocalRecordingStatus(name)).toEqual(FAILED);
    expect(Object.keys(storedMap() as object)).toEqual([name]);
    removeLocalRecordingStatus(name);
    expect(getLocalRecordingStatus(name)).toBeNull();
  });
});
