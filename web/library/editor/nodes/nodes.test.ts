import { Editor } from '@tiptap/core';
import { Schema } from '@tiptap/pm/model';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SPEAKER_COLOR_CLASSES } from '../../text/colors';
import { transcriptTextToHtml } from '../../text/to-html';
import { transcriptExtensions } from '../extensions';
import { documentToTranscriptText } from '../../text/from-document';
import { createRenameHandler, type RenameServices } from '../rename';
import { hasUnsavedTranscript, readUpdatedText } from '../session-flags';
import { nodeViewStopEvent } from './node-view';

let editor: Editor;
let host: HTMLElement;
// The text as the editor wrote it when it was loaded: the saved text, until the test says otherwise.
let savedText: string;

function mount(text: string, { editable = true } = {}): Editor {
  host = document.createElement('div');
  document.body.append(host);
  editor = new Editor({
    element: host,
    extensions: transcriptExtensions(),
    content: transcriptTextToHtml(text, 'https://audio/a.mp3', true),
    editable,
  });
  savedText = documentToTranscriptText(editor.state.doc);
  return editor;
}

afterEach(() => {
  editor?.destroy();
  host?.remove();
  sessionStorage.clear();
});

const labels = () => [...host.querySelectorAll<HTMLSpanElement>('.node-speakerLabel .speaker-label-wrapper > span')];
const names = () => {
  const found: string[] = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'speakerLabel') found.push(String(node.attrs.name));
  });
  return found;
};
const field = () => host.querySelector<HTMLInputElement>('.node-speakerLabel input');
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function services(status: number | Error = 200) {
  const apiFetch = vi.fn(async () => {
    if (status instanceof Error) throw status;
    return new Response(null, { status });
  });
  return {
    apiFetch,
    updateTranscriptInList: vi.fn(),
    toast: vi.fn(),
    savedDocumentText: vi.fn(() => savedText),
    documentHoldsSessionText: vi.fn(),
  } satisfies RenameServices;
}

function typeName(label: HTMLElement, name: string, key: 'Enter' | 'Escape' | 'blur' = 'Enter') {
  label.click();
  const input = field() as HTMLInputElement;
  input.value = name;
  input.dispatchEvent(new Event('input'));
  if (key === 'blur') input.dispatchEvent(new FocusEvent('blur'));
  else input.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true }));
}

const TEXT = 'Speaker 1:\n[00:00:01] Hello there, good morning.\n\nAlice:\n[00:00:05] Hi, how are you today?\n\nSpeaker 1:\n[00:00:09] Fine, thank you very much.';

describe('renaming a speaker', () => {
  let showing: boolean;
  beforeEach(() => {
    showing = true;
  });

  function wire(s: RenameServices) {
    editor.storage.speakerLabel.onRename = createRenameHandler(editor, 't-1', () => showing, s);
  }

  it('relabels every label of the speaker, keeps their colour, and stores the text on success', async () => {
    mount(TEXT);
    const s = services();
    wire(s);
    const colors = editor.getJSON().content?.filter((n) => n.type === 'speakerLabel').map((n) => n.attrs?.color);
    typeName(labels()[0] as HTMLElement, '  Bob  ');
    await flush();
    expect(names()).toEqual(['Bob', 'Alice', 'Bob']);
    expect(editor.getJSON().content?.filter((n) => n.type === 'speakerLabel').map((n) => n.attrs?.color)).toEqual(colors);
    expect(labels().map((label) => label.textContent)).toEqual(['Bob:', 'Alice:', 'Bob:']);
    expect(s.apiFetch).toHaveBeenCalledTimes(1);
    expect(s.apiFetch).toHaveBeenCalledWith('/api/transcripts/t-1/rename-speaker', {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ oldName: 'Speaker 1', newName: 'Bob' }),
    });
    const stored = readUpdatedText('t-1');
    expect(stored?.startsWith('Bob:\n[00:00:01.000]  Hello there')).toBe(true);
    expect(s.updateTranscriptInList).toHaveBeenCalledWith('t-1', { transcriptText: stored });
    expect(hasUnsavedTranscript('t-1')).toBe(false);
    expect(s.documentHoldsSessionText).toHaveBeenCalledWith('t-1');
  });

  // The service stores the rename and nothing else: what the document holds beyond it stays unsaved, so that no
  // refresh replaces it and the next save, switch save or draft sends it.
  it.each<[string, boolean, 'before' | 'during' | 'earlier save failed' | 'none']>([
    ['typing before the rename', true, 'before'],
    ['typing while the rename is sent', true, 'during'],
    ['text of a save that failed before', true, 'earlier save failed'],
    ['nothing but the rename', false, 'none'],
  ])('with %s, the text stays unsaved: %s', async (_case, unsaved, edit) => {
    mount(TEXT);
    let answer: () => void = () => {};
    const s = services();
    s.apiFetch.mockImplementation(() => new Promise((resolve) => (answer = () => resolve(new Response(null, { status: 200 })))));
    wire(s);
    if (edit === 'before') editor.commands.insertContentAt(editor.state.doc.content.size, '<p>Typed before the rename.</p>');
    // A save of this text failed: the service still holds the text as it was loaded.
    if (edit === 'earlier save failed') savedText = 'Speaker 1:\n[00:00:01.000]  Hello there.';
    typeName(labels()[2] as HTMLElement, 'Bob');
    await flush();
    if (edit === 'during') editor.commands.insertContentAt(editor.state.doc.content.size, '<p>Typed while it was sent.</p>');
    answer();
    await flush();
    const text = documentToTranscriptText(editor.state.doc);
    expect(readUpdatedText('t-1')).toBe(text);
    expect(hasUnsavedTranscript('t-1')).toBe(unsaved);
    if (unsaved) expect(s.updateTranscriptInList).not.toHaveBeenCalled();
    else expect(s.updateTranscriptInList).toHaveBeenCalledWith('t-1', { transcriptText: text });
    expect(s.documentHoldsSessionText).toHaveBeenCalledWith('t-1');
  });

  it('gives a refused merge back only to the labels it changed', async () => {
    mount(TEXT);
    let answer: (status: number) => void = () => {};
    const s = services();
    s.apiFetch.mockImplementation(() => new Promise((resolve) => (answer = (status) => resolve(new Response(null, { status })))));
    wire(s);
    typeName(labels()[0] as HTMLElement, 'Alice');
    await flush();
    expect(names()).toEqual(['Alice', 'Alice', 'Alice']);
    answer(500);
    await flush();
    expect(names()).toEqual(['Speaker 1', 'Alice', 'Speaker 1']);
    expect(s.toast).toHaveBeenCalledWith({ title: 'Could not rename speaker', description: 'Please try again.', variant: 'destructive' });
    expect(readUpdatedText('t-1')).toBeNull();
    expect(s.updateTranscriptInList).not.toHaveBeenCalled();
  });

  it('follows the changed labels through edits made while the request runs', async () => {
    mount(TEXT);
    let refuse: () => void = () => {};
    const s = services();
    s.apiFetch.mockImplementation(() => new Promise((_resolve, reject) => (refuse = () => reject(new Error('offline')))));
    wire(s);
    typeName(labels()[2] as HTMLElement, 'Alice');
    await flush();
    editor.commands.insertContentAt(0, '<p>A new first line.</p>');
    refuse();
    await flush();
    expect(names()).toEqual(['Speaker 1', 'Alice', 'Speaker 1']);
  });

  it('changes nothing of another transcript when the answer comes after a switch', async () => {
    mount(TEXT);
    let answer: (status: number) => void = () => {};
    const s = services();
    s.apiFetch.mockImplementation(() => new Promise((resolve) => (answer = (status) => resolve(new Response(null, { status })))));
    wire(s);
    typeName(labels()[0] as HTMLElement, 'Bob');
    await flush();
    showing = false;
    editor.commands.setContent(transcriptTextToHtml('Bob:\n[00:00:01] Another transcript entirely.', 'u', true));
    answer(200);
    await flush();
    expect(readUpdatedText('t-1')).toBeNull();
    expect(s.updateTranscriptInList).not.toHaveBeenCalled();
    answer(500);
  });

  it.each([
    ['an empty name', '   ', 'Enter'],
    ['the same name', 'Speaker 1', 'Enter'],
    ['Escape', 'Carol', 'Escape'],
  ] as const)('sends nothing for %s', async (_name, typed, key) => {
    mount(TEXT);
    const s = services();
    wire(s);
    typeName(labels()[0] as HTMLElement, typed, key);
    await flush();
    expect(names()).toEqual(['Speaker 1', 'Alice', 'Speaker 1']);
    expect(s.apiFetch).not.toHaveBeenCalled();
    expect(field()).toBeNull();
  });

  it('commits once when Enter is followed by leaving the field, and holds 40 characters', async () => {
    mount(TEXT);
    const s = services();
    wire(s);
    labels()[1]?.click();
    const input = field() as HTMLInputElement;
    expect(input.maxLength).toBe(40);
    expect(input.value).toBe('Alice');
    expect(input.style.width).toBe('9ch');
    input.value = 'Dr. Alice Longname';
    input.dispatchEvent(new Event('input'));
    expect(input.style.width).toBe('19ch');
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
    input.dispatchEvent(new FocusEvent('blur'));
    await flush();
    expect(s.apiFetch).toHaveBeenCalledTimes(1);
    expect(names()).toEqual(['Speaker 1', 'Dr. Alice Longname', 'Speaker 1']);
  });

  it('commits when the field is left', async () => {
    mount(TEXT);
    const s = services();
    wire(s);
    typeName(labels()[1] as HTMLElement, 'Carol', 'blur');
    await flush();
    expect(names()).toEqual(['Speaker 1', 'Carol', 'Speaker 1']);
  });

  it('shows names as text only', () => {
    mount('<img src=x onerror=alert(1)>:\n[00:00:01] Hello there, good morning.');
    expect(labels()[0]?.textContent).toBe('<img src=x onerror=alert(1)>:');
    expect(host.querySelector('img:not(.ProseMirror-separator)')).toBeNull();
  });

  it('shows a label of a read-only editor without hover text and ignores its clicks', () => {
    mount(TEXT, { editable: false });
    const label = labels()[0] as HTMLElement;
    expect(label.title).toBe('');
    expect(label.className).toContain('cursor-default');
    label.click();
    expect(field()).toBeNull();
  });

  it('draws an editable label with its colour and hover text', () => {
    mount(TEXT);
    const label = labels()[0] as HTMLElement;
    expect(label.title).toBe('Click to rename speaker');
    expect(label.className).toBe(
      `inline-block rounded px-2 border-2 border-transparent text-sm font-semibold transition-opacity ${SPEAKER_COLOR_CLASSES[0]} cursor-pointer hover:opacity-80`,
    );
  });
});

describe('the timestamp chip', () => {
  const chips = () => [...host.querySelectorAll<HTMLButtonElement>('.node-timestamp > button')];

  it('shows hh:mm:ss and seeks to the exact time', () => {
    mount('[00:01:02.500] Hello there, good morning.\n\n[01:02:05.900] Later.');
    const onSeek = vi.fn();
    editor.storage.timestamp.onSeek = onSeek;
    expect(chips().map((chip) => chip.textContent)).toEqual(['[00:01:02]', '[01:02:05]']);
    expect(chips()[0]?.title).toBe('Click to jump to this moment');
    chips()[0]?.click();
    expect(onSeek).toHaveBeenCalledWith(62.5);
  });

  it('is disabled without audio', () => {
    host = document.createElement('div');
    document.body.append(host);
    editor = new Editor({ element: host, extensions: transcriptExtensions(), content: transcriptTextToHtml('[00:00:01] Hi there', '') });
    const onSeek = vi.fn();
    editor.storage.timestamp.onSeek = onSeek;
    const chip = chips()[0] as HTMLButtonElement;
    expect(chip.disabled).toBe(true);
    expect(chip.title).toBe('Audio not available');
    chip.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(onSeek).not.toHaveBeenCalled();
  });
});

describe('nodeViewStopEvent', () => {
  const dom = document.createElement('div');
  const input = document.createElement('input');
  const span = document.createElement('span');
  dom.append(input, span);
  const outside = document.createElement('p');
  // An inline node that can be selected as a whole, and one whose type says it cannot.
  const schema = new Schema({
    nodes: {
      doc: { content: 'inline*' },
      text: { group: 'inline' },
      open: { group: 'inline', inline: true, atom: true },
      closed: { group: 'inline', inline: true, atom: true, selectable: false },
    },
  });
  const selectable = schema.node('open');
  const unselectable = schema.node('closed');

  function event(type: string, target: EventTarget | null): Event {
    const e = new Event(type, { cancelable: true });
    Object.defineProperty(e, 'target', { value: target });
    return e;
  }

  it.each([
    ['keydown', input, selectable, true],
    ['mousedown', input, selectable, true],
    ['drop', input, selectable, false],
    ['dragstart', input, selectable, true],
    ['mousedown', span, selectable, false],
    ['mousedown', span, unselectable, true],
    ['click', span, selectable, true],
    ['copy', span, selectable, false],
    ['paste', span, selectable, false],
    ['cut', span, selectable, false],
    ['keydown', outside, selectable, false],
    ['keydown', null, selectable, false],
  ] as const)('%s on %s', (type, target, node, expected) => {
    expect(nodeViewStopEvent(dom, node, event(type, target))).toBe(expected);
  });

  it('cancels the default of a drag that starts on the node itself', () => {
    const drag = event('dragstart', dom);
    expect(nodeViewStopEvent(dom, selectable, drag)).toBe(true);
    expect(drag.defaultPrevented).toBe(true);
  });
});
