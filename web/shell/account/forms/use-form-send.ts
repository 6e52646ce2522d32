import { useState } from 'react';

import { errorText } from '../../errors';
import { toast } from '../../toast';
import { sendForm } from './send-form';

export interface FormSend {
  sending: boolean;
  /** Whether the last send went through (until `reset`). */
  sent: boolean;
  /** Builds the form and posts it; a failure is logged and toasted with the failure text as its title. */
  send: (form: () => FormData) => Promise<void>;
  reset: () => void;
}

/** Posting a form of the account side to `path`, with its sending and sent states. */
export function useFormSend(path: string, failureText: string, logText: string): FormSend {
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);

  const send = async (form: () => FormData) => {
    setSending(true);
    try {
      await sendForm(path, form(), failureText);
      setSent(true);
    } catch (error) {
      console.error(logText, error);
      toast({ title: failureText, description: errorText(error), variant: 'destructive' });
    } finally {
      setSending(false);
    }
  };

  return { sending, sent, send, reset: () => setSent(false) };
}
