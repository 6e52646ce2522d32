import { X } from 'lucide-react';
import { useState } from 'react';

import { Button, Label, Textarea } from '../../kit';
import { toast } from '../../toast';
import { AddAttachmentButton } from './add-attachment-button';
import { SCREENSHOT_RULES } from './attachments';
import { formWithFiles } from './send-form';
import { SendingFormDialog } from './sending-form-dialog';
import { useAttachmentPicker } from './use-attachment-picker';
import { useFormSend } from './use-form-send';

export interface FeedbackDialogProps {
  isOpen: boolean;
  /** Called once the dialog has reset itself; the owner clears its open flag. */
  onClose: () => void;
}

/** Free-text feedback with up to three screenshots. Its state outlives closing: a request in flight still lands. */
export function FeedbackDialog({ isOpen, onClose }: FeedbackDialogProps) {
  const [text, setText] = useState('');
  const sending = useFormSend('/api/feedback', 'Failed to send feedback', 'Error sending feedback:');
  const picker = useAttachmentPicker(SCREENSHOT_RULES, { previews: true });

  const close = () => {
    setText('');
    picker.reset();
    sending.reset();
    onClose();
  };

  const send = async () => {
    if (!text.trim()) {
      toast({ title: 'Feedback required', description: 'Please enter your feedback message', variant: 'destructive' });
      return;
    }
    await sending.send(() => formWithFiles([['feedback_text', text]], 'screenshot_', picker.attachments.map((a) => a.file)));
  };

  return (
    <SendingFormDialog
      isOpen={isOpen}
      onClose={close}
      className="sm:max-w-md"
      title="Send Feedback"
      description="Share your thoughts, report bugs, or suggest features"
      sending={sending.sending}
      sent={sending.sent}
      sentTitle="Thank you!"
      sentLines={['Your feedback has been sent!', "We'll review it and get back to you if needed."]}
      sendLabel="Send Feedback"
      canSend={Boolean(text.trim())}
      onSend={() => void send()}
    >
      <div className="space-y-2">
        <Label htmlFor="feedback">Your feedback</Label>
        <Textarea
          id="feedback"
          rows={6}
          className="resize-none"
          placeholder="Tell us what you think, report a bug, or suggest a feature..."
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
      </div>
      <div className="space-y-2">
        <Label>Screenshots (optional, max 3)</Label>
        {picker.attachments.length > 0 && (
          <div className="grid grid-cols-3 gap-2">
            {picker.attachments.map((attachment, index) => (
              <div key={attachment.previewUrl ?? index} className="group relative">
                <img
                  src={attachment.previewUrl ?? undefined}
                  alt={`Screenshot ${index + 1}`}
                  className="h-20 w-full rounded-md border object-cover"
                />
                <Button
                  type="button"
                  variant="destructive"
                  size="icon"
                  className="absolute -right-2 -top-2 h-6 w-6 rounded-full p-0 opacity-0 transition-opacity group-hover:opacity-100"
                  aria-label={`Remove screenshot ${index + 1}`}
                  onClick={() => picker.remove(index)}
                >
                  <X className="h-3 w-3" />
                </Button>
              </div>
            ))}
          </div>
        )}
        <AddAttachmentButton picker={picker} label="Add screenshot" />
      </div>
    </SendingFormDialog>
  );
}
