export {
  dismissToast,
  toast,
  TOAST_LIMIT,
  TOAST_REMOVE_DELAY,
  TOAST_REMOVE_DELAY_DESTRUCTIVE,
  useToast,
} from './toast-store';
export type { ToastHandle, ToastOptions, ToastRecord, ToastVariant } from './toast-store';
export { Toaster } from './toaster';
