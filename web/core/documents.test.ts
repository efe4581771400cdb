import { afterEach, describe, expect, it } from 'vitest';
import { allowedSource, openDocumentUrl, viewerFrameAddress } from './documents';

afterEach(() => {
  delete window.__ZELKO_BRIDGE__;
  document.body.innerHTML = '';
});

describe('viewer sources', () => {
  it.each([
    ['blob:zelko://app/1b2c', 'zelko://app', 'blob:zelko://app/1b2c'],
    ['blob:http://evil.example/1b2c', 'zelko://app', null],
    ['http://127.0.0.1:8765/api/v1/x.pdf', 'zelko://app', 'http://127.0.0.1:8765/api/v1/x.pdf'],
    ['/static/guide.pdf', 'zelko://app', 'zelko://app/static/guide.pdf'],
    ['/api/v1/x.pdf', 'http://127.0.0.1:8765', 'http://127.0.0.1:8765/api/v1/x.pdf'],
    ['javascript:alert(1)', 'zelko://app', null],
    ['data:text/html,<script>1</script>', 'zelko://app', null],
    ['', 'zelko://app', null],
    [null, 'zelko://app', null],
  ])('%s on %s → %s', (src, origin, out) => {
    expect(allowedSource(src, origin)).toBe(out);
  });

  it('frames the renderer page with the address as its source', () => {
    const address = viewerFrameAddress('blob:zelko://app/a b');
    expect(address).toBe('/pdf.html?src=blob%3Azelko%3A%2F%2Fapp%2Fa%20b');
    expect(new URLSearchParams(address.split('?')[1]).get('src')).toBe('blob:zelko://app/a b');
  });
});

describe('openDocumentUrl', () => {
  it('opens a new tab in a browser', () => {
    const opened: unknown[][] = [];
    const own = window.open;
    window.open = ((...args: unknown[]) => (opened.push(args), null)) as typeof window.open;
    try {
      openDocumentUrl('blob:http://localhost/x');
    } finally {
      window.open = own;
    }
    expect(opened).toEqual([['blob:http://localhost/x', '_blank']]);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('builds the overlay inside the shell', () => {
    window.__ZELKO_BRIDGE__ = { invoke: () => Promise.resolve(null) };
    document.body.style.overflow = 'scroll';
    openDocumentUrl('http://127.0.0.1:8765/api/v1/doc.pdf');
    const overlay = document.querySelector<HTMLElement>('[role="dialog"][aria-label="Document"]')!;
    expect(overlay.style.zIndex).toBe('2000');
    expect([...overlay.querySelectorAll('button')].map((b) => [b.textContent, b.className])).toEqual([
      ['Imprimer', 'btn btn-sm btn-light'],
      ['Fermer', 'btn btn-sm btn-light'],
    ]);
    expect(overlay.querySelector('iframe')!.title).toBe('Document');
    expect(document.body.style.overflow).toBe('hidden');
    overlay.querySelectorAll('button')[1].click();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(document.body.style.overflow).toBe('scroll');
    document.body.style.overflow = '';
  });
});
