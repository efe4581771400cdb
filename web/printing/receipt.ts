// The graphic ticket of a receipt: one self-contained fragment (its style sheet and the #receipt
// block) for a given paper width, font scale and side margins, and the page height it needs.
// Every value arrives formatted for display; nothing here formats.
import { sanitizeSvg } from './svg';

export interface ReceiptInfoEntry {
  label: string;
  value: string;
}

export interface ReceiptItem {
  label: string;
  quantity: string;
  unit_price: string;
  line_total: string;
  discount?: string | null;
}

export interface ReceiptTotal {
  label: string;
  amount: string;
  strong?: boolean;
}

export interface ReceiptTicket {
  business?: string | null;
  store?: string | null;
  address?: string | null;
  phone?: string | null;
  title?: string | null;
  info: ReceiptInfoEntry[];
  items: ReceiptItem[];
  totals: ReceiptTotal[];
  footer: string[];
  qr_svg?: string | null;
}

export interface ReceiptLayout {
  paperMm: number;
  scale: number;
  leftMm: number;
  rightMm: number;
}

export const RECEIPT_EXTRA_HEIGHT_MM = 10;
const WIDE_PAPER_MM = 70;

export const SAMPLE_RECEIPT: ReceiptTicket = {
  business: "Ticket d'essai",
  store: 'Boutique centrale',
  info: [
    { label: 'Ticket', value: 'T01-00042' },
    { label: 'Date', value: '23/10/2026 14:05' },
  ],
  items: [
    { label: 'Ciment CPJ 42,5 — sac de 50 kg', quantity: '12', unit_price: '95 000 GNF', line_total: '1 140 000 GNF' },
    {
      label: 'Fer à béton 10 mm',
      quantity: '40',
      unit_price: '38 500 GNF',
      line_total: '1 540 000 GNF',
      discount: '20 000 GNF',
    },
  ],
  totals: [
    { label: 'TOTAL', amount: '2 680 000 GNF', strong: true },
    { label: 'Espèces', amount: '2 680 000 GNF' },
  ],
  footer: ["Si ce ticket est lisible, complet à droite et coupé à la bonne longueur, l'imprimante est bien réglée."],
};

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function receiptSizes(paperMm: number, scale: number) {
  const wide = paperMm >= WIDE_PAPER_MM;
  const base = (wide ? 10 : 8.5) * scale;
  return { base, large: base * 1.3, small: base * 0.85, qr: wide ? 26 : 22 };
}

function text(value: unknown, what: string): string {
  if (typeof value !== 'string') throw new Error(`Ticket mal formé : ${what} n'est pas un texte.`);
  return escapeHtml(value);
}

function optional(value: unknown, what: string): string {
  if (value === undefined || value === null || value === '') return '';
  return text(value, what);
}

function list<T>(value: unknown, what: string): T[] {
  if (!Array.isArray(value)) throw new Error(`Ticket mal formé : la liste ${what} manque.`);
  return value as T[];
}

function styleSheet(layout: ReceiptLayout): string {
  const { base, large, small, qr } = receiptSizes(layout.paperMm, layout.scale);
  const n = (v: number) => String(v);
  return (
    `.t{box-sizing:border-box;width:${n(layout.paperMm)}mm;` +
    `padding:1.5mm ${n(layout.rightMm)}mm 1mm ${n(layout.leftMm)}mm;color:#000;background:#fff;` +
    `font-family:"Segoe UI",Arial,Helvetica,sans-serif;font-size:${n(base)}pt;line-height:1.2;font-weight:400}` +
    `.t *{box-sizing:border-box}` +
    `.c{text-align:center;overflow-wrap:anywhere}` +
    `.biz{font-size:${n(large)}pt;font-weight:700;line-height:1.15}` +
    `.sm{font-size:${n(small)}pt}` +
    `hr{border:0;border-top:0.3mm solid #000;margin:1.2mm 0}` +
    `.row{display:flex;justify-content:space-between;flex-wrap:wrap;column-gap:3mm;align-items:baseline}` +
    `.row .v{text-align:right;overflow-wrap:anywhere}` +
    `.item{margin:0.9mm 0}` +
    `.lab{font-weight:600;overflow-wrap:anywhere}` +
    `.amt{font-weight:600;white-space:nowrap;margin-left:auto}` +
    `.disc{font-size:${n(small)}pt}` +
    `.tot{font-size:${n(large)}pt;font-weight:700}` +
    `.tot .amt{font-weight:700}` +
    `.qr{width:${n(qr)}mm;height:${n(qr)}mm;margin:1.2mm auto 0}` +
    `.qr svg{display:block;width:100%;height:100%;shape-rendering:crispEdges}`
  );
}

export function buildReceiptHtml(receipt: ReceiptTicket, layout: ReceiptLayout): string {
  const info = list<ReceiptInfoEntry>(receipt.info, 'info');
  const items = list<ReceiptItem>(receipt.items, 'items');
  const totals = list<ReceiptTotal>(receipt.totals, 'totals');
  const footer = list<string>(receipt.footer, 'footer');

  const header: string[] = [];
  const business = optional(receipt.business, 'business');
  if (business) header.push(`<div class="c biz">${business}</div>`);
  const store = optional(receipt.store, 'store');
  if (store) header.push(`<div class="c sm">${store}</div>`);
  const address = optional(receipt.address, 'address');
  if (address) header.push(`<div class="c sm">${address}</div>`);
  const phone = optional(receipt.phone, 'phone');
  if (phone) header.push(`<div class="c sm">Tél : ${phone}</div>`);
  const title = optional(receipt.title, 'title');
  if (title) header.push(`<div class="c lab">${title}</div>`);

  let infoBlock: string;
  if (info.length === 2) {
    const [first, second] = info;
    infoBlock =
      `<div class="row sm"><span>${text(first.label, 'info.label')} ${text(first.value, 'info.value')}</span>` +
      `<span class="v">${text(second.value, 'info.value')}</span></div>`;
  } else {
    infoBlock = info
      .map(
        (e) =>
          `<div class="row sm"><span>${text(e.label, 'info.label')}</span><span class="v">${text(e.value, 'info.value')}</span></div>`,
      )
      .join('');
  }

  const itemsBlock = items
    .map((item) => {
      let out =
        `<div class="item"><div class="lab">${text(item.label, 'items.label')}</div>` +
        `<div class="row"><span>${text(item.quantity, 'items.quantity')} × ${text(item.unit_price, 'items.unit_price')}</span>` +
        `<span class="amt">${text(item.line_total, 'items.line_total')}</span></div>`;
      const discount = optional(item.discount, 'items.discount');
      if (discount) out += `<div class="row disc"><span>Remise</span><span>− ${discount}</span></div>`;
      return out + '</div>';
    })
    .join('');

  const totalsBlock = totals
    .map(
      (t) =>
        `<div class="${t.strong === true ? 'row tot' : 'row'}"><span>${text(t.label, 'totals.label')}</span>` +
        `<span class="amt">${text(t.amount, 'totals.amount')}</span></div>`,
    )
    .join('');

  const footerBlock = footer.map((line) => `<div class="c sm">${text(line, 'footer')}</div>`).join('');
  if (receipt.qr_svg !== undefined && receipt.qr_svg !== null && typeof receipt.qr_svg !== 'string') {
    throw new Error("Ticket mal formé : qr_svg n'est pas un texte.");
  }
  const qr = receipt.qr_svg ? sanitizeSvg(receipt.qr_svg) : '';
  const qrBlock = qr ? `<div class="qr" data-testid="receipt-qr">${qr}</div>` : '';

  let body = header.join('');
  if (header.length > 0) body += '<hr>';
  body += infoBlock;
  if (infoBlock) body += '<hr>';
  body += itemsBlock;
  if (itemsBlock) body += '<hr>';
  body += totalsBlock;
  if (footerBlock || qrBlock) body += '<hr>';
  body += footerBlock + qrBlock;

  return `<style>${styleSheet(layout)}</style><div class="t" id="receipt">${body}</div>`;
}

// CSS pixels at 96 per inch, up to a whole millimetre, plus the paper that the cutter needs.
export function heightFromPixels(px: number): number {
  return Math.ceil((px * 25.4) / 96) + RECEIPT_EXTRA_HEIGHT_MM;
}

// Laid out inside a shadow root, so the page's own style sheets (its grid rows above all) do not
// change the height that the ticket page will lay out. One synchronous stretch: never painted.
export function measureReceiptHeight(html: string, paperMm: number): number {
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.style.cssText = `position:fixed;left:-10000px;top:0;width:${paperMm}mm;visibility:hidden`;
  const root = host.attachShadow({ mode: 'open' });
  root.innerHTML = html;
  document.body.appendChild(host);
  try {
    const receipt = root.getElementById('receipt');
    const px = (receipt ?? host).getBoundingClientRect().height;
    return heightFromPixels(px);
  } finally {
    host.remove();
  }
}
