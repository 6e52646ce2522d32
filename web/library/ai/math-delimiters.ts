// AI texts write formulas with LaTeX's backslash delimiters; the markdown renderer's math plug-in reads dollar
// signs. Every literal dollar sign is escaped first, so that prices and shell variables never open a formula.

// A line that holds one displayed formula and nothing else but blanks around it.
const DISPLAY_LINE = /^([ \t]*)\\\[[ \t]*(.*?)[ \t]*\\\][ \t]*$/gm;

/** The text with dollar-sign formula delimiters, as the renderer and the copy buttons want it. */
export function normalizeMathDelimiters(text: string): string;
export function normalizeMathDelimiters(text: string | null | undefined): string | null | undefined;
export function normalizeMathDelimiters(text: string | null | undefined): string | null | undefined {
  if (!text) return text;
  return (
    text
      .replace(/\$/g, '\\$')
      // A displayed formula alone on its line becomes a block: its delimiters go on lines of their own.
      .replace(DISPLAY_LINE, (line, indent: string, formula: string) =>
        formula.includes('\\[') || formula.includes('\\]') ? line : `${indent}\\[\n${indent}${formula}\n${indent}\\]`,
      )
      .replace(/\\\[|\\\]/g, '$$$$')
      .replace(/\\\([ \t]*/g, '$$')
      .replace(/[ \t]*\\\)/g, '$$')
  );
}
