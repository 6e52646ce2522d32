import { describe, expect, it } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import {
  isOpenableShareUrl,
  notionAuthorizeUrl,
  notionPushingUrl,
  SHARE_HOSTS,
  shareTargetUrl,
  type SocialTarget,
} from './share-targets';

// A link that would add parameters or cut the address short if it went in unencoded.
const LINK = 'https://share.example/t/a b?x=1&y=2#frag';
const ENC_LINK = 'https%3A%2F%2Fshare.example%2Ft%2Fa%20b%3Fx%3D1%26y%3D2%23frag';
const TITLE = 'Q&A #3: Ünïcode';
const ENC_TITLE = 'Q%26A%20%233%3A%20%C3%9Cn%C3%AFcode';

describe('shareTargetUrl', () => {
  it.each<[SocialTarget, boolean, string]>([
    ['email', true, `mailto:?subject=Transcript%3A%20${ENC_TITLE}&body=Transcript%3A%20${ENC_LINK}`],
    ['email', false, `mailto:?subject=Transcript&body=Transcript%3A%20${ENC_LINK}`],
    ['facebook', true, `${SHARE_HOSTS.facebook}/sharer/sharer.php?u=${ENC_LINK}`],
    ['reddit', true, `${SHARE_HOSTS.reddit}/submit?url=${ENC_LINK}&title=${ENC_TITLE}`],
    ['reddit', false, `${SHARE_HOSTS.reddit}/submit?url=${ENC_LINK}&title=Transcript`],
    ['telegram', true, `${SHARE_HOSTS.telegram}/share/url?url=${ENC_LINK}`],
    ['whatsapp', true, `${SHARE_HOSTS.whatsapp}/?text=${ENC_LINK}`],
    ['x', true, `${SHARE_HOSTS.x}/intent/tweet?url=${ENC_LINK}`],
    ['linkedin', false, `${SHARE_HOSTS.linkedin}/sharing/share-offsite/?url=${ENC_LINK}`],
  ])('%s with the title %s', (target, showTitle, address) => {
    const built = shareTargetUrl(target, { link: LINK, title: TITLE, showTitle });
    expect(built).toBe(address);
    // The link comes back whole from its one parameter, whatever it holds.
    const url = new URL(built);
    if (target !== 'email') expect([...url.searchParams.values()]).toContain(LINK);
    expect(isOpenableShareUrl(built)).toBe(true);
  });
});

describe('the service pages of the Notion flow', () => {
  it('names the connect page and the pushing page with the encoded transcript id', () => {
    expect(notionAuthorizeUrl()).toBe(`${SERVICE_ORIGIN}/api/notion/authorize?desktop=1`);
    expect(notionPushingUrl('t-1&x=2#y')).toBe(`${SERVICE_ORIGIN}/notion-pushing?transcriptId=t-1%26x%3D2%23y`);
    expect(isOpenableShareUrl(notionPushingUrl('t-1'))).toBe(true);
  });
});

describe('isOpenableShareUrl', () => {
  it.each([
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['http://example.com/', false],
    ['not a url', false],
    ['https://example.com/', true],
    ['mailto:?subject=x', true],
  ])('%s: %s', (address, openable) => {
    expect(isOpenableShareUrl(address)).toBe(openable);
  });
});
