import { ConfirmDialog } from '../../kit';

export interface SignOutDialogProps {
  isOpen: boolean;
  /** Closes it; also called when the dialog is dismissed. */
  onClose: () => void;
  onConfirm: () => void;
}

export function SignOutDialog(props: SignOutDialogProps) {
  return (
    <ConfirmDialog
      {...props}
      title="Sign out?"
      description="Are you sure you want to sign out of your account?"
      confirm="Sign Out"
    />
  );
}
