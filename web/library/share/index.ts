// Sharing: the share dialog, the editor's button that opens it, and the addresses of the share targets.
export { NotionResendConfirmDialog } from './notion-resend-confirm-dialog';
export { ShareControl } from './share-control';
export type { ShareControlProps } from './share-control';
export { NotionIcon, RedditIcon, WhatsAppIcon } from './share-icons';
export { ShareModal } from './share-modal';
export type { ShareModalProps } from './share-modal';
export { shareTargetUrl } from './share-targets';
