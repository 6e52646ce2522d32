export { App, SIGN_IN_TIMEOUT_MS } from './app';
