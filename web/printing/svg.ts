// The QR image of a receipt comes from the server as SVG markup and is placed as markup, so only
// drawing survives: shapes and paths with their fills, rebuilt from the parsed tree. No scripts,
// event attributes, styles, foreign objects, links or url() references reach the page.
const ELEMENTS = new Set(['svg', 'g', 'path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'title', 'desc']);
const ATTRIBUTES = new Set([
  'xmlns', 'version', 'viewbox', 'width', 'height', 'x', 'y', 'x1', 'y1', 'x2', 'y2', 'cx', 'cy', 'r', 'rx', 'ry',
  'd', 'points', 'fill', 'fill-rule', 'fill-opacity', 'clip-rule', 'stroke', 'stroke-width', 'stroke-linecap',
  'stroke-linejoin', 'stroke-opacity', 'opacity', 'transform', 'shape-rendering', 'preserveaspectratio',
]);
const SVG_NS = 'http://www.w3.org/2000/svg';
// Numbers, colours, path commands and transforms; nothing that could name a resource.
const SAFE_VALUE = /^[-+0-9a-zA-Z.,#%()\s]*$/;

function escapeAttribute(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function escapeText(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function rebuild(element: Element): string {
  const name = element.localName;
  if (element.namespaceURI !== SVG_NS || !ELEMENTS.has(name)) return '';
  let out = '<' + name;
  for (const attribute of Array.from(element.attributes)) {
    const attr = attribute.name.toLowerCase();
    if (attribute.prefix || !ATTRIBUTES.has(attr)) continue;
    if (attr === 'xmlns') continue;
    const value = attribute.value;
    if (!SAFE_VALUE.test(value) || /url\s*\(/i.test(value)) continue;
    out += ` ${attribute.name}="${escapeAttribute(value)}"`;
  }
  if (name === 'svg') out += ` xmlns="${SVG_NS}"`;
  out += '>';
  for (const child of Array.from(element.childNodes)) {
    if (child.nodeType === 1) out += rebuild(child as Element);
    else if (child.nodeType === 3 && (name === 'title' || name === 'desc')) out += escapeText(child.textContent ?? '');
  }
  return out + `</${name}>`;
}

// The cleaned markup, or the empty text when the input is no SVG image at all.
export function sanitizeSvg(markup: string): string {
  if (typeof markup !== 'string' || markup.trim() === '') return '';
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(markup, 'image/svg+xml');
  } catch {
    return '';
  }
  const root = doc.documentElement;
  if (!root || root.localName !== 'svg' || root.namespaceURI !== SVG_NS) return '';
  if (doc.getElementsByTagName('parsererror').length > 0) return '';
  return rebuild(root);
}
