// The limit paywall: render LimitReachedDialog with isOpen, onClose, limitType, userPlan and isInsufficient.
// trackFunnelEvent is the funnel sender of every paywall.
export { trackFunnelEvent } from './funnel';
export { LimitReachedDialog } from './limit-reached-dialog';
export type { LimitReachedDialogProps } from './limit-reached-dialog';
export { TOP_UP_PACKS, packHours } from './offers';
export type { LimitType, PackSize, TopUpPack } from './offers';
export { startTopUpCheckout } from './checkout';
export { usePaywallActions } from './use-paywall-actions';
export type { PaywallActions } from './use-paywall-actions';
