export { App } from './root';
