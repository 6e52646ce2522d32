export interface SupportDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

/** The support request form (placeholder until the forms land). */
export function SupportDialog(_props: SupportDialogProps) {
  return null;
}
