// Stand-in of the account side's limit paywall, until it is part of the program: the same component and props,
// with only the dialog's title and a way out. The real module replaces this file and its folder whole.
export { LimitReachedDialog } from './limit-reached-dialog';
export type { LimitReachedDialogProps, LimitType } from './limit-reached-dialog';
