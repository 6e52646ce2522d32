import { X } from 'lucide-react';
import { useState } from 'react';

import {
  Button,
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
import { AddAttachmentButton } from './add-attachment-button';
import { DOCUMENT_RULES } from './attachments';
import { formWithFiles } from './send-form';
import { SendingFormDialog } from './sending-form-dialog';
import { useAttachmentPicker } from './use-attachment-picker';
import { useFormSend } from './use-form-send';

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

/** A support request: category, subject, message and up to three files. Its state outlives closing. */
export function SupportDialog({ isOpen, onClose }: SupportDialogProps) {
  const [subject, setSubject] = useState('');
  const [category, setCategory] = useState('');
  const [message, setMessage] = useState('');
  const sending = useFormSend('/api/support', 'Failed to send support request', 'Error sending support request:');
  const picker = useAttachmentPicker(DOCUMENT_RULES);

  const close = () => {
    setSubject('');
    setCategory('');
    setMessage('');
    picker.reset();
    sending.reset();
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
    await sending.send(() =>
      formWithFiles(
        [
          ['subject', subject],
          ['category', category],
          ['message', message],
        ],
        'attachment_',
        picker.attachments.map((a) => a.file),
      ),
    );
  };

  const complete = Boolean(subject.trim() && category && message.trim());

  return (
    <SendingFormDialog
      isOpen={isOpen}
      onClose={close}
      className="sm:max-w-xl"
      title="Contact Support"
      description="We're here to help. Describe your issue and we'll get back to you."
      sending={sending.sending}
      sent={sending.sent}
      sentTitle="Request Sent!"
      sentLines={['Your support request has been sent!', SUPPORT_RESPONSE_NOTE]}
      sendLabel="Send Request"
      canSend={complete}
      onSend={() => void send()}
    >
      <div className="space-y-2">
        <Label htmlFor="category">Category</Label>
        {/* One element for the form's life, so that choosing keeps the keyboard on it; the empty value of a reset
            brings the placeholder back. */}
        <Select value={category} onValueChange={setCategory}>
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
        <AddAttachmentButton picker={picker} label="Add file" />
      </div>
      {category && <p className="text-xs text-muted-foreground">{SUPPORT_RESPONSE_NOTE}</p>}
    </SendingFormDialog>
  );
}
