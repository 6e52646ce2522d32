// The skeleton that the editor's own node views share, and their answer to which DOM events stay with them.
import type { Node as EditorNode } from '@tiptap/pm/model';
import { NodeSelection } from '@tiptap/pm/state';

export interface NodeViewDom<K extends 'div' | 'span'> {
  /** The node view's outer element, class "node-" and the node's name. */
  dom: HTMLElementTagNameMap[K];
  /** Not editable; the label or the rename field goes in here. */
  wrapper: HTMLElementTagNameMap[K];
}

export function createNodeViewDom<K extends 'div' | 'span'>(tag: K, nodeName: string, wrapperClass: string): NodeViewDom<K> {
  const dom = document.createElement(tag);
  dom.className = `node-${nodeName}`;
  const wrapper = document.createElement(tag);
  wrapper.className = wrapperClass;
  wrapper.contentEditable = 'false';
  // Its white-space comes from the editor library's own style sheet, which makes every non-editable element in
  // the editor wrap as ordinary text: an inline style would keep the engine from sharing one resolved style
  // between the thousands of wrappers of a long transcript.
  wrapper.setAttribute('data-node-view-wrapper', '');
  dom.append(wrapper);
  return { dom, wrapper };
}

const FIELDS = new Set(['INPUT', 'BUTTON', 'SELECT', 'TEXTAREA']);
const EDITOR_EVENTS = new Set(['drop', 'copy', 'paste', 'cut']);

/**
 * True when the editor should leave the event to the node view: typing in the rename field and pressing a chip
 * stay with the view, while selection, clipboard and drops stay with the editor.
 */
export function nodeViewStopEvent(dom: HTMLElement, node: EditorNode, event: Event): boolean {
  const target = event.target;
  if (!(target instanceof Node) || !dom.contains(target)) return false;
  const dragging = event.type.startsWith('drag');
  const dropOrDrag = dragging || event.type === 'drop';
  if (target instanceof HTMLElement && (FIELDS.has(target.tagName) || target.isContentEditable === true) && !dropOrDrag) {
    return true;
  }
  const selectable = NodeSelection.isSelectable(node);
  if (selectable && dragging && target === dom) event.preventDefault();
  if (EDITOR_EVENTS.has(event.type)) return false;
  if (event.type === 'mousedown' && selectable) return false;
  return true;
}
