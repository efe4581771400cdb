import { describe, expect, it } from 'vitest';
import { SAMPLE_RECEIPT, buildReceiptHtml, escapeHtml, heightFromPixels, receiptSizes, type ReceiptTicket } from './receipt';

const LAYOUT = { paperMm: 80, scale: 1, leftMm: 2, rightMm: 8 };
const EMPTY: ReceiptTicket = { info: [], items: [], totals: [], footer: [] };

// The receipt block as a tree, to read its parts by class.
function receiptOf(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box.querySelector('#receipt') as HTMLElement;
}

function shape(el: HTMLElement): string[] {
  return Array.from(el.children).map((c) => (c.tagName === 'HR' ? 'hr' : (c.className || c.tagName.toLowerCase())));
}

describe('escapeHtml', () => {
  it.each([
    ['a < b > c', 'a &lt; b &gt; c'],
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    ['&lt;', '&amp;lt;'],
    [`l'"eau"`, `l'"eau"`],
    ['', ''],
  ])('%s', (input, output) => expect(escapeHtml(input)).toBe(output));
});

describe('buildReceiptHtml', () => {
  it('draws the sample receipt block by block', () => {
    const r = receiptOf(buildReceiptHtml(SAMPLE_RECEIPT, LAYOUT));
    expect(shape(r)).toEqual(['c biz', 'c sm', 'hr', 'row sm', 'hr', 'item', 'item', 'hr', 'row tot', 'row', 'hr', 'c sm']);
    const info = r.querySelector('.row.sm')!;
    expect(Array.from(info.children).map((s) => [s.className, s.textContent])).toEqual([
      ['', 'Ticket T01-00042'],
      ['v', '23/10/2026 14:05'],
    ]);
    const [first, second] = Array.from(r.querySelectorAll('.item'));
    expect(first.querySelector('.lab')!.textContent).toBe('Ciment CPJ 42,5 — sac de 50 kg');
    expect(first.querySelector('.row')!.textContent).toBe('12 × 95 000 GNF1 140 000 GNF');
    expect(first.querySelector('.disc')).toBeNull();
    expect(second.querySelector('.row.disc')!.innerHTML).toBe('<span>Remise</span><span>− 20 000 GNF</span>');
    expect(r.querySelector('.row.tot')!.innerHTML).toBe('<span>TOTAL</span><span class="amt">2 680 000 GNF</span>');
    expect(r.querySelector('[data-testid="receipt-qr"]')).toBeNull();
  });

  it.each<[string, ReceiptTicket, string[]]>([
    ['only a business name', { ...EMPTY, business: 'Quincaillerie' }, ['c biz', 'hr']],
    ['empty optional texts', { ...EMPTY, business: '', store: null, phone: undefined }, []],
    [
      'one info entry',
      { ...EMPTY, info: [{ label: 'Ticket', value: '1-000001' }] },
      ['row sm', 'hr'],
    ],
    [
      'three info entries',
      { ...EMPTY, info: [1, 2, 3].map((i) => ({ label: `L${i}`, value: `V${i}` })) },
      ['row sm', 'row sm', 'row sm', 'hr'],
    ],
    [
      'totals without footer or QR end the receipt',
      { ...EMPTY, totals: [{ label: 'TOTAL', amount: '1 GNF', strong: true }] },
      ['row tot'],
    ],
    [
      'items, no totals, a footer: two rules in a row',
      { ...EMPTY, items: [{ label: 'a', quantity: '1', unit_price: '1', line_total: '1', discount: '' }], footer: ['Merci'] },
      ['item', 'hr', 'hr', 'c sm'],
    ],
    [
      'header lines in order',
      { ...EMPTY, business: 'B', store: 'S', address: 'A', phone: '622', title: 'F-1' },
      ['c biz', 'c sm', 'c sm', 'c sm', 'c lab', 'hr'],
    ],
  ])('%s', (_name, receipt, expected) => {
    expect(shape(receiptOf(buildReceiptHtml(receipt, LAYOUT)))).toEqual(expected);
  });

  it('keeps the drawn values as text, the phone with its prefix', () => {
    const receipt: ReceiptTicket = {
      ...EMPTY,
      business: 'A&B <Outils>',
      phone: '+224 622',
      items: [{ label: `<img src=x onerror="alert(1)">`, quantity: '1', unit_price: '5', line_total: '5' }],
      footer: [`L'équipe "Kaloum"`],
    };
    const html = buildReceiptHtml(receipt, LAYOUT);
    const r = receiptOf(html);
    expect(r.querySelector('img')).toBeNull();
    expect(r.querySelector('.biz')!.textContent).toBe('A&B <Outils>');
    expect(r.querySelector('.lab')!.textContent).toBe(`<img src=x onerror="alert(1)">`);
    expect(html).toContain(`L'équipe "Kaloum"`);
    expect(r.querySelectorAll('.sm')[0].textContent).toBe('Tél : +224 622');
  });

  it('places the sanitised QR image after the footer', () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"><path d="M0 0h1v1H0z" fill="#000"/></svg>';
    const r = receiptOf(buildReceiptHtml({ ...EMPTY, footer: ['f'], qr_svg: svg }, LAYOUT));
    expect(shape(r)).toEqual(['hr', 'c sm', 'qr']);
    expect(r.querySelector('[data-testid="receipt-qr"] svg path')!.getAttribute('d')).toBe('M0 0h1v1H0z');
  });

  it.each<[string, unknown]>([
    ['missing items', { info: [], totals: [], footer: [] }],
    ['a footer that is no list', { ...EMPTY, footer: 'Merci' }],
    ['a number as an amount', { ...EMPTY, totals: [{ label: 'TOTAL', amount: 5 }] }],
    ['a number as the business', { ...EMPTY, business: 12 }],
  ])('refuses %s', (_name, receipt) => {
    expect(() => buildReceiptHtml(receipt as ReceiptTicket, LAYOUT)).toThrow(/Ticket mal formé/);
  });

  it.each([
    [69.9, 1, 8.5, 22],
    [70, 1, 10, 26],
    [58, 1.5, 12.75, 22],
    [80, 1.25, 12.5, 26],
  ])('paper %s mm at scale %s: base %s pt, QR %s mm', (paperMm, scale, base, qr) => {
    expect(receiptSizes(paperMm, scale)).toMatchObject({ base, qr });
  });

  it('writes the sizes unrounded into its style sheet', () => {
    const narrow = buildReceiptHtml(EMPTY, { paperMm: 58, scale: 1.5, leftMm: 0, rightMm: 10.5 });
    expect(narrow).toContain('.biz{font-size:16.575pt');
    expect(narrow).toContain('.sm{font-size:10.8375pt}');
    expect(narrow).toContain('width:58mm;padding:1.5mm 10.5mm 1mm 0mm');
    expect(narrow).toContain('.qr{width:22mm;height:22mm');
    expect(buildReceiptHtml(EMPTY, { paperMm: 58, scale: 1, leftMm: 2, rightMm: 8 })).toContain('.biz{font-size:11.05pt');
  });
});

describe('heightFromPixels', () => {
  it.each([
    [100, 37],
    [0, 10],
    [96, 36],
    [1, 11],
    [3.7795, 11],
  ])('%s px gives %s mm', (px, mm) => expect(heightFromPixels(px)).toBe(mm));
});
