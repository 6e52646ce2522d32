// What the host says about the program itself.
import { invoke } from './host';

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

export function getName(): Promise<string> {
  return invoke<string>('plugin:app|name');
}

export function getIdentifier(): Promise<string> {
  return invoke<string>('plugin:app|identifier');
}

/** How the program was packaged, or null when it runs unpackaged. */
export function getBundleType(): Promise<string | null> {
  return invoke<string | null>('plugin:app|bundle_type');
}

export function supportsMultipleWindows(): Promise<boolean> {
  return invoke<boolean>('plugin:app|supports_multiple_windows');
}
