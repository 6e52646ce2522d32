// The addresses that hand a public transcript link to e-mail and to the share pages of social services, and the
// service's own Notion pages. Every value that goes into an address is percent-encoded, so a link that holds
// "&" or "#" stays one value and never adds parameters of its own.
import { SERVICE_ORIGIN } from '../../shell/config';

export type SocialTarget = 'email' | 'facebook' | 'reddit' | 'telegram' | 'whatsapp' | 'x' | 'linkedin';

/** The share pages of the social services. */
export const SHARE_HOSTS = {
  facebook: 'https://www.facebook.com',
  reddit: 'https://www.reddit.com',
  telegram: 'https://t.me',
  whatsapp: 'https://wa.me',
  x: 'https://x.com',
  linkedin: 'https://www.linkedin.com',
} as const;

export interface ShareSubject {
  /** The public link of the transcript. */
  link: string;
  /** The transcript's title, its file name without the extension. */
  title: string;
  /** "Show title on shared page": the title is handed on only while it is on. */
  showTitle: boolean;
}

const enc = encodeURIComponent;

/** The address that one target opens for the subject. */
export function shareTargetUrl(target: SocialTarget, { link, title, showTitle }: ShareSubject): string {
  switch (target) {
    case 'email': {
      const subject = showTitle ? `Transcript: ${title}` : 'Transcript';
      return `mailto:?subject=${enc(subject)}&body=${enc(`Transcript: ${link}`)}`;
    }
    case 'facebook':
      return `${SHARE_HOSTS.facebook}/sharer/sharer.php?u=${enc(link)}`;
    case 'reddit':
      return `${SHARE_HOSTS.reddit}/submit?url=${enc(link)}&title=${enc(showTitle ? title : 'Transcript')}`;
    case 'telegram':
      return `${SHARE_HOSTS.telegram}/share/url?url=${enc(link)}`;
    case 'whatsapp':
      return `${SHARE_HOSTS.whatsapp}/?text=${enc(link)}`;
    case 'x':
      return `${SHARE_HOSTS.x}/intent/tweet?url=${enc(link)}`;
    case 'linkedin':
      return `${SHARE_HOSTS.linkedin}/sharing/share-offsite/?url=${enc(link)}`;
  }
}

/** The service's page that connects the user's Notion account. */
export function notionAuthorizeUrl(): string {
  return `${SERVICE_ORIGIN}/api/notion/authorize?desktop=1`;
}

/** The service's page that sends the transcript to the user's Notion workspace. */
export function notionPushingUrl(transcriptId: string): string {
  return `${SERVICE_ORIGIN}/notion-pushing?transcriptId=${enc(transcriptId)}`;
}

function parse(address: string): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

/**
 * Whether an address built here may be handed to the system: an https: page, a mailto: message, or a page of
 * the service itself (whose origin is a setting, plain http on the local service).
 */
export function isOpenableShareUrl(address: string): boolean {
  const url = parse(address);
  if (!url) return false;
  if (url.protocol === 'https:' || url.protocol === 'mailto:') return true;
  return url.origin === parse(SERVICE_ORIGIN)?.origin;
}
