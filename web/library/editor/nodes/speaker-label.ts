// The speaker label node: a block-level coloured chip that opens a speaker's turn; a click renames the speaker.
import { mergeAttributes, Node, type Editor, type NodeViewRendererProps } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import type { NodeView } from '@tiptap/pm/view';

import { isSpeakerColorClass, SPEAKER_CHIP_CLASS, speakerColorForName } from '../../text/colors';
import { createNodeViewDom, nodeViewStopEvent } from './node-view';

export const DEFAULT_SPEAKER_NAME = 'Speaker 1';
export const SPEAKER_NAME_MAX_LENGTH = 40;

/**
 * Called after a label gave itself the new name. `position` is where that label stands, when known, so that
 * the caller can tell it from labels that bore the new name already.
 */
export type RenameHandler = (oldName: string, newName: string, position?: number) => unknown;

export interface SpeakerLabelOptions {
  onRename: RenameHandler | undefined;
}

export interface SpeakerLabelStorage {
  onRename: RenameHandler | undefined;
}

declare module '@tiptap/core' {
  interface Storage {
    speakerLabel: SpeakerLabelStorage;
  }
  interface Commands<ReturnType> {
    speakerLabel: {
      /** Gives every label named exactly `oldName` the new name, in one transaction; their colours stay. */
      renameSpeaker: (oldName: string, newName: string) => ReturnType;
    };
  }
}

/** Where the labels named exactly `name` stand. */
export function speakerLabelPositions(doc: ProseMirrorNode, name: string): number[] {
  const positions: number[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'speakerLabel') {
      if (node.attrs.name === name) positions.push(pos);
      return false;
    }
    return true;
  });
  return positions;
}

/** Renames the matching labels in the transaction and gives their positions. */
export function renameLabelsIn(tr: Transaction, oldName: string, newName: string): number[] {
  const positions = speakerLabelPositions(tr.doc, oldName);
  for (const pos of positions) {
    const node = tr.doc.nodeAt(pos);
    if (node) tr.setNodeMarkup(pos, undefined, { ...node.attrs, name: newName });
  }
  return positions;
}

function nameFrom(element: HTMLElement): string {
  return element.getAttribute('data-name') || DEFAULT_SPEAKER_NAME;
}

function colorOf(node: ProseMirrorNode): string {
  const color = node.attrs.color;
  return typeof color === 'string' && color !== '' ? color : speakerColorForName(String(node.attrs.name ?? ''));
}

// A label's elements are a copy of ones made once, which is cheaper than building them.
let labelTemplate: HTMLDivElement | null = null;
function labelElements(nodeName: string): { dom: HTMLDivElement; wrapper: HTMLDivElement; label: HTMLSpanElement } {
  if (labelTemplate?.className !== `node-${nodeName}`) {
    const { dom, wrapper } = createNodeViewDom('div', nodeName, 'speaker-label-wrapper mb-1');
    wrapper.append(document.createElement('span'));
    labelTemplate = dom;
  }
  const dom = labelTemplate.cloneNode(true) as HTMLDivElement;
  const wrapper = dom.firstElementChild as HTMLDivElement;
  return { dom, wrapper, label: wrapper.firstElementChild as HTMLSpanElement };
}

class SpeakerLabelView implements NodeView {
  readonly dom: HTMLDivElement;
  private readonly wrapper: HTMLDivElement;
  private readonly label: HTMLSpanElement;
  private field: HTMLInputElement | null = null;
  private done = false;
  private node: ProseMirrorNode;
  private readonly editor: Editor;
  private readonly getPos: () => number | undefined;

  constructor(props: NodeViewRendererProps) {
    this.node = props.node;
    this.editor = props.editor;
    this.getPos = props.getPos;
    const { dom, wrapper, label } = labelElements(props.node.type.name);
    this.dom = dom;
    this.wrapper = wrapper;
    this.label = label;
    this.label.addEventListener('click', () => this.startRenaming());
    this.drawLabel();
  }

  private drawLabel(): void {
    const editable = this.editor.isEditable;
    this.label.className = [
      SPEAKER_CHIP_CLASS,
      'transition-opacity',
      colorOf(this.node),
      editable ? 'cursor-pointer hover:opacity-80' : 'cursor-default',
    ].join(' ');
    // Text only: a name is never markup.
    this.label.textContent = `${String(this.node.attrs.name ?? '')}:`;
    if (editable) this.label.title = 'Click to rename speaker';
    else this.label.removeAttribute('title');
  }

  private startRenaming(): void {
    if (!this.editor.isEditable || this.field) return;
    this.done = false;
    const field = document.createElement('input');
    field.type = 'text';
    field.value = String(this.node.attrs.name ?? '');
    field.maxLength = SPEAKER_NAME_MAX_LENGTH;
    field.className = [SPEAKER_CHIP_CLASS, 'outline-none ring-2 ring-primary/60', colorOf(this.node)].join(' ');
    const size = () => (field.style.width = `${Math.max(field.value.length, 8) + 1}ch`);
    size();
    field.addEventListener('input', size);
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        this.commit();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        this.cancel();
      }
    });
    field.addEventListener('blur', () => this.commit());
    this.field = field;
    this.label.replaceWith(field);
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }

  private commit(): void {
    if (this.done || !this.field) return;
    this.done = true;
    const oldName = String(this.node.attrs.name ?? '');
    const newName = this.field.value.trim();
    if (newName === '' || newName === oldName) return this.endRenaming();
    const position = this.getPos();
    if (typeof position === 'number') {
      this.editor.view.dispatch(this.editor.state.tr.setNodeMarkup(position, undefined, { ...this.node.attrs, name: newName }));
    }
    const onRename = this.editor.storage.speakerLabel?.onRename;
    if (onRename) {
      // Not awaited: the handler reports its own failures.
      void Promise.resolve()
        .then(() => onRename(oldName, newName, typeof position === 'number' ? position : undefined))
        .catch((error: unknown) => console.error('Speaker rename failed:', error));
    }
    this.endRenaming();
  }

  private cancel(): void {
    this.done = true;
    this.endRenaming();
  }

  private endRenaming(): void {
    const field = this.field;
    this.field = null;
    // The done flag is set by now, so the blur that taking the field out may cause commits nothing.
    if (field?.isConnected) field.replaceWith(this.label);
    else if (!this.label.isConnected) this.wrapper.append(this.label);
    this.drawLabel();
  }

  update(node: ProseMirrorNode): boolean {
    if (node.type !== this.node.type) return false;
    const renamed = node.attrs.name !== this.node.attrs.name;
    this.node = node;
    if (this.field) {
      if (renamed) this.field.value = String(node.attrs.name ?? '');
    } else {
      this.drawLabel();
    }
    return true;
  }

  stopEvent(event: Event): boolean {
    return nodeViewStopEvent(this.dom, this.node, event);
  }

  ignoreMutation(): boolean {
    return true;
  }
}

export const SpeakerLabel = Node.create<SpeakerLabelOptions, SpeakerLabelStorage>({
  name: 'speakerLabel',
  group: 'block',
  atom: true,
  selectable: true,
  draggable: false,

  addOptions() {
    return { onRename: undefined };
  },

  addStorage() {
    return { onRename: this.options.onRename };
  },

  addAttributes() {
    return {
      name: {
        default: DEFAULT_SPEAKER_NAME,
        parseHTML: nameFrom,
        renderHTML: (attributes) => ({ 'data-name': String(attributes.name ?? '') }),
      },
      color: {
        default: null,
        // Only the palette's classes are taken from markup, so that pasted HTML cannot style the page.
        parseHTML: (element) => {
          const color = element.getAttribute('data-color');
          return color && isSpeakerColorClass(color) ? color : speakerColorForName(nameFrom(element));
        },
        renderHTML: (attributes) => (attributes.color ? { 'data-color': String(attributes.color) } : {}),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-type="speaker-label"]', priority: 100 }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return ['div', mergeAttributes({ 'data-type': 'speaker-label' }, HTMLAttributes), `${String(node.attrs.name ?? '')}:`];
  },

  addCommands() {
    return {
      renameSpeaker:
        (oldName, newName) =>
        ({ tr, dispatch }) => {
          if (!dispatch) return speakerLabelPositions(tr.doc, oldName).length > 0;
          return renameLabelsIn(tr, oldName, newName).length > 0;
        },
    };
  },

  addNodeView() {
    return (props) => new SpeakerLabelView(props);
  },
});
