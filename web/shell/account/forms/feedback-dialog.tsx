export interface FeedbackDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

/** The feedback form (placeholder until the forms land). */
export function FeedbackDialog(_props: FeedbackDialogProps) {
  return null;
}
