// AI answers whose formulas make far more than their source names, as a hostile or broken service could write
// them, and the costliest ordinary text that the formula budgets allow: for the renderer's tests in Node, in
// the browser and in the real program, and for its benchmark. Plain JavaScript, so that the full-stack tests
// can read it too.

// Five formulas of the kinds answers write, each 40 characters long.
const ORDINARY = [
  (d) => `\\frac{a_{${d}}+b}{c_{${d}}} - \\sqrt{x_{${d}}^2+1}`,
  (d) => `\\sum_{k=1}^{n} k^{${d}}= \\frac{n(n+1)}{${d}+1}`,
  (d) => `\\int_0^{${d}} e^{-t^2}\\,dt \\approx \\alpha_${d}`,
  (d) => `\\left(\\frac{p_${d}}{q}\\right)^2 + \\binom n${d}`,
  (d) => `\\lim_{x\\to ${d}} \\frac{\\sin x}{x}+\\vec{v}_${d}`,
];

/** 75 ordinary formulas of 40 characters each, 3,000 in all (the whole budget of formula source), one a line. */
export function ordinaryFormulasAtBudget() {
  return Array.from({ length: 75 }, (_, i) => `Step ${i + 1} gives \\(${ORDINARY[i % 5](i % 10)}\\) here.`).join('\n\n');
}

const displayed = (formula) => `\\[\n${formula}\n\\]`;

// Ten copies of the argument, then four of the macro before, level by level: \e makes 2,560 copies.
const COPIES = '\\def\\a#1{#1#1#1#1#1#1#1#1#1#1}\\def\\b#1{\\a#1\\a#1\\a#1\\a#1}\\def\\c#1{\\b#1\\b#1\\b#1\\b#1}\\def\\d#1{\\c#1\\c#1\\c#1\\c#1}\\def\\e#1{\\d#1\\d#1\\d#1\\d#1}';

/**
 * Formulas of \oiint, whose one token makes 1.4 KB of markup and a drawing, and of ∯, one character that KaTeX
 * reads as \oiint: a few hundred characters to 3 KB of source that make megabytes.
 */
export const COSTLY_FORMULA_ANSWERS = {
  // Set by \let and pasted as an argument, the symbol is never looked up as a macro again.
  'a costly symbol set by \\let and copied through macros with parameters': `The total is \\(\\let\\o\\oiint${COPIES}\\expandafter\\e\\o\\), as said.`,
  'the same, flat': `The total is:\n\n${displayed(`\\let\\o\\oiint\\def\\a#1{${'#1'.repeat(94)}}${'\\expandafter\\a\\o'.repeat(50)}`)}\n\nas said.`,
  'a macro of costly symbols, used a thousand times': `The total is:\n\n${displayed(`\\def\\ab{\\oiint\\oiint\\oiint\\oiint\\oiint}${'\\ab'.repeat(986)}`)}\n\nas said.`,
  'costly symbols without macros': `The totals are:\n\n${[1, 2, 3].map(() => displayed('∯'.repeat(990))).join('\n\n')}\n\nas said.`,
};

/** The formulas of an answer above, each as the renderer shows one it does not render: its source. */
export function formulaSources(text) {
  return [...text.matchAll(/\\\(([\s\S]*?)\\\)|\\\[([\s\S]*?)\\\]/g)].map(([, inline, display]) => (inline ?? display).trim());
}
