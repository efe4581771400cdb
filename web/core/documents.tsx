// Shows PDF documents: a new tab in a browser; inside the desktop shell a full-window overlay
// whose frame draws the PDF with our own renderer page (the shell's web view has no PDF viewer).
import { lockBodyScroll } from './components/bodyLock';
import { isDesktopShell } from './desktop';

export const PDF_VIEWER_PAGE = '/pdf.html';

export function viewerFrameAddress(url: string): string {
  return PDF_VIEWER_PAGE + '?src=' + encodeURIComponent(url);
}

// Only documents: object URLs and files of this page's origin, and http(s) addresses; never a
// script address, since a frame that cannot draw a PDF navigates to its source.
export function allowedSource(src: string | null, origin: string): string | null {
  if (!src) return null;
  let url: URL;
  try {
    url = new URL(src, origin + '/');
  } catch {
    return null;
  }
  if (url.protocol === 'blob:') return src.startsWith('blob:' + origin + '/') ? src : null;
  if (url.protocol === 'http:' || url.protocol === 'https:') return url.href;
  return url.href.startsWith(origin + '/') ? url.href : null;
}

function button(label: string, onClick: () => void): HTMLButtonElement {
  const el = document.createElement('button');
  el.type = 'button';
  el.className = 'btn btn-sm btn-light';
  el.textContent = label;
  el.addEventListener('click', onClick);
  return el;
}

function showViewer(url: string): void {
  const overlay = document.createElement('div');
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-label', 'Document');
  overlay.className = 'document-viewer';
  Object.assign(overlay.style, {
    position: 'fixed',
    inset: '0',
    zIndex: '2000',
    display: 'flex',
    flexDirection: 'column',
    background: '#fff',
  });

  const frame = document.createElement('iframe');
  frame.title = 'Document';
  frame.src = viewerFrameAddress(url);
  Object.assign(frame.style, { flex: '1 1 auto', width: '100%', border: '0', minHeight: '0' });

  const toolbar = document.createElement('div');
  Object.assign(toolbar.style, {
    display: 'flex',
    gap: '8px',
    justifyContent: 'flex-end',
    padding: '8px',
    borderBottom: '1px solid #ddd',
  });

  const release = lockBodyScroll();
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape') close();
  };
  function close() {
    document.removeEventListener('keydown', onKey);
    overlay.remove();
    release();
    URL.revokeObjectURL(url);
  }
  // Once the frame has the focus (after Imprimer or a click in it) its keys stay in its own
  // document; Escape is handed to the page so the overlays and dialogs close as usual.
  frame.addEventListener('load', () => {
    try {
      frame.contentWindow?.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      });
    } catch {
      // A frame of another origin keeps its keys.
    }
  });
  function print() {
    const win = frame.contentWindow;
    if (!win) return;
    win.focus();
    win.print();
  }

  toolbar.append(button('Imprimer', print), button('Fermer', close));
  overlay.append(toolbar, frame);
  document.addEventListener('keydown', onKey);
  document.body.appendChild(overlay);
}

export function openDocumentUrl(url: string): void {
  if (isDesktopShell()) showViewer(url);
  else window.open(url, '_blank');
}

export function openDocumentBlob(blob: Blob): void {
  openDocumentUrl(URL.createObjectURL(blob));
}

