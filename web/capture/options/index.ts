// Stand-in of the capture options' language picker, until the capture options are part of the program: the
// same component and props over the built-in language names. The real module replaces this file and its
// folder whole.
export { LanguageSelect } from './language-select';
export type { LanguageSelectProps } from './language-select';
