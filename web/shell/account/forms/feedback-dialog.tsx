import { CircleCheck, LoaderCircle, Upload, X } from 'lucide-react';
import { useState } from 'react';

import { errorText } from '../../errors';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, Label, Textarea } from '../../kit';
import { toast } from '../../toast';
import { MAX_ATTACHMENTS, SCREENSHOT_RULES } from './attachments';
import { formWithFiles, sendForm } from './send-form';
import { useAttachmentPicker } from './use-attachment-picker';

export interface FeedbackDialogProps {
  isOpen: boolean;
  /** Called once the dialog has reset itself; the owner clears its open flag. */
  onClose: () => void;
}

const FAILED = 'Failed to send feedback';

/** Free-text feedback with up to three screenshots. Its state outlives closing: a request in flight still lands. */
export function FeedbackDialog({ isOpen, onClose }: FeedbackDialogProps) {
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const picker = useAttachmentPicker(SCREENSHOT_RULES, { previews: true });

  const close = () => {
    setText('');
    picker.reset();
    setSent(false);
    onClose();
  };

  const send = async () => {
    if (!text.trim()) {
      toast({ title: 'Feedback required', description: 'Please enter your feedback message', variant: 'destructive' });
      return;
    }
    setSending(true);
    try {
      const form = formWithFiles([['feedback_text', text]], 'screenshot_', picker.attachments.map((a) => a.file));
      await sendForm('/api/feedback', form, FAILED);
      setSent(true);
    } catch (error) {
      console.error('Error sending feedback:', error);
      toast({ title: FAILED, description: errorText(error), variant: 'destructive' });
    } finally {
      setSending(false);
    }
  };

  const thanked = sent && !sending;

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && close()}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{thanked ? 'Thank you!' : 'Send Feedback'}</DialogTitle>
          {!thanked && <DialogDescription>Share your thoughts, report bugs, or suggest features</DialogDescription>}
        </DialogHeader>
        {sending ? (
          <div className="flex justify-center py-8">
            <LoaderCircle className="h-8 w-8 animate-spin text-muted-foreground" aria-label="Sending" />
          </div>
        ) : sent ? (
          <div className="flex flex-col items-center gap-3 text-center">
            <CircleCheck className="h-12 w-12 text-foreground" aria-hidden="true" />
            <p className="text-sm font-medium">Your feedback has been sent!</p>
            <p className="text-sm text-muted-foreground">We'll review it and get back to you if needed.</p>
            <Button onClick={close}>Close</Button>
          </div>
        ) : (
          <div className="space-y-4">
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
              {picker.canAdd && (
                <Button type="button" variant="outline" className="w-full" onClick={picker.choose}>
                  <Upload className="mr-2 h-4 w-4" />
                  Add screenshot ({picker.attachments.length}/{MAX_ATTACHMENTS})
                </Button>
              )}
              <input
                ref={picker.inputRef}
                type="file"
                accept={picker.accept}
                multiple
                hidden
                onChange={picker.onPicked}
              />
            </div>
            <div className="flex flex-col-reverse gap-3 pt-2 sm:flex-row sm:justify-end">
              <Button type="button" variant="outline" onClick={close}>
                Cancel
              </Button>
              <Button type="button" variant="outline" disabled={!text.trim()} onClick={() => void send()}>
                Send Feedback
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
