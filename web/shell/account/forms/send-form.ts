import { apiFetch } from '../../session';

/**
 * Posts a form with its files as a multipart body (the boundary is the web view's own) and reads the JSON
 * answer. A failing answer rejects with the service's `error` text, or with the given text when it has none.
 */
export async function sendForm(path: string, form: FormData, failureText: string): Promise<void> {
  const response = await apiFetch(path, { method: 'POST', body: form });
  const body = (await response.json()) as { error?: unknown } | null;
  if (!response.ok) {
    const error = body?.error;
    throw new Error(typeof error === 'string' && error !== '' ? error : failureText);
  }
}

/** The form fields in order, then each file as `<prefix><position>` from 0. */
export function formWithFiles(fields: ReadonlyArray<[string, string]>, prefix: string, files: readonly File[]): FormData {
  const form = new FormData();
  for (const [name, value] of fields) form.append(name, value);
  files.forEach((file, position) => form.append(`${prefix}${position}`, file, file.name));
  return form;
}
