import { useEffect } from 'react';

import { Toast, ToastClose, ToastDescription, ToastProvider, ToastTitle, ToastViewport } from '../kit/toast';
import { useToast } from './toast-store';

/**
 * Draws the toast list. On the sign-in screen only the toasts meant for it are drawn, and the others are
 * closed so that they leave on their usual schedule.
 */
export function Toaster({ loginScreen = false }: { loginScreen?: boolean }) {
  const { toasts, dismiss } = useToast();

  useEffect(() => {
    if (!loginScreen) return;
    for (const t of toasts) if (!t.showOnLogin && t.open) dismiss(t.id);
  }, [loginScreen, toasts, dismiss]);

  const visible = loginScreen ? toasts.filter((t) => t.showOnLogin) : toasts;
  return (
    <ToastProvider>
      {visible.map(({ id, title, description, action, persistent, showOnLogin: _login, variant, ...props }) => (
        <Toast key={id} variant={variant ?? 'default'} {...props} {...(persistent ? { duration: Infinity } : {})}>
          <div className="grid gap-1">
            {title && <ToastTitle>{title}</ToastTitle>}
            {description && <ToastDescription>{description}</ToastDescription>}
          </div>
          {action}
          <ToastClose />
        </Toast>
      ))}
      <ToastViewport />
    </ToastProvider>
  );
}
