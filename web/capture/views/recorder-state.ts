/** What a recorder view reports of itself; the stage after a stop (converting, uploading) counts as idle. */
export type RecorderState = 'idle' | 'recording' | 'paused';
