// How the versions select names the original and the translations of a transcript.

/** One version of a transcript family, in the service's order. */
export interface VersionEntry {
  id: string;
  language?: string | null | undefined;
}

export interface VersionLabel {
  id: string;
  label: string;
}

type Names = Readonly<Record<string, string>>;

/** "Original" for a transcript of no language or of detected language, else the language's name or its code. */
export function versionName(language: string | null | undefined, names: Names): string {
  if (!language || language === 'auto') return 'Original';
  return Object.hasOwn(names, language) ? (names[language] as string) : language;
}

/** "<name> ver." for the first version of a name, "<name> ver. <k>" for the k-th. */
export function versionLabels(versions: readonly VersionEntry[], names: Names): VersionLabel[] {
  const seen = new Map<string, number>();
  return versions.map(({ id, language }) => {
    const name = versionName(language, names);
    const count = (seen.get(name) ?? 0) + 1;
    seen.set(name, count);
    return { id, label: count === 1 ? `${name} ver.` : `${name} ver. ${count}` };
  });
}

/** What the closed select shows for the selected transcript. */
export function versionTriggerText(
  loading: boolean,
  labels: readonly VersionLabel[],
  selected: { id: string; language?: string | null | undefined } | null,
  names: Names,
): string {
  if (loading) return 'Loading...';
  const listed = selected ? labels.find((entry) => entry.id === selected.id) : undefined;
  if (listed) return listed.label;
  if (selected?.language) return `${versionName(selected.language, names)} ver.`;
  return 'Version';
}

/** The versions of an answer of the translations list; null when it holds none. */
export function versionsOf(body: unknown): VersionEntry[] | null {
  const versions = (body as { versions?: unknown } | null)?.versions;
  if (!Array.isArray(versions)) return null;
  return versions
    .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null)
    .filter((entry) => typeof entry['id'] === 'string')
    .map((entry) => ({
      id: entry['id'] as string,
      language: typeof entry['language'] === 'string' ? entry['language'] : null,
    }));
}
