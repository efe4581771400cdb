// This workstation's ticket settings in local storage, and the page of each print: the manual
// settings, or in the desktop shell a page from the printer driver's geometry, cached per printer.
import { invokeDesktop, isDesktopShell } from '../core/desktop';
import { readDevice, writeDevice } from '../core/storage';

export type TicketStyle = 'graphic' | 'text';

export interface TicketSettings {
  printer: string;
  paperMm: number;
  style: TicketStyle;
  scale: number;
  leftMm: number;
  rightMm: number;
  auto: boolean;
}

export interface TicketPage {
  paperMm: number;
  leftMm: number;
  rightMm: number;
}

export interface PrinterGeometry {
  paper_mm: number;
  printable_mm: number;
  offset_left_mm: number;
}

export interface PrinterList {
  printers: string[];
  default: string | null;
}

export interface TextTicketPage {
  paperMm: number;
  fontMm: number;
  marginMm: number;
  heightMm: number;
}

export const TICKET_PAPER_WIDTHS = [58, 80] as const;
export const TICKET_SCALES = [1, 1.25, 1.5] as const;
export const MAX_MARGIN_MM = 30;
export const DEFAULT_LEFT_MM = 2;
export const DEFAULT_RIGHT_MM = 8;
export const TICKET_PAGE_CACHE_MS = 300_000;

// Names kept from the devices' existing settings.
export const TICKET_KEYS = {
  printer: 'zelko.ticketPrinter',
  paperMm: 'zelko.ticketPaperMm',
  style: 'zelko.ticketStyle',
  scale: 'zelko.ticketScale',
  leftMm: 'zelko.ticketLeftMm',
  rightMm: 'zelko.ticketRightMm',
  auto: 'zelko.ticketAuto',
} as const;

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

// A stored decimal text; an empty one reads as 0, anything else that is no decimal as NaN.
function readDecimal(stored: string | null): number {
  const trimmed = (stored ?? '').trim();
  if (trimmed === '') return 0;
  return DECIMAL.test(trimmed) ? Number(trimmed) : NaN;
}

function readMarginSetting(key: string, fallback: number): number {
  const stored = readDevice(key);
  if (stored === null) return fallback;
  const value = readDecimal(stored);
  return Number.isFinite(value) && value >= 0 && value <= MAX_MARGIN_MM ? value : fallback;
}

export function readTicketSettings(): TicketSettings {
  const paper = readDecimal(readDevice(TICKET_KEYS.paperMm));
  const scale = readDecimal(readDevice(TICKET_KEYS.scale));
  return {
    printer: readDevice(TICKET_KEYS.printer) ?? '',
    paperMm: (TICKET_PAPER_WIDTHS as readonly number[]).includes(paper) ? paper : 80,
    style: readDevice(TICKET_KEYS.style) === 'text' ? 'text' : 'graphic',
    scale: (TICKET_SCALES as readonly number[]).includes(scale) ? scale : 1,
    leftMm: readMarginSetting(TICKET_KEYS.leftMm, DEFAULT_LEFT_MM),
    rightMm: readMarginSetting(TICKET_KEYS.rightMm, DEFAULT_RIGHT_MM),
    auto: readDevice(TICKET_KEYS.auto) !== 'off',
  };
}

// Unchecked: the reader's rules apply when a value is read back. A refused write drops the rest.
export function saveTicketSettings(changes: Partial<TicketSettings>): void {
  const writes: [string, string | undefined][] = [
    [TICKET_KEYS.printer, changes.printer],
    [TICKET_KEYS.paperMm, changes.paperMm === undefined ? undefined : String(changes.paperMm)],
    [TICKET_KEYS.style, changes.style],
    [TICKET_KEYS.scale, changes.scale === undefined ? undefined : String(changes.scale)],
    [TICKET_KEYS.rightMm, changes.rightMm === undefined ? undefined : String(changes.rightMm)],
    [TICKET_KEYS.leftMm, changes.leftMm === undefined ? undefined : String(changes.leftMm)],
    [TICKET_KEYS.auto, changes.auto === undefined ? undefined : changes.auto ? 'on' : 'off'],
  ];
  for (const [key, value] of writes) {
    if (value === undefined) continue;
    if (!writeDevice(key, value)) return;
  }
}

export function getPrinterGeometry(printer: string): Promise<PrinterGeometry> {
  return invokeDesktop<PrinterGeometry>('printer_geometry', { printer: printer === '' ? null : printer });
}

export function listPrinters(): Promise<PrinterList> {
  return invokeDesktop<PrinterList>('list_printers');
}

// The tiny allowance keeps a length that is a whole half-millimetre give or take the float error
// where it is, instead of a half-millimetre more.
export function roundUpHalfMm(x: number): number {
  const rounded = Math.ceil(2 * x - 1e-9) / 2;
  return rounded === 0 ? 0 : rounded; // never -0

}

export function pageFromGeometry(geometry: PrinterGeometry): TicketPage {
  const { paper_mm, printable_mm, offset_left_mm } = geometry;
  if (![paper_mm, printable_mm, offset_left_mm].every((v) => typeof v === 'number' && Number.isFinite(v))) {
    throw new Error('Géométrie de l’imprimante illisible.');
  }
  const paperMm = paper_mm < 66 ? 58 : paper_mm < 100 ? 80 : Math.round(paper_mm);
  const leftMm = roundUpHalfMm(Math.max(0, offset_left_mm));
  const rightMm = Math.min(MAX_MARGIN_MM, Math.max(0, roundUpHalfMm(paperMm - printable_mm + 0.5)));
  return { paperMm, leftMm, rightMm };
}

// Printer name (empty for the default one) to the page its last read gave, null after a failure.
export const ticketPageCache = new Map<string, { at: number; page: TicketPage | null }>();

export async function resolveTicketPage(settings: TicketSettings): Promise<TicketPage> {
  const manual = { paperMm: settings.paperMm, leftMm: settings.leftMm, rightMm: settings.rightMm };
  if (!settings.auto || !isDesktopShell()) return manual;
  const entry = ticketPageCache.get(settings.printer);
  if (entry && Date.now() - entry.at < TICKET_PAGE_CACHE_MS) return entry.page ?? manual;
  try {
    const page = pageFromGeometry(await getPrinterGeometry(settings.printer));
    ticketPageCache.set(settings.printer, { at: Date.now(), page });
    return page;
  } catch {
    ticketPageCache.set(settings.printer, { at: Date.now(), page: null });
    return manual;
  }
}

export function textTicketGeometry(text: string, paperMm: number): TextTicketPage {
  const paper = Math.min(120, Math.max(40, paperMm));
  const lines = text.split(/\r?\n/);
  const columns = Math.max(32, ...lines.map((line) => Array.from(line).length));
  const marginMm = 3;
  const fontMm = (paper - 2 * marginMm) / columns / 0.6;
  const heightMm = lines.length * fontMm * 1.2 + 2 * marginMm + 12;
  return { paperMm: paper, fontMm, marginMm, heightMm };
}
