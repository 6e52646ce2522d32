// The share dialog's calls to the service: the transcript's public link (look up, create, change its title
// option) and the Notion connection state.
import { apiFetch } from '../../shell/session';

/** The one-time agreement that anyone with a link can read the transcript, kept once for all. */
export const SHARE_AGREED_KEY = 'quellary_share_agreed';

export function readShareAgreed(): boolean {
  try {
    return localStorage.getItem(SHARE_AGREED_KEY) === 'true';
  } catch {
    return false;
  }
}

export function writeShareAgreed(): void {
  try {
    localStorage.setItem(SHARE_AGREED_KEY, 'true');
  } catch {
    // The agreement holds for this time; the next dialog asks again.
  }
}

export interface ShareLinkInfo {
  shareUrl: string;
  showFilename: boolean;
}

const enc = encodeURIComponent;

const sendJson = (method: 'POST' | 'PATCH', transcriptId: string, showFilename: boolean) =>
  apiFetch('/api/share', {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ transcript_id: transcriptId, show_filename: showFilename }),
  });

/** The existing link of the transcript, or null; the answer is read whatever its status. */
export async function lookUpShareLink(transcriptId: string): Promise<ShareLinkInfo | null> {
  const response = await apiFetch(`/api/share?transcript_id=${enc(transcriptId)}`);
  const body = (await response.json()) as { exists?: unknown; share_url?: unknown; show_filename?: unknown } | null;
  if (body?.exists !== true || typeof body.share_url !== 'string' || !body.share_url) return null;
  return { shareUrl: body.share_url, showFilename: body.show_filename !== false };
}

/** Creates the link (or gets the one that exists); a refusal fails with the service's error. */
export async function createShareLink(transcriptId: string, showFilename: boolean): Promise<string> {
  const response = await sendJson('POST', transcriptId, showFilename);
  const body = (await response.json()) as { share_url?: unknown; error?: unknown } | null;
  if (!response.ok) {
    throw new Error(typeof body?.error === 'string' && body.error ? body.error : 'Failed to generate share link');
  }
  if (typeof body?.share_url !== 'string' || !body.share_url) throw new Error('Failed to generate share link');
  return body.share_url;
}

/** Changes whether the shared page shows the title; only the status of the answer counts. */
export async function updateShareTitle(transcriptId: string, showFilename: boolean): Promise<void> {
  const response = await sendJson('PATCH', transcriptId, showFilename);
  if (!response.ok) throw new Error(`Share update failed: ${response.status}`);
}

export interface NotionState {
  connected: boolean;
  existingPageUrl?: string;
}

/** Whether the user's Notion is connected, and the page this transcript went to before, if any. */
export async function fetchNotionState(transcriptId: string): Promise<NotionState> {
  const response = await apiFetch(`/api/notion/pages?transcriptId=${enc(transcriptId)}`);
  const body = (await response.json()) as { connected?: unknown; existingPageUrl?: unknown } | null;
  const state: NotionState = { connected: body?.connected === true };
  if (typeof body?.existingPageUrl === 'string' && body.existingPageUrl) state.existingPageUrl = body.existingPageUrl;
  return state;
}
