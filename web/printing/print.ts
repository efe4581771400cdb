// The two ways the client prints a ticket: through the desktop shell's ticket printer, or through
// the browser's print dialog from a hidden frame whose page has the ticket's size.
import { invokeDesktop, isDesktopShell } from '../core/desktop';
import { buildReceiptHtml, escapeHtml, measureReceiptHeight, type ReceiptTicket } from './receipt';
import { readTicketSettings, resolveTicketPage, textTicketGeometry } from './settings';

export const DIRECT_PRINT_FALLBACK_WARNING = "Impression directe impossible, ouverture de la boîte d'impression :";
export const PRINT_FRAME_LIFETIME_MS = 60_000;

// The shell's answer when the printer took the job but never said it was done: it may still print
// it, so the browser must not print it a second time.
export const SHELL_PRINT_TIMED_OUT = "L'imprimante ne répond pas.";
export const TICKET_UNCONFIRMED =
  "L'imprimante n'a pas confirmé l'impression du ticket : il sort peut-être encore. Vérifiez l'imprimante avant de l'imprimer à nouveau.";

type NoticeListener = (message: string) => void;
const noticeListeners = new Set<NoticeListener>();

export function onTicketNotice(listener: NoticeListener): () => void {
  noticeListeners.add(listener);
  return () => void noticeListeners.delete(listener);
}

function tell(message: string): void {
  console.warn(message);
  for (const listener of noticeListeners) listener(message);
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

// True when the ticket was handed to the shell or may be printing there; false to fall back.
async function viaShell(command: string, args: Record<string, unknown>): Promise<boolean> {
  if (!isDesktopShell()) return false;
  try {
    await invokeDesktop(command, args);
    return true;
  } catch (error) {
    if (messageOf(error) === SHELL_PRINT_TIMED_OUT) {
      tell(TICKET_UNCONFIRMED);
      return true;
    }
    console.warn(DIRECT_PRINT_FALLBACK_WARNING, error);
    return false;
  }
}

export async function printTicket(receipt: ReceiptTicket | null | undefined, text: string): Promise<void> {
  const settings = readTicketSettings();
  if (settings.style !== 'graphic' || !receipt) return printTextTicket(text);
  const page = await resolveTicketPage(settings);
  const html = buildReceiptHtml(receipt, {
    paperMm: page.paperMm,
    scale: settings.scale,
    leftMm: page.leftMm,
    rightMm: page.rightMm,
  });
  const heightMm = measureReceiptHeight(html, page.paperMm);
  const printer = settings.printer === '' ? null : settings.printer;
  if (await viaShell('print_ticket_html', { html, heightMm, printer, paperMm: page.paperMm })) return;
  printHtmlInBrowser(html, page.paperMm, heightMm);
}

export async function printTextTicket(text: string): Promise<void> {
  const settings = readTicketSettings();
  const page = await resolveTicketPage(settings);
  const printer = settings.printer === '' ? null : settings.printer;
  if (await viaShell('print_ticket', { text, printer, paperMm: page.paperMm })) return;
  printTextInBrowser(text, page.paperMm);
}

// Sandboxed without scripts: nothing of this origin runs inside, whatever the ticket holds; same
// origin so that the page can write into it, modals so that its print dialog may open.
function printInFrame(paperMm: number, heightMm: number, content: string): void {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.setAttribute('sandbox', 'allow-same-origin allow-modals');
  frame.style.cssText = `position:fixed;left:-10000px;top:0;border:0;width:${paperMm}mm;height:${heightMm}mm`;
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  const win = frame.contentWindow;
  if (!doc || !win) {
    frame.remove();
    return;
  }
  const page =
    `@page{size:${paperMm}mm ${heightMm}mm;margin:0}` + 'html,body{margin:0;background:#fff}';
  doc.open();
  doc.write(`<!doctype html><html><head><meta charset="utf-8"><style>${page}</style></head><body>${content}</body></html>`);
  doc.close();
  try {
    win.focus();
    win.print();
  } finally {
    setTimeout(() => frame.remove(), PRINT_FRAME_LIFETIME_MS);
  }
}

export function printHtmlInBrowser(html: string, paperMm: number, heightMm: number): void {
  printInFrame(paperMm, heightMm, html);
}

export function printTextInBrowser(text: string, paperMm: number): void {
  const g = textTicketGeometry(text, paperMm);
  const style =
    `pre{margin:0;padding:${g.marginMm}mm;white-space:pre;color:#000;line-height:1.2;` +
    `font-family:"Courier New",Consolas,monospace;font-size:${g.fontMm}mm}`;
  printInFrame(g.paperMm, g.heightMm, `<style>${style}</style><pre>${escapeHtml(text)}</pre>`);
}
