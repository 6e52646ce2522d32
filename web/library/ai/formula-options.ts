// How KaTeX renders the formulas of AI texts, in the formula worker.
import type { KatexOptions } from 'katex';

/**
 * The largest size, in ems, that a formula may give a rule, a space, a raise or a row gap: ten times the text's
 * height, more than any formula needs and less than the panel's width. KaTeX caps the sizes above it; the ones
 * below its negative it leaves as they are, and the formula check (formula-check.ts) handles those itself.
 */
export const MAX_FORMULA_SIZE_EM = 10;

// A formula that KaTeX refuses is rendered as its source in the error colour whatever throwOnError says; it is
// given all the same, so that no version of KaTeX can fail the whole text over one formula.
export const KATEX_OPTIONS = {
  throwOnError: false,
  strict: false,
  trust: false,
  maxSize: MAX_FORMULA_SIZE_EM,
} as const satisfies KatexOptions;
