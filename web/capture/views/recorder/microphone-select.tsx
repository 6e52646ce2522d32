import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../../shell/kit';
import type { Microphone } from '../../types';

// The host lists its fallback device with an empty id, which a select item cannot carry as its value.
const DEFAULT_DEVICE = '(default device)';
const toItem = (id: string) => (id === '' ? DEFAULT_DEVICE : id);
const fromItem = (value: string) => (value === DEFAULT_DEVICE ? '' : value);

/** The listed device to use: the chosen one while it is still listed, else the first (the host's default). */
export function pickMicrophone(list: readonly Microphone[], selected: string): string {
  if (selected !== '' && list.some((microphone) => microphone.id === selected)) return selected;
  return list[0]?.id ?? '';
}

export interface MicrophoneSelectProps {
  microphones: readonly Microphone[];
  value: string;
  onChange: (id: string) => void;
  disabled?: boolean;
}

/** The capture devices by name; the chosen device's id is what a start passes to the host. */
export function MicrophoneSelect({ microphones, value, onChange, disabled }: MicrophoneSelectProps) {
  return (
    <Select value={toItem(value)} onValueChange={(item) => onChange(fromItem(item))} {...(disabled ? { disabled } : {})}>
      <SelectTrigger aria-label="Microphone" className="w-64 max-w-full">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {microphones.map((microphone) => (
          <SelectItem key={toItem(microphone.id)} value={toItem(microphone.id)}>
            {microphone.name}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
