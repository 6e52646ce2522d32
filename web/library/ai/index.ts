// The AI tab: job polling, the formula delimiters, the generations and their landing rules, and the panel. The
// markdown renderer (ai-markdown.tsx) is imported only on demand, by the panel's lazy component.
export { AIFeaturesPanel } from './ai-features-panel';
export { AIStartScreen } from './ai-start-screen';
export type { AIStartScreenProps } from './ai-start-screen';
export { isFailedTranscript } from './generations';
export type { AiGeneration, ConversationEntry, KeyMoment } from './generations';
export { normalizeMathDelimiters } from './math-delimiters';
export { pollAiJobStatus } from './poll-ai-job';
export type { AiJobStatus } from './poll-ai-job';
