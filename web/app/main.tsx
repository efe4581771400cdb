import { StrictMode } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
import '../theme';
import 'simplebar-react/dist/simplebar.min.css';
import '../core/layout/frame.css';
import { App } from './App';
import { STALE_MARKUP_ATTRIBUTE } from './signInCheck';

const root = document.getElementById('root');
if (root) {
  const app = (
    <StrictMode>
      <App />
    </StrictMode>
  );
  // The sign-in page comes with its form already in the markup: React adopts it, unless the page's
  // head found that this visit's first render would be another (signed in, inside the shell).
  if (root.firstElementChild && !document.documentElement.hasAttribute(STALE_MARKUP_ATTRIBUTE)) {
    hydrateRoot(root, app);
  } else {
    root.replaceChildren();
    document.documentElement.removeAttribute(STALE_MARKUP_ATTRIBUTE);
    createRoot(root).render(app);
  }
}
