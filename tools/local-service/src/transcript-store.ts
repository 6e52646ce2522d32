// The transcripts of every account, as the service keeps them: the records that the list pages through, that
// the client creates, renames and deletes, and that jobs fill in. One store, shared by every route module.
import type { ServiceContext } from './context.ts';

export interface Segment {
  start: number;
  end: number;
  text: string;
  speaker?: number | null;
}

/** One transcript as stored; `audio_key` names its audio in the object store. */
export interface StoredTranscript {
  id: string;
  account: string;
  filename: string;
  /** Hours. */
  duration: number;
  created_at: string;
  language: string;
  output_format: string;
  enable_diarization: boolean;
  transcript_text?: string;
  raw_transcript_with_timestamps?: Segment[];
  audio_key?: string;
  original_file_url?: string;
  status?: string;
  error_code?: string;
  error_message?: string;
  is_translation?: boolean;
  original_transcript_id?: string;
}

const byListOrder = (a: StoredTranscript, b: StoredTranscript) =>
  Date.parse(b.created_at) - Date.parse(a.created_at) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export interface TranscriptPage {
  items: StoredTranscript[];
  /** Where the next page starts; null on the last page. */
  next: string | null;
}

/** The cursor is the position of the last row of a page, so that rows added meanwhile shift nothing. */
function encodeCursor(row: StoredTranscript): string {
  return Buffer.from(JSON.stringify([row.created_at, row.id])).toString('base64url');
}

function decodeCursor(cursor: string): [string, string] | null {
  try {
    const value: unknown = JSON.parse(Buffer.from(cursor, 'base64url').toString('utf8'));
    if (Array.isArray(value) && value.length === 2 && typeof value[0] === 'string' && typeof value[1] === 'string') {
      return [value[0], value[1]];
    }
  } catch {
    // Not one of ours.
  }
  return null;
}

export class TranscriptStore {
  private rows = new Map<string, StoredTranscript>();

  constructor(context: ServiceContext) {
    context.onReset(() => this.rows.clear());
  }

  get(account: string, id: string): StoredTranscript | undefined {
    const row = this.rows.get(id);
    return row && row.account === account ? row : undefined;
  }

  /** Any account's record by id, for the service's own work (jobs). */
  byId(id: string): StoredTranscript | undefined {
    return this.rows.get(id);
  }

  put(row: StoredTranscript): StoredTranscript {
    this.rows.set(row.id, row);
    return row;
  }

  delete(account: string, id: string): boolean {
    if (!this.get(account, id)) return false;
    this.rows.delete(id);
    // A transcript's translations go with it.
    for (const [key, row] of this.rows) {
      if (row.account === account && row.original_transcript_id === id) this.rows.delete(key);
    }
    return true;
  }

  deleteAll(account: string): number {
    let count = 0;
    for (const [key, row] of this.rows) {
      if (row.account === account) {
        this.rows.delete(key);
        count += 1;
      }
    }
    return count;
  }

  all(account: string): StoredTranscript[] {
    return [...this.rows.values()].filter((row) => row.account === account).sort(byListOrder);
  }

  /** The 1-based position of the row among the account's transcripts of the same file name, oldest first. */
  nameIndex(row: StoredTranscript): number {
    const same = [...this.rows.values()]
      .filter((other) => other.account === row.account && other.filename === row.filename)
      .sort((a, b) => -byListOrder(a, b));
    return same.findIndex((other) => other.id === row.id) + 1;
  }

  /** A page in list order after the cursor; null when the cursor is not one this store gave out. */
  page(account: string, limit: number, cursor: string | null): TranscriptPage | null {
    const rows = this.all(account);
    let start = 0;
    if (cursor !== null) {
      const position = decodeCursor(cursor);
      if (!position) return null;
      const [createdAt, id] = position;
      const marker = { created_at: createdAt, id } as StoredTranscript;
      start = rows.findIndex((row) => byListOrder(row, marker) > 0);
      if (start === -1) start = rows.length;
    }
    const items = rows.slice(start, start + limit);
    const last = items.at(-1);
    return { items, next: last && start + limit < rows.length ? encodeCursor(last) : null };
  }
}
