// The document viewer's frame page: draws every page of a PDF on canvases, for screen and print.
// Anything that is no PDF is handed to the web view itself.
import { GlobalWorkerOptions, getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import workerUrl from 'pdfjs-dist/legacy/build/pdf.worker.min.mjs?url';
import { allowedSource } from './documents';

GlobalWorkerOptions.workerSrc = workerUrl;

const state = document.getElementById('state') as HTMLElement;
const pages = document.getElementById('pages') as HTMLElement;

function isPdf(bytes: Uint8Array): boolean {
  return bytes.length >= 5 && String.fromCharCode(...bytes.subarray(0, 5)) === '%PDF-';
}

async function show(src: string): Promise<void> {
  const reply = await fetch(src);
  if (!reply.ok) throw new Error('HTTP ' + reply.status);
  const bytes = new Uint8Array(await reply.arrayBuffer());
  if (!isPdf(bytes)) {
    location.replace(src);
    return;
  }
  const pdf = await getDocument({ data: bytes }).promise;
  const ratio = Math.max(2, window.devicePixelRatio || 1);
  for (let n = 1; n <= pdf.numPages; n++) {
    const page = await pdf.getPage(n);
    const css = page.getViewport({ scale: 96 / 72 });
    const viewport = page.getViewport({ scale: (96 / 72) * ratio });
    const canvas = document.createElement('canvas');
    canvas.width = Math.ceil(viewport.width);
    canvas.height = Math.ceil(viewport.height);
    canvas.style.width = Math.ceil(css.width) + 'px';
    canvas.dataset.page = String(n);
    pages.appendChild(canvas);
    await page.render({ canvas, viewport }).promise;
  }
  state.remove();
  document.body.dataset.rendered = String(pdf.numPages);
}

const src = allowedSource(new URLSearchParams(location.search).get('src'), location.origin);
if (!src) {
  state.textContent = 'Document introuvable.';
} else {
  show(src).catch(() => {
    state.textContent = "Impossible d'afficher ce document.";
  });
}
