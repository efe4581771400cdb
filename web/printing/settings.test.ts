import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  TICKET_KEYS,
  pageFromGeometry,
  readTicketSettings,
  resolveTicketPage,
  roundUpHalfMm,
  saveTicketSettings,
  textTicketGeometry,
  ticketPageCache,
  type TicketSettings,
} from './settings';

const DEFAULTS: TicketSettings = { printer: '', paperMm: 80, style: 'graphic', scale: 1, leftMm: 2, rightMm: 8, auto: true };

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.__ZELKO_BRIDGE__;
  ticketPageCache.clear();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('readTicketSettings', () => {
  it('gives the defaults when nothing is stored', () => expect(readTicketSettings()).toEqual(DEFAULTS));

  it.each<[keyof typeof TICKET_KEYS, string, unknown]>([
    ['paperMm', '58', 58],
    ['paperMm', ' 58 ', 58],
    ['paperMm', '100', 80],
    ['paperMm', '0x3A', 80],
    ['paperMm', '', 80],
    ['scale', '1.25', 1.25],
    ['scale', '2', 1],
    ['style', 'text', 'text'],
    ['style', 'TEXT', 'graphic'],
    ['leftMm', '31', 2],
    ['leftMm', '-1', 2],
    ['leftMm', 'abc', 2],
    ['leftMm', '', 0],
    ['leftMm', '7.3', 7.3],
    ['rightMm', '30', 30],
    ['rightMm', 'Infinity', 8],
    ['auto', 'off', false],
    ['auto', 'false', true],
    ['auto', '0', true],
    ['printer', 'TM-T20 Caisse 1', 'TM-T20 Caisse 1'],
  ])('%s stored as "%s" reads as %s, the rest as defaults', (field, stored, expected) => {
    localStorage.setItem(TICKET_KEYS[field], stored);
    expect(readTicketSettings()).toEqual({ ...DEFAULTS, [field]: expected });
  });

  it('gives the defaults as a whole when storage cannot be read', () => {
    localStorage.setItem(TICKET_KEYS.paperMm, '58');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('refusé');
    });
    expect(readTicketSettings()).toEqual(DEFAULTS);
  });
});

describe('saveTicketSettings', () => {
  it.each<[Partial<TicketSettings>, Record<string, string>]>([
    [{ auto: false }, { [TICKET_KEYS.auto]: 'off' }],
    [{ paperMm: 58, scale: 1.25 }, { [TICKET_KEYS.paperMm]: '58', [TICKET_KEYS.scale]: '1.25' }],
    [{ printer: '', leftMm: 0, rightMm: 10.5 }, { [TICKET_KEYS.printer]: '', [TICKET_KEYS.leftMm]: '0', [TICKET_KEYS.rightMm]: '10.5' }],
  ])('writes only the fields given: %o', (changes, stored) => {
    saveTicketSettings(changes);
    expect({ ...localStorage }).toEqual(stored);
  });

  it('stops at the first refused write, silently', () => {
    const written: string[] = [];
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation((key: string) => {
      if (key === TICKET_KEYS.scale) throw new Error('plein');
      written.push(key);
    });
    expect(() => saveTicketSettings({ printer: 'P', style: 'text', scale: 1.5, auto: false })).not.toThrow();
    expect(written).toEqual([TICKET_KEYS.printer, TICKET_KEYS.style]);
  });
});

describe('pageFromGeometry', () => {
  it.each([
    [{ paper_mm: 58, printable_mm: 48, offset_left_mm: 0 }, { paperMm: 58, leftMm: 0, rightMm: 10.5 }],
    [{ paper_mm: 79.5, printable_mm: 72.1, offset_left_mm: 3.2 }, { paperMm: 80, leftMm: 3.5, rightMm: 8.5 }],
    [{ paper_mm: 210, printable_mm: 203.2, offset_left_mm: 3.4 }, { paperMm: 210, leftMm: 3.5, rightMm: 7.5 }],
    [{ paper_mm: 65.9, printable_mm: 48, offset_left_mm: 0 }, { paperMm: 58, leftMm: 0, rightMm: 10.5 }],
    [{ paper_mm: 66, printable_mm: 72, offset_left_mm: 0 }, { paperMm: 80, leftMm: 0, rightMm: 8.5 }],
    [{ paper_mm: 99.9, printable_mm: 72, offset_left_mm: 0 }, { paperMm: 80, leftMm: 0, rightMm: 8.5 }],
    [{ paper_mm: 100, printable_mm: 90, offset_left_mm: 0 }, { paperMm: 100, leftMm: 0, rightMm: 10.5 }],
    [{ paper_mm: 100.5, printable_mm: 90, offset_left_mm: 0 }, { paperMm: 101, leftMm: 0, rightMm: 11.5 }],
    [{ paper_mm: 72, printable_mm: 80, offset_left_mm: 0 }, { paperMm: 80, leftMm: 0, rightMm: 0.5 }],
    [{ paper_mm: 72, printable_mm: 85, offset_left_mm: -2 }, { paperMm: 80, leftMm: 0, rightMm: 0 }],
    [{ paper_mm: 80, printable_mm: 20, offset_left_mm: 40 }, { paperMm: 80, leftMm: 40, rightMm: 30 }],
    // A 203 dpi driver: 640, 576 and 32 dots; then 464, 384 and 40.
    [{ paper_mm: 80.08, printable_mm: 72.07, offset_left_mm: 4.004 }, { paperMm: 80, leftMm: 4.5, rightMm: 8.5 }],
    [{ paper_mm: 58.06, printable_mm: 48.05, offset_left_mm: 5.005 }, { paperMm: 58, leftMm: 5.5, rightMm: 10.5 }],
  ])('%o gives %o', (geometry, page) => expect(pageFromGeometry(geometry)).toEqual(page));

  it('refuses a reply without numbers', () => {
    expect(() => pageFromGeometry({ paper_mm: NaN, printable_mm: 48, offset_left_mm: 0 })).toThrow();
  });

  it.each([
    [3.2, 3.5],
    [3.5, 3.5],
    [0, 0],
    [0.01, 0.5],
  ])('roundUpHalfMm(%s) is %s', (x, out) => expect(roundUpHalfMm(x)).toBe(out));
});

describe('resolveTicketPage', () => {
  const geometry = { paper_mm: 58, printable_mm: 48, offset_left_mm: 0 };
  const MANUAL = { paperMm: 80, leftMm: 2, rightMm: 8 };

  function shell(answer: (args: Record<string, unknown>) => Promise<unknown>) {
    const invoke = vi.fn((_command: string, args?: Record<string, unknown>) => answer(args ?? {}));
    window.__ZELKO_BRIDGE__ = { invoke };
    return invoke;
  }

  it('in a browser gives the manual page and asks nothing, whatever auto says', async () => {
    expect(await resolveTicketPage(DEFAULTS)).toEqual(MANUAL);
  });

  it('with auto off in the shell gives the manual page without a read', async () => {
    const invoke = shell(() => Promise.resolve(geometry));
    expect(await resolveTicketPage({ ...DEFAULTS, auto: false })).toEqual(MANUAL);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('reads a printer once per five minutes and keeps each printer apart', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const invoke = shell(() => Promise.resolve(geometry));
    const page = { paperMm: 58, leftMm: 0, rightMm: 10.5 };
    expect(await resolveTicketPage(DEFAULTS)).toEqual(page);
    expect(invoke).toHaveBeenLastCalledWith('printer_geometry', { printer: null });
    vi.advanceTimersByTime(299_999);
    expect(await resolveTicketPage(DEFAULTS)).toEqual(page);
    expect(invoke).toHaveBeenCalledTimes(1);
    await resolveTicketPage({ ...DEFAULTS, printer: 'Caisse 2' });
    expect(invoke).toHaveBeenLastCalledWith('printer_geometry', { printer: 'Caisse 2' });
    vi.advanceTimersByTime(1);
    await resolveTicketPage(DEFAULTS);
    expect(invoke).toHaveBeenCalledTimes(3);
  });

  it('after a failed read serves the manual page for five minutes without asking again', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const invoke = shell(() => Promise.reject(new Error('Aucune imprimante par défaut.')));
    expect(await resolveTicketPage(DEFAULTS)).toEqual(MANUAL);
    vi.advanceTimersByTime(200_000);
    expect(await resolveTicketPage({ ...DEFAULTS, paperMm: 58 })).toEqual({ ...MANUAL, paperMm: 58 });
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('takes a reply it cannot read as a failure', async () => {
    shell(() => Promise.resolve({ paper_mm: 'quatre-vingts' }));
    expect(await resolveTicketPage(DEFAULTS)).toEqual(MANUAL);
    expect(ticketPageCache.get('')?.page).toBeNull();
  });
});

describe('textTicketGeometry', () => {
  const six = Array.from({ length: 6 }, () => 'x'.repeat(32)).join('\n');
  it.each<[string, string, number, Partial<ReturnType<typeof textTicketGeometry>>]>([
    ['six lines on 80 mm', six, 80, { paperMm: 80, fontMm: 74 / 32 / 0.6, heightMm: 45.75, marginMm: 3 }],
    ['six lines on 58 mm', six, 58, { paperMm: 58, fontMm: 52 / 32 / 0.6 }],
    ['narrow paper held at 40', 'a', 30, { paperMm: 40 }],
    ['wide paper held at 120', 'a', 150, { paperMm: 120 }],
    ['40 columns', 'y'.repeat(40), 80, { fontMm: 74 / 40 / 0.6 }],
    ['characters outside the basic plane count once', '😀'.repeat(32), 80, { fontMm: 74 / 32 / 0.6 }],
    ['CR LF and a final break', 'a\r\nb\n', 80, { heightMm: 3 * (74 / 32 / 0.6) * 1.2 + 18 }],
    ['an empty text is one line', '', 80, { heightMm: (74 / 32 / 0.6) * 1.2 + 18 }],
  ])('%s', (_name, text, paper, expected) => {
    const g = textTicketGeometry(text, paper);
    for (const [k, v] of Object.entries(expected)) expect(g[k as keyof typeof g]).toBeCloseTo(v as number, 9);
  });
});
