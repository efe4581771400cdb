import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getDeviceKey, getStoredTerminal, nextInvoiceNumber, registerTerminal } from './terminal';
import { answerWith, restoreServer, type Call, type Reply } from './testServer';

const NOW = new Date('2026-12-14T09:26:00Z');
const terminalReply = (saleInvoice?: number): Reply => ({
  status: 200,
  data: { id: '3', code: 'T03', store_id: '1', name: 'Caisse web — Linux', last_numbers: saleInvoice === undefined ? {} : { sale_invoice: saleInvoice } },
});

beforeEach(() => localStorage.clear());
afterEach(() => {
  restoreServer();
  vi.restoreAllMocks();
});

describe('registration and the invoice counter', () => {
  it.each([
    ['the local counter is ahead of the server', { year: 2026, last: 45 }, 41, 'FCT-2026-T03-00046'],
    ['the server is ahead of the local counter', { year: 2026, last: 7 }, 41, 'FCT-2026-T03-00042'],
    ["last year's counter", { year: 2025, last: 45 }, 3, 'FCT-2026-T03-00004'],
    ['no counter and no number known', null, undefined, 'FCT-2026-T03-00001'],
  ])('never reuses a number when %s', async (_, counter, known, expected) => {
    if (counter) localStorage.setItem('durnam_invoice_counter', JSON.stringify(counter));
    answerWith(() => terminalReply(known));
    expect(await registerTerminal('1', () => NOW)).toEqual({ id: '3', code: 'T03', store_id: '1', name: 'Caisse web — Linux' });
    expect(nextInvoiceNumber(NOW)).toBe(expected);
  });

  it('sends a stable device key and names a browser that reports no platform', async () => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('');
    const calls = answerWith(() => terminalReply(0));
    await registerTerminal('1', () => NOW);
    await registerTerminal('2', () => NOW);
    const [first, second] = calls.map((c: Call) => c.body as Record<string, string>);
    expect(calls[0]).toMatchObject({ method: 'POST', url: '/offline/terminals/register' });
    expect(first).toEqual({ device_key: expect.stringMatching(/^[0-9a-f]{32}$/), name: 'Caisse web — navigateur', platform: 'web', store_id: '1' });
    expect(second.device_key).toBe(first.device_key);
    expect(second.store_id).toBe('2');
  });

  it('stops numbering after a refusal, keeps the terminal through other failures, and comes back on success', async () => {
    answerWith(() => terminalReply(0));
    await registerTerminal('1', () => NOW);

    answerWith(() => 'no reply');
    expect(await registerTerminal('1', () => NOW)).toEqual(getStoredTerminal());
    answerWith(() => ({ status: 500, data: {} }));
    expect((await registerTerminal('1', () => NOW))?.code).toBe('T03');
    expect(nextInvoiceNumber(NOW)).toBe('FCT-2026-T03-00001');

    answerWith(() => ({ status: 403, data: { message: 'Ce terminal est désactivé.' } }));
    expect(await registerTerminal('1', () => NOW)).toBeNull();
    expect(getStoredTerminal()).toMatchObject({ code: 'T03', disabled: true });
    expect(nextInvoiceNumber(NOW)).toBeNull();
    expect(JSON.parse(localStorage.getItem('durnam_invoice_counter')!)).toEqual({ year: 2026, last: 1 });

    answerWith(() => terminalReply(1));
    await registerTerminal('1', () => NOW);
    expect(getStoredTerminal()?.disabled).toBeUndefined();
    expect(nextInvoiceNumber(NOW)).toBe('FCT-2026-T03-00002');
  });
});

describe('local invoice numbers', () => {
  const store = (terminal: unknown, counter: unknown) => {
    localStorage.setItem('durnam_terminal', JSON.stringify(terminal));
    localStorage.setItem('durnam_invoice_counter', JSON.stringify(counter));
  };

  it('restarts at 1 in a new UTC year and widens past 99999', () => {
    store({ id: '3', code: 'T03', store_id: '1', name: 'x' }, { year: 2026, last: 99_999 });
    expect(nextInvoiceNumber(NOW)).toBe('FCT-2026-T03-100000');
    expect(nextInvoiceNumber(new Date('2026-12-31T23:59:59Z'))).toBe('FCT-2026-T03-100001');
    expect(nextInvoiceNumber(new Date('2027-01-01T00:00:01Z'))).toBe('FCT-2027-T03-00001');
  });

  it('gives none without a readable terminal, and none it could not note', () => {
    localStorage.setItem('durnam_terminal', '{pas du json');
    expect(nextInvoiceNumber(NOW)).toBeNull();
    expect(localStorage.getItem('durnam_invoice_counter')).toBeNull();

    store({ id: '3', code: 'T03', store_id: '1', name: 'x' }, { year: 2026, last: 4 });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    expect(nextInvoiceNumber(NOW)).toBeNull();
  });

  it('makes a volatile device key when the device cannot keep one', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    const a = getDeviceKey();
    const b = getDeviceKey();
    expect(a).toMatch(/^volatile-[0-9a-f]{16,}$/);
    expect(b).not.toBe(a);
  });
});
