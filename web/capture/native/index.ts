export * from './commands';
export * as nativeCommands from './commands';
