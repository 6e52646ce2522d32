// The two questions a translation may ask before it runs.
import { ConfirmDialog } from '../../shell/kit/confirm-dialog';

export interface ConfirmDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
}

/** Asked when the target language has a translation already. */
export function RetranslateConfirmDialog(props: ConfirmDialogProps) {
  return (
    <ConfirmDialog
      {...props}
      className="max-w-md"
      title="Re-translate this language?"
      description="A translation for this language already exists. Do you want to translate it again? A new translation will be made and replace the existing one."
      confirm="Re-translate"
    />
  );
}

/** Asked when the transcript is already in the target language. */
export function SameLanguageConfirmDialog({ languageName, ...props }: ConfirmDialogProps & { languageName: string }) {
  return (
    <ConfirmDialog
      {...props}
      className="max-w-md"
      title={`Translate to ${languageName} anyway?`}
      description={`This transcript is already marked as ${languageName}.`}
      confirm="Translate anyway"
    />
  );
}
