// The versions of the selected transcript's family, and the switch between them. The list is fetched only when
// the selection leaves it; an answer that arrives after the selection has moved on is dropped, so the list of
// another family never stays in place.
import { useCallback, useEffect, useRef, useState } from 'react';

import { apiFetch } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { fetchTranscriptRecord, selectedFromRecord } from './transcript-records';
import { versionsOf, type VersionEntry } from './version-labels';

export interface TranscriptVersions {
  versions: VersionEntry[];
  loading: boolean;
  /** Selects the version; nothing happens for the one already selected. */
  choose(id: string): Promise<void>;
}

export function useTranscriptVersions(selectedId: string | null): TranscriptVersions {
  const [versions, setVersions] = useState<VersionEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const listed = useRef<VersionEntry[]>([]);
  const request = useRef(0);

  const show = useCallback((list: VersionEntry[]) => {
    listed.current = list;
    setVersions(list);
  }, []);

  useEffect(() => {
    if (!selectedId) {
      request.current += 1;
      show([]);
      setLoading(false);
      return;
    }
    // A switch inside the family keeps the list.
    if (listed.current.some((version) => version.id === selectedId)) return;
    const ticket = ++request.current;
    show([]);
    setLoading(true);
    void (async () => {
      try {
        const response = await apiFetch(`/api/transcripts/${encodeURIComponent(selectedId)}/translations`);
        if (!response.ok) throw new Error(`status ${response.status}`);
        const list = versionsOf(await response.json());
        if (list && ticket === request.current) show(list);
      } catch (error) {
        console.error('Failed to fetch translations:', error);
      } finally {
        if (ticket === request.current) setLoading(false);
      }
    })();
  }, [selectedId, show]);

  const choose = useCallback(async (id: string) => {
    const store = useTranscriptStore.getState();
    const from = store.selectedTranscript?.id;
    if (id === from) return;
    try {
      const record = await fetchTranscriptRecord(id);
      // The user may have moved on while the version loaded: the later choice stands.
      if (useTranscriptStore.getState().selectedTranscript?.id !== from) return;
      useTranscriptStore.getState().setSelectedTranscript(selectedFromRecord(record, 'version'));
    } catch (error) {
      console.error('Failed to switch version:', error);
    }
  }, []);

  return { versions, loading, choose };
}
