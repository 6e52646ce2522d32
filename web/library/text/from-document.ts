// The editor's document back into transcript text: the normal form that every save, draft and export writes,
// and the plain text that goes to the clipboard. Written against the few members of a document node that they
// read, so that this module does not pull the editor library in.
import { formatHms, formatHmsMillis } from './format';

/** What the walks read of an editor document node (a ProseMirror node has all of it). */
export interface DocumentNode {
  readonly type: { readonly name: string };
  readonly attrs: Readonly<Record<string, unknown>>;
  readonly isText: boolean;
  readonly isTextblock: boolean;
  readonly text?: string | null | undefined;
  readonly textContent: string;
  readonly childCount: number;
  forEach(callback: (child: DocumentNode) => void): void;
}

/** A sequence of nodes, such as a slice's content. */
export interface DocumentFragment {
  forEach(callback: (child: DocumentNode) => void): void;
}

type Item = { speaker: true; text: string } | { speaker: false; text: string };

function joinItems(items: Item[]): string {
  let out = '';
  items.forEach((item, i) => {
    if (i > 0) out += (items[i - 1] as Item).speaker ? '\n' : '\n\n';
    out += item.speaker ? `${item.text}:` : item.text;
  });
  return out;
}

function speakerName(node: DocumentNode): string {
  const name = node.attrs.name;
  return typeof name === 'string' ? name.trim() : '';
}

function secondsOf(node: DocumentNode): number {
  const seconds = Number(node.attrs.seconds);
  return Number.isFinite(seconds) ? seconds : 0;
}

function savedParagraphText(paragraph: DocumentNode): string {
  let text = '';
  paragraph.forEach((child) => {
    if (child.type.name === 'timestamp') text += `[${formatHmsMillis(secondsOf(child))}] `;
    else if (child.isText) text += child.text ?? '';
    else if (child.type.name === 'hardBreak') text += '\n';
  });
  return text;
}

/** The normal form of a whole document. */
export function documentToTranscriptText(doc: DocumentNode): string {
  const items: Item[] = [];
  const walk = (node: DocumentNode) => {
    if (node.type.name === 'speakerLabel') {
      const name = speakerName(node);
      if (name) items.push({ speaker: true, text: name });
      return;
    }
    if (node.type.name === 'paragraph') {
      const text = savedParagraphText(node).trim();
      if (text) items.push({ speaker: false, text });
      return;
    }
    if (!node.isText) node.forEach(walk);
  };
  walk(doc);
  return joinItems(items);
}

/** The normal form of the editor's current document, unsaved edits included. */
export function editorToTranscriptText(editor: { state: { doc: DocumentNode } }): string {
  return documentToTranscriptText(editor.state.doc);
}

const TIME_THEN_SPACES = /(\[\d{2}:\d{2}:\d{2}\]) +/g;

function clipboardBlockText(block: DocumentNode): string {
  let text = '';
  block.forEach((child) => {
    if (child.type.name === 'timestamp') text += `[${formatHms(secondsOf(child))}] `;
    else if (child.isText) text += child.text ?? '';
    else if (child.type.name === 'hardBreak') text += '\n';
    else text += child.textContent;
  });
  return text.replace(TIME_THEN_SPACES, '$1 ');
}

/** Plain text of copied, cut or dragged content: hh:mm:ss times, and every kind of text block. */
export function serializeClipboardText(content: DocumentFragment | { content: DocumentFragment }): string {
  const nodes = 'content' in content ? content.content : content;
  const items: Item[] = [];
  const walk = (node: DocumentNode) => {
    if (node.type.name === 'speakerLabel') {
      const name = speakerName(node);
      if (name) items.push({ speaker: true, text: name });
      return;
    }
    if (node.isTextblock) {
      const text = clipboardBlockText(node).trim();
      if (text) items.push({ speaker: false, text });
      return;
    }
    node.forEach(walk);
  };
  nodes.forEach((node) => {
    if (node.isText) {
      const text = (node.text ?? '').trim();
      if (text) items.push({ speaker: false, text });
      return;
    }
    if (node.childCount === 0 && !node.isTextblock && node.type.name !== 'speakerLabel') return;
    walk(node);
  });
  return joinItems(items);
}
