import { LoaderCircle } from 'lucide-react';
import { useState, type ReactNode } from 'react';

import { Button, type ButtonProps } from '../../kit/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../kit/dialog';
import { apiFetch } from '../../session';
import { toast } from '../../toast';
import { useBalance } from './balance-provider';
import { planActivation } from './balance-texts';

export interface ActivateFullPlanButtonProps {
  className?: string;
  size?: ButtonProps['size'];
  /** Called after a successful activation. */
  onSwitched?: () => void;
  children?: ReactNode;
}

// The service adds the plan's hours shortly after the payment; these loads pick them up. They outlive the
// button, which the sidebar drops as soon as a reloaded balance shows no trial.
const RELOADS_AFTER_SWITCH_MS = [3_000, 6_000, 12_000];

function failed(title: string, description: string): void {
  toast({ variant: 'destructive', title, description });
}

/** Ends a running trial early by taking the first payment for the plan, after a confirmation. */
export function ActivateFullPlanButton({ className, size, onSwitched, children }: ActivateFullPlanButtonProps) {
  const { balance, refreshBalance } = useBalance();
  const [open, setOpen] = useState(false);
  const [switching, setSwitching] = useState(false);

  if (balance?.trial_cancelled) return null;
  const plan = planActivation(balance?.plan);

  const activate = async () => {
    setSwitching(true);
    try {
      const response = await apiFetch('/api/polar/trial/switch', { method: 'POST' });
      if (!response.ok) {
        console.error('Trial switch failed:', response.status);
        if (response.status === 402) {
          failed('The payment did not go through', 'Please check your card in Settings, on the Billing tab, and try again.');
        } else {
          failed('Could not activate the full plan', 'Please try again.');
        }
        return;
      }
      setOpen(false);
      toast({ title: 'Your full plan is active', description: 'Your full hours will appear in a moment.' });
      onSwitched?.();
      for (const delay of RELOADS_AFTER_SWITCH_MS) setTimeout(() => void refreshBalance(), delay);
    } catch (error) {
      console.error('Trial switch failed:', error);
      failed('Could not activate the full plan', 'Please try again.');
    } finally {
      setSwitching(false);
    }
  };

  return (
    <>
      <Button className={className} size={size} onClick={() => setOpen(true)}>
        {children ?? 'Activate full plan now'}
      </Button>
      <Dialog
        open={open}
        onOpenChange={(next) => {
          // While the payment is being taken nothing closes the dialog.
          if (!switching) setOpen(next);
        }}
      >
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{plan ? `Activate ${plan.name} plan now?` : 'Activate the full plan now?'}</DialogTitle>
            <DialogDescription>
              {plan
                ? `The first payment for your plan is taken now, and its ${plan.hours}\u00A0hours are added right away.`
                : 'The first payment for your plan is taken now, and its full hours are added right away.'}
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" disabled={switching} onClick={() => setOpen(false)}>
              Not now
            </Button>
            <Button disabled={switching} onClick={() => void activate()}>
              Activate
              {switching && <LoaderCircle className="ml-2 h-4 w-4 animate-spin" aria-hidden="true" />}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}
