import { describe, expect, it } from 'vitest';
import { formatGnf } from '../core/format';
import type { QueuedSale } from './offline';
import { buildOfflineReceipt, buildOfflineTicketText, OFFLINE_TICKET_COLUMNS, twoColumnLine } from './offlineTicket';

// A sale as the queue keeps it: three lines, one of them a fraction, split between two methods.
const SALE: QueuedSale = {
  client_reference: 'off-mj3k2l-9f1c',
  invoice_number: 'FCT-2026-T03-00042',
  sold_at: '2026-12-14T09:26:00Z',
  items: [{}, {}],
  payments: [],
  local: {
    customer_name: 'Mamadou Diallo',
    total: '1263500.00',
    items: [
      { label: 'Ciment CPJ 42,5 — sac de 50 kg', quantity: 12, unit_price: '95000.00', line_total: '1140000.00' },
      { label: 'Fil électrique 2,5 mm²', quantity: 1.5, unit_price: '9000.00', line_total: '13500.00' },
      { label: 'Peinture Sika 20 L', quantity: 0.3333, unit_price: '330000.00', line_total: '110000.00' },
    ],
    payments: [
      { method: 'orange_money', amount: '1000000.00' },
      { method: 'cash', amount: '263500.00' },
    ],
  },
};

const g = (amount: string) => formatGnf(amount);
const width = (line: string) => Array.from(line).length;

describe('offline ticket text', () => {
  it('prints the queued sale on 40 columns', () => {
    const lines = buildOfflineTicketText(SALE).split('\n');
    const rule = '-'.repeat(40);
    expect(lines).toEqual([
      'FACTURE FCT-2026-T03-00042',
      '14/12/2026 09:26',
      'Client : Mamadou Diallo',
      rule,
      'Ciment CPJ 42,5 — sac de 50 kg',
      twoColumnLine('  12 x ' + g('95000'), g('1140000')),
      'Fil électrique 2,5 mm²',
      twoColumnLine('  1.5 x ' + g('9000'), g('13500')),
      'Peinture Sika 20 L',
      twoColumnLine('  0.333 x ' + g('330000'), g('110000')),
      rule,
      twoColumnLine('TOTAL', g('1263500')),
      twoColumnLine('Orange Money', g('1000000')),
      twoColumnLine('Espèces', g('263500')),
    ]);
    // Every amount line fills the width exactly, its amount flush right.
    for (const line of lines.filter((l) => l.includes('GNF'))) expect(width(line)).toBe(OFFLINE_TICKET_COLUMNS);
    expect(lines[11]).toMatch(/^TOTAL +1\u202f263\u202f500 GNF$/);
  });

  it('without number, customer or local record', () => {
    const bare: QueuedSale = {
      client_reference: 'off-a',
      invoice_number: null,
      sold_at: '2026-01-05T18:07:00Z',
      items: [],
      payments: [{ method: 'mtn_momo', amount: '5000.00' }, { method: 'bitcoin', amount: '1.00' }],
    };
    expect(buildOfflineTicketText(bare).split('\n')).toEqual([
      'VENTE HORS-LIGNE',
      '05/01/2026 18:07',
      '-'.repeat(40),
      '-'.repeat(40),
      twoColumnLine('MTN MoMo', g('5000')),
      twoColumnLine('bitcoin', g('1')),
    ]);
    const receipt = buildOfflineReceipt(bare);
    expect(receipt.info).toEqual([{ label: 'Date', value: '05/01/2026 18:07' }]);
    expect(receipt.totals.map((t) => t.label)).toEqual(['MTN MoMo', 'bitcoin']);
  });

  it('keeps one space between parts too long for the width', () => {
    expect(twoColumnLine('x'.repeat(30), 'y'.repeat(12))).toBe('x'.repeat(30) + ' ' + 'y'.repeat(12));
    expect(twoColumnLine('x'.repeat(30), 'y'.repeat(12))).toHaveLength(43);
    // Characters, not UTF-16 units.
    expect(width(twoColumnLine('Fil 2,5 mm² 𝄞', '1 GNF'))).toBe(40);
  });
});

describe('offline ticket twin', () => {
  it('holds the same figures as the text, with no shop heading', () => {
    const receipt = buildOfflineReceipt(SALE);
    expect(receipt).toEqual({
      title: 'FACTURE FCT-2026-T03-00042',
      info: [
        { label: 'Date', value: '14/12/2026 09:26' },
        { label: 'Client', value: 'Mamadou Diallo' },
      ],
      items: [
        { label: 'Ciment CPJ 42,5 — sac de 50 kg', quantity: '12', unit_price: g('95000'), line_total: g('1140000') },
        { label: 'Fil électrique 2,5 mm²', quantity: '1.5', unit_price: g('9000'), line_total: g('13500') },
        { label: 'Peinture Sika 20 L', quantity: '0.333', unit_price: g('330000'), line_total: g('110000') },
      ],
      totals: [
        { label: 'TOTAL', amount: g('1263500'), strong: true },
        { label: 'Orange Money', amount: g('1000000') },
        { label: 'Espèces', amount: g('263500') },
      ],
      footer: [],
    });
  });
});
