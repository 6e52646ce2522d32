// The files a form may carry: at most three, each at most 5 MiB, of the types the form accepts.

export const MAX_ATTACHMENTS = 3;
export const MAX_ATTACHMENT_BYTES = 5_242_880;

export interface AttachmentRules {
  /** The type prefixes accepted, as the web view reports a file's MIME type. */
  typePrefixes: readonly string[];
  /** The file chooser's filter. */
  accept: string;
  invalidType: { title: string; description: string };
  tooLarge: { title: string; description: string };
}

export const SCREENSHOT_RULES: AttachmentRules = {
  typePrefixes: ['image/'],
  accept: 'image/*',
  invalidType: { title: 'Invalid files', description: 'Only image files are allowed' },
  tooLarge: { title: 'File too large', description: 'Each image must be under 5 MB' },
};

export const DOCUMENT_RULES: AttachmentRules = {
  typePrefixes: ['image/', 'application/pdf', 'text/plain', 'application/msword', 'application/vnd.openxmlformats-officedocument'],
  accept: 'image/*,.pdf,.txt,.doc,.docx',
  invalidType: { title: 'Invalid files', description: 'Only images, PDFs, and documents are allowed' },
  tooLarge: { title: 'File too large', description: 'Each file must be under 5 MB' },
};

export interface PickOutcome<F> {
  /** The new list: the current files, then the accepted new ones, cut to the limit. */
  files: F[];
  /** Some picked file had a type the form does not take. */
  refusedType: boolean;
  /** Some picked file of an accepted type was too large. */
  refusedSize: boolean;
}

/** Adds picked files to the list: the type test, then the size test, then the count limit (silently). */
export function addPicked<F extends { type: string; size: number }>(
  current: readonly F[],
  picked: readonly F[],
  rules: AttachmentRules,
): PickOutcome<F> {
  const typed = picked.filter((file) => rules.typePrefixes.some((prefix) => file.type.startsWith(prefix)));
  const sized = typed.filter((file) => file.size <= MAX_ATTACHMENT_BYTES);
  return {
    files: [...current, ...sized].slice(0, MAX_ATTACHMENTS),
    refusedType: typed.length < picked.length,
    refusedSize: sized.length < typed.length,
  };
}
