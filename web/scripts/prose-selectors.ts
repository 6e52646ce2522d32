// The typography plug-in wraps each of its selectors in a test that spares the elements inside an element of
// class "not-prose": `.prose :where(p):not(:where([class~="not-prose"],[class~="not-prose"] *))`. The page
// marks nothing "not-prose", yet the engine runs the descendant test for every element it matches, which was a
// fifth of the work of opening a long transcript. Without the test each rule matches the same elements, all of
// them outside any "not-prose" element, with the same specificity (a `:not(:where(...))` counts for nothing).
import type { PluginCreator } from 'postcss';

/** The plug-in's opt-out test as Tailwind writes it, and as a minifier may write it. */
export const NOT_PROSE_TEST = /:not\(:where\(\[class~=("?)not-prose\1\],\s*\[class~=("?)not-prose\2\] \*\)\)/g;

/** A PostCSS plug-in, to run after Tailwind: the typography rules without their "not-prose" test. */
export const proseWithoutOptOut: PluginCreator<void> = () => ({
  postcssPlugin: 'prose-without-opt-out',
  Rule(rule) {
    const selector = rule.selector.replace(NOT_PROSE_TEST, '');
    if (selector !== rule.selector) rule.selector = selector;
  },
});
proseWithoutOptOut.postcss = true;
