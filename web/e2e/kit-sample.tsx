// A page of the browser tests' own build only: the kit's overlays as a view would compose them, so that their
// stacking, widths and breakpoints can be checked where layout is real.
import '../shell/theme.css';

import { useState } from 'react';
import { createRoot } from 'react-dom/client';

import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Label,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from '../shell/kit';

function Sample() {
  const [category, setCategory] = useState('');
  return (
    <Dialog open>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Contact Support</DialogTitle>
          <DialogDescription>Describe your issue.</DialogDescription>
        </DialogHeader>
        <Label htmlFor="category">Category</Label>
        <Select value={category} onValueChange={setCategory}>
          <SelectTrigger id="category">
            <SelectValue placeholder="Select a category" />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="general">General Question</SelectItem>
            <SelectItem value="bug">Bug Report with a label longer than the trigger is wide, by far</SelectItem>
            <SelectItem value="billing">Billing Issue</SelectItem>
          </SelectContent>
        </Select>
        <DialogFooter>
          <Button variant="outline">Cancel</Button>
          <Button>Send Request</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

createRoot(document.getElementById('root') as HTMLElement).render(<Sample />);
