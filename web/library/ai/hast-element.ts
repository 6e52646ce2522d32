// Reading the parts of a text's tree that the formula plug-in looks at.
import type { Element, ElementContent } from 'hast';

export const classesOf = (element: Element): string[] => {
  const value = element.properties['className'];
  return Array.isArray(value) ? value.map(String) : [];
};

/** The element's own text, as a formula's source stands in it. */
export const textOf = (element: Element): string =>
  element.children.map((child: ElementContent) => (child.type === 'text' ? child.value : '')).join('');
