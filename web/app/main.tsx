import '../shell/theme.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { App } from './App';
import { initCrashReporting } from '../shell/reporting';
import { restoreSession } from '../shell/session';
import { installTestHooks } from '../shell/test-hooks';

initCrashReporting();
installTestHooks();

const root = document.getElementById('root');
if (!root) throw new Error('index.html has no #root');

// The token comes from the host's secret store, which answers asynchronously; the main window stays hidden
// behind the splash until the interface has mounted, so nothing is drawn before the session is known. A store
// that does not answer holds the render up for SECRET_STORE_WAIT_MS at most: the run then starts signed out.
void restoreSession().then(() => {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
