import { describe, expect, it } from 'vitest';
import { sanitizeSvg } from './svg';

const NS = 'xmlns="http://www.w3.org/2000/svg"';

describe('sanitizeSvg', () => {
  it('keeps a QR image drawn with rectangles and paths', () => {
    const svg = `<svg ${NS} viewBox="0 0 29 29" width="100" height="100"><rect width="29" height="29" fill="#fff"/><path d="M1 1h7v7H1z" fill="#000" fill-rule="evenodd"/></svg>`;
    const out = sanitizeSvg(svg);
    const doc = new DOMParser().parseFromString(out, 'image/svg+xml');
    expect(doc.documentElement.getAttribute('viewBox')).toBe('0 0 29 29');
    expect(doc.querySelector('rect')!.getAttribute('fill')).toBe('#fff');
    expect(doc.querySelector('path')!.getAttribute('d')).toBe('M1 1h7v7H1z');
  });

  it.each([
    ['a script element', `<svg ${NS}><script>alert(1)</script><rect width="1" height="1"/></svg>`, /script|alert/],
    ['an event attribute', `<svg ${NS} onload="alert(1)"><rect width="1" height="1" onclick="alert(2)"/></svg>`, /on(load|click)|alert/],
    ['a foreign object', `<svg ${NS}><foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject></svg>`, /foreign|div/i],
    ['an external image', `<svg ${NS} xmlns:xlink="http://www.w3.org/1999/xlink"><image xlink:href="http://evil/x.png"/></svg>`, /image|href|evil/],
    ['a use of another document', `<svg ${NS}><use href="https://evil/a.svg#x"/></svg>`, /use|href|evil/],
    ['a url() fill', `<svg ${NS}><rect width="1" height="1" fill="url(https://evil/p)"/></svg>`, /url|evil/],
    ['a style attribute', `<svg ${NS}><rect width="1" height="1" style="fill:url(javascript:x)"/></svg>`, /style|javascript/],
    ['a style element', `<svg ${NS}><style>@import url(//evil)</style></svg>`, /style|import|evil/],
    ['an animation that sets a link', `<svg ${NS}><a><set attributeName="href" to="javascript:alert(1)"/></a></svg>`, /set|javascript|<a/],
    ['a value that closes the attribute', `<svg ${NS}><rect fill='x" onmouseover="alert(1)'/></svg>`, /onmouseover|alert/],
  ])('drops %s', (_name, svg, hostile) => {
    const out = sanitizeSvg(svg);
    expect(out.startsWith('<svg')).toBe(true);
    expect(out).not.toMatch(hostile);
  });

  it.each([
    ['HTML markup', '<img src=x onerror="alert(1)">'],
    ['an SVG without its namespace', '<svg><rect width="1" height="1"/></svg>'],
    ['broken markup', `<svg ${NS}><rect</svg>`],
    ['an empty text', ''],
  ])('gives nothing for %s', (_name, markup) => expect(sanitizeSvg(markup)).toBe(''));
});
