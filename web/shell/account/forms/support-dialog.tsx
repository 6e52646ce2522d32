import { CircleCheck, LoaderCircle, Upload, X } from 'lucide-react';
import { useState } from 'react';

import { errorText } from '../../errors';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Textarea,
} from '../../kit';
import { toast } from '../../toast';
import { DOCUMENT_RULES, MAX_ATTACHMENTS } from './attachments';
import { formWithFiles, sendForm } from './send-form';
import { useAttachmentPicker } from './use-attachment-picker';

export const SUPPORT_CATEGORIES = [
  { value: 'general', label: 'General Question' },
  { value: 'bug', label: 'Bug Report' },
  { value: 'billing', label: 'Billing Issue' },
  { value: 'refund', label: 'Refund Request' },
] as const;

export const SUPPORT_RESPONSE_NOTE = 'Response may take up to 7 days.';

export interface SupportDialogProps {
  isOpen: boolean;
  /** Called once the dialog has reset itself; the owner clears its open flag. */
  onClose: () => void;
}

const FAILED = 'Failed to send support request';

/** A support request: category, subject, message and up to three files. Its state outlives closing. */
export function SupportDialog({ isOpen, onClose }: SupportDialogProps) {
  const [subject, setSubject] = useState('');
  const [category, setCategory] = useState('');
  const [message, setMessage] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const picker = useAttachmentPicker(DOCUMENT_RULES);

  const close = () => {
    setSubject('');
    setCategory('');
    setMessage('');
    picker.reset();
    setSent(false);
    onClose();
  };

  const send = async () => {
    if (!subject.trim()) {
      toast({ title: 'Subject required', description: 'Please enter a subject for your support request', variant: 'destructive' });
      return;
    }
    if (!category) {
      toast({ title: 'Category required', description: 'Please select a category', variant: 'destructive' });
      return;
    }
    if (!message.trim()) {
      toast({ title: 'Message required', description: 'Please enter your support message', variant: 'destructive' });
      return;
    }
    setSending(true);
    try {
      const form = formWithFiles(
        [
          ['subject', subject],
          ['category', category],
          ['message', message],
        ],
        'attachment_',
        picker.attachments.map((a) => a.file),
      );
      await sendForm('/api/support', form, FAILED);
      setSent(true);
    } catch (error) {
      console.error('Error sending support request:', error);
      toast({ title: FAILED, description: errorText(error), variant: 'destructive' });
    } finally {
      setSending(false);
    }
  };

  const confirmed = sent && !sending;
  const complete = Boolean(subject.trim() && category && message.trim());

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && close()}>
      <DialogContent className="sm:max-w-xl">
        <DialogHeader>
          <DialogTitle>{confirmed ? 'Request Sent!' : 'Contact Support'}</DialogTitle>
          {!confirmed && <DialogDescription>We're here to help. Describe your issue and we'll get back to you.</DialogDescription>}
        </DialogHeader>
        {sending ? (
          <div className="flex justify-center py-8">
            <LoaderCircle className="h-8 w-8 animate-spin text-muted-foreground" aria-label="Sending" />
          </div>
        ) : sent ? (
          <div className="flex flex-col items-center gap-3 text-center">
            <CircleCheck className="h-12 w-12 text-foreground" aria-hidden="true" />
            <p className="text-sm font-medium">Your support request has been sent!</p>
            <p className="text-sm text-muted-foreground">{SUPPORT_RESPONSE_NOTE}</p>
            <Button onClick={close}>Close</Button>
          </div>
        ) : (
          <div className="space-y-4">
            <div className="space-y-2">
              <Label htmlFor="category">Category</Label>
              {/* Keyed by emptiness, so that a reset brings the placeholder back. */}
              <Select key={category === '' ? 'none' : 'chosen'} value={category || undefined} onValueChange={setCategory}>
                <SelectTrigger id="category">
                  <SelectValue placeholder="Select a category" />
                </SelectTrigger>
                <SelectContent>
                  {SUPPORT_CATEGORIES.map((item) => (
                    <SelectItem key={item.value} value={item.value}>
                      {item.label}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>
            <div className="space-y-2">
              <Label htmlFor="subject">Subject</Label>
              <Input
                id="subject"
                placeholder="Brief description of your issue"
                value={subject}
                onChange={(event) => setSubject(event.target.value)}
              />
            </div>
            <div className="space-y-2">
              <Label htmlFor="message">Message</Label>
              <Textarea
                id="message"
                rows={6}
                className="resize-none"
                placeholder="Provide as much detail as possible..."
                value={message}
                onChange={(event) => setMessage(event.target.value)}
              />
            </div>
            <div className="space-y-2">
              <Label>Attachments (optional, max 3)</Label>
              {picker.attachments.length > 0 && (
                <ul className="space-y-2">
                  {picker.attachments.map((attachment, index) => (
                    <li key={index} className="flex items-center gap-2 rounded-md border bg-muted/50 p-2">
                      <span className="flex-1 truncate text-sm">{attachment.file.name}</span>
                      <Button
                        type="button"
                        variant="ghost"
                        size="icon"
                        className="h-6 w-6 p-0 text-muted-foreground hover:text-destructive"
                        aria-label={`Remove ${attachment.file.name}`}
                        onClick={() => picker.remove(index)}
                      >
                        <X className="h-3 w-3" />
                      </Button>
                    </li>
                  ))}
                </ul>
              )}
              {picker.canAdd && (
                <Button type="button" variant="outline" className="w-full" onClick={picker.choose}>
                  <Upload className="mr-2 h-4 w-4" />
                  Add file ({picker.attachments.length}/{MAX_ATTACHMENTS})
                </Button>
              )}
              <input ref={picker.inputRef} type="file" accept={picker.accept} multiple hidden onChange={picker.onPicked} />
            </div>
            {category && <p className="text-xs text-muted-foreground">{SUPPORT_RESPONSE_NOTE}</p>}
            <div className="flex flex-col-reverse gap-3 pt-2 sm:flex-row sm:justify-end">
              <Button type="button" variant="outline" onClick={close}>
                Cancel
              </Button>
              <Button type="button" variant="outline" disabled={!complete} onClick={() => void send()}>
                Send Request
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
