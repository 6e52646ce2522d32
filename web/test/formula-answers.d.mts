export function ordinaryFormulasAtBudget(): string;
export const COSTLY_FORMULA_ANSWERS: Readonly<Record<string, string>>;
export function formulaSources(text: string): string[];
