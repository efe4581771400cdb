import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DIRECT_PRINT_FALLBACK_WARNING, PRINT_FRAME_LIFETIME_MS, TICKET_UNCONFIRMED, onTicketNotice, printTextTicket, printTicket } from './print';
import { SAMPLE_RECEIPT } from './receipt';
import { TICKET_KEYS, ticketPageCache } from './settings';

type Answer = (command: string, args: Record<string, unknown>) => Promise<unknown>;

function shell(answer: Answer) {
  const invoke = vi.fn((command: string, args?: Record<string, unknown>) => answer(command, args ?? {}));
  window.__ZELKO_BRIDGE__ = { invoke };
  return invoke;
}

function frames(): HTMLIFrameElement[] {
  return Array.from(document.querySelectorAll('iframe'));
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  // jsdom has no print dialog.
  vi.spyOn(window, 'print').mockImplementation(() => {});
});
afterEach(() => {
  delete window.__ZELKO_BRIDGE__;
  ticketPageCache.clear();
  for (const f of frames()) f.remove();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const GEOMETRY_58 = { paper_mm: 58, printable_mm: 48, offset_left_mm: 0 };

describe('printTicket in the shell', () => {
  it.each<[string, Record<string, string>, typeof SAMPLE_RECEIPT | null, string]>([
    ['the text layout prints the text', { [TICKET_KEYS.style]: 'text' }, SAMPLE_RECEIPT, 'print_ticket'],
    ['no receipt prints the text', {}, null, 'print_ticket'],
    ['a receipt prints the graphic ticket', {}, SAMPLE_RECEIPT, 'print_ticket_html'],
  ])('%s', async (_name, stored, receipt, command) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    const invoke = shell((c) => Promise.resolve(c === 'printer_geometry' ? GEOMETRY_58 : null));
    await printTicket(receipt, 'TICKET');
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(['printer_geometry', command]);
    if (command === 'print_ticket') expect(invoke).toHaveBeenLastCalledWith('print_ticket', { text: 'TICKET', printer: null, paperMm: 58 });
  });

  it('composes at the driver page and sends the printer named in the settings', async () => {
    localStorage.setItem(TICKET_KEYS.printer, 'Caisse 1');
    const invoke = shell((c) => Promise.resolve(c === 'printer_geometry' ? GEOMETRY_58 : null));
    await printTicket(SAMPLE_RECEIPT, '');
    const [, args] = invoke.mock.calls[1];
    expect(args).toMatchObject({ printer: 'Caisse 1', paperMm: 58 });
    expect(args!.html).toContain('width:58mm;padding:1.5mm 10.5mm 1mm 0mm');
    expect(typeof args!.heightMm).toBe('number');
    expect(frames()).toHaveLength(0);
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    ['print_ticket_html', SAMPLE_RECEIPT],
    ['print_ticket', null],
  ])('falls back to the browser when %s is refused', async (command, receipt) => {
    localStorage.setItem(TICKET_KEYS.auto, 'off');
    shell((c) => (c === command ? Promise.reject(new Error("L'imprimante a refusé le ticket.")) : Promise.resolve(null)));
    await printTicket(receipt, 'LIGNE');
    expect(warn).toHaveBeenCalledWith(DIRECT_PRINT_FALLBACK_WARNING, expect.any(Error));
    expect(frames()).toHaveLength(1);
  });

  it('after a time-out tells the cashier and does not print a second time', async () => {
    localStorage.setItem(TICKET_KEYS.auto, 'off');
    const told = vi.fn();
    const stop = onTicketNotice(told);
    shell(() => Promise.reject(new Error("L'imprimante ne répond pas.")));
    await printTicket(SAMPLE_RECEIPT, 'x');
    await printTextTicket('x');
    stop();
    expect(told.mock.calls).toEqual([[TICKET_UNCONFIRMED], [TICKET_UNCONFIRMED]]);
    expect(frames()).toHaveLength(0);
  });

  it('rejects a malformed receipt and prints nothing', async () => {
    const invoke = shell(() => Promise.resolve(null));
    localStorage.setItem(TICKET_KEYS.auto, 'off');
    await expect(printTicket({ ...SAMPLE_RECEIPT, items: undefined as never }, 'x')).rejects.toThrow(/Ticket mal formé/);
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('printing in a browser', () => {
  it('writes the receipt into a sandboxed frame of the ticket size, removed a minute after its print', async () => {
    vi.useFakeTimers();
    await printTicket(SAMPLE_RECEIPT, 'x');
    const [frame] = frames();
    expect(frame.getAttribute('sandbox')).toBe('allow-same-origin allow-modals');
    expect(frame.style.width).toBe('80mm');
    const html = frame.contentDocument!.documentElement.outerHTML;
    expect(html).toMatch(/@page\{size:80mm \d+mm;margin:0\}/);
    expect(frame.contentDocument!.getElementById('receipt')).not.toBeNull();
    expect(warn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(PRINT_FRAME_LIFETIME_MS - 1);
    expect(frames()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(frames()).toHaveLength(0);
  });

  it('lays a text ticket out in a pre, escaped', async () => {
    localStorage.setItem(TICKET_KEYS.paperMm, '58');
    await printTextTicket('<b>A & B</b>');
    const doc = frames()[0].contentDocument!;
    expect(doc.querySelector('pre')!.textContent).toBe('<b>A & B</b>');
    expect(doc.querySelector('b')).toBeNull();
    expect(frames()[0].style.width).toBe('58mm');
  });
});
