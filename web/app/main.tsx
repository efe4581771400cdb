import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../theme';
import 'simplebar-react/dist/simplebar.min.css';
import '../core/layout/frame.css';
import { App } from './App';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
