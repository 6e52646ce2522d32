// The timestamp node: an inline chip at the start of a timed line that moves the player to its moment.
import { mergeAttributes, Node, type NodeViewRendererProps } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin } from '@tiptap/pm/state';
import type { NodeView } from '@tiptap/pm/view';

import { buttonVariants } from '../../../shell/kit/button';
import { cn } from '../../../shell/kit/cn';
import { formatHms } from '../../text/format';
import { nodeViewStopEvent } from './node-view';

export type SeekHandler = (seconds: number) => void;

export interface TimestampOptions {
  onSeek: SeekHandler | undefined;
}

export interface TimestampStorage {
  onSeek: SeekHandler | undefined;
}

declare module '@tiptap/core' {
  interface Storage {
    timestamp: TimestampStorage;
  }
}

export const TIMESTAMP_CHIP_CLASSES = cn(
  buttonVariants({ variant: 'outline', size: 'sm' }),
  'h-6 text-xs font-mono mr-4 !px-2 hover:bg-transparent inline-flex',
);

function secondsFrom(element: HTMLElement): number {
  const value = element.getAttribute('data-seconds');
  const seconds = value ? Number.parseFloat(value) : 0;
  return Number.isFinite(seconds) ? seconds : 0;
}

// A chip is a copy of one made once: copying is much cheaper than building, for thousands of chips. The button
// sits right in the node's element, with no wrapper between: a wrapper element per chip, with an inline style
// of its own, cost a long transcript's load much of its style work.
let chipTemplate: HTMLSpanElement | null = null;
function chipElements(nodeName: string): { dom: HTMLSpanElement; button: HTMLButtonElement } {
  if (chipTemplate?.className !== `node-${nodeName}`) {
    const dom = document.createElement('span');
    dom.className = `node-${nodeName}`;
    dom.contentEditable = 'false';
    const button = document.createElement('button');
    button.type = 'button';
    button.className = TIMESTAMP_CHIP_CLASSES;
    dom.append(button);
    chipTemplate = dom;
  }
  const dom = chipTemplate.cloneNode(true) as HTMLSpanElement;
  return { dom, button: dom.firstChild as HTMLButtonElement };
}

// The chips' clicks are heard once, on the editor's element, rather than by a listener on each of thousands of
// chips; this map finds the chip's view.
const viewOfChip = new WeakMap<Element, TimestampView>();

function onChipClick(event: MouseEvent): void {
  const chip = event.target instanceof Element ? event.target.closest('.node-timestamp > button') : null;
  const view = chip ? viewOfChip.get(chip) : undefined;
  if (view) view.pressed(event);
}

class TimestampView implements NodeView {
  readonly dom: HTMLSpanElement;
  private readonly button: HTMLButtonElement;
  private node: ProseMirrorNode;

  constructor(props: NodeViewRendererProps) {
    this.node = props.node;
    const { dom, button } = chipElements(props.node.type.name);
    this.dom = dom;
    this.button = button;
    this.onSeek = () => props.editor.storage.timestamp?.onSeek;
    viewOfChip.set(this.button, this);
    this.draw();
  }

  private readonly onSeek: () => SeekHandler | undefined;

  pressed(event: MouseEvent): void {
    event.preventDefault();
    event.stopPropagation();
    const onSeek = this.onSeek();
    if (onSeek && this.hasAudio()) onSeek(Number(this.node.attrs.seconds) || 0);
  }

  private hasAudio(): boolean {
    const url = this.node.attrs.audioUrl;
    return typeof url === 'string' && url !== '';
  }

  private draw(): void {
    this.button.textContent = `[${formatHms(Number(this.node.attrs.seconds) || 0)}]`;
    this.button.disabled = !this.hasAudio();
    this.button.title = this.hasAudio() ? 'Click to jump to this moment' : 'Audio not available';
  }

  update(node: ProseMirrorNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.draw();
    return true;
  }

  stopEvent(event: Event): boolean {
    return nodeViewStopEvent(this.dom, this.node, event);
  }

  ignoreMutation(): boolean {
    return true;
  }
}

export const Timestamp = Node.create<TimestampOptions, TimestampStorage>({
  name: 'timestamp',
  group: 'inline',
  inline: true,
  atom: true,

  addOptions() {
    return { onSeek: undefined };
  },

  addStorage() {
    return { onSeek: this.options.onSeek };
  },

  addAttributes() {
    return {
      seconds: {
        default: 0,
        parseHTML: secondsFrom,
        renderHTML: (attributes) => ({ 'data-seconds': String(attributes.seconds) }),
      },
      audioUrl: {
        default: null,
        parseHTML: (element) => element.getAttribute('data-audio-url'),
        renderHTML: (attributes) => (attributes.audioUrl == null ? {} : { 'data-audio-url': String(attributes.audioUrl) }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'span[data-type="timestamp"][data-seconds]', priority: 100 }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['span', mergeAttributes({ 'data-type': 'timestamp' }, HTMLAttributes)];
  },

  addNodeView() {
    return (props) => new TimestampView(props);
  },

  addProseMirrorPlugins() {
    return [
      new Plugin({
        view(view) {
          view.dom.addEventListener('click', onChipClick);
          return { destroy: () => view.dom.removeEventListener('click', onChipClick) };
        },
      }),
    ];
  },
});
