import { Upload } from 'lucide-react';

import { Button } from '../../kit';
import { MAX_ATTACHMENTS } from './attachments';
import type { AttachmentPicker } from './use-attachment-picker';

/** "<label> (n/3)" while the list takes more files, and the hidden file input it opens. */
export function AddAttachmentButton({ picker, label }: { picker: AttachmentPicker; label: string }) {
  return (
    <>
      {picker.canAdd && (
        <Button type="button" variant="outline" className="w-full" onClick={picker.choose}>
          <Upload className="mr-2 h-4 w-4" />
          {label} ({picker.attachments.length}/{MAX_ATTACHMENTS})
        </Button>
      )}
      <input ref={picker.inputRef} type="file" accept={picker.accept} multiple hidden onChange={picker.onPicked} />
    </>
  );
}
