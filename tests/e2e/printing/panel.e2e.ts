// The ticket printer panel of « Réglages du poste » and the browser's print, in real Chromium
// against the real server: in a plain browser, and with a stand-in for the shell's printer commands.
import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { staffOfEveryRole, type Session } from '../support/fixtures';
import { frameSuite, poll, sessionOf, type PageOptions } from '../frame/helpers';

// What the stand-in shell answers: printers, the geometry of each name ("" = the default one; a
// missing name rejects), and how the print commands end.
interface FakeShell {
  printers: string[] | 'fail';
  default: string | null;
  geometry: Record<string, { paper_mm: number; printable_mm: number; offset_left_mm: number }>;
  print: 'ok' | 'timeout' | 'refuse';
}

// A 203 dpi driver reporting 640, 576 and 32 dots.
const ROLL_80 = { paper_mm: (640 * 25.4) / 203, printable_mm: (576 * 25.4) / 203, offset_left_mm: (32 * 25.4) / 203 };

function withShell(fake: FakeShell) {
  return (context: BrowserContext) =>
    context.addInitScript((f: FakeShell) => {
      const calls: { command: string; args: Record<string, unknown> }[] = [];
      const w = window as unknown as Record<string, unknown>;
      w.__shellCalls = calls;
      w.__ZELKO_BRIDGE__ = {
        invoke(command: string, args: Record<string, unknown> = {}) {
          calls.push({ command, args });
          if (command === 'list_printers') {
            return f.printers === 'fail'
              ? Promise.reject(new Error('Liste des imprimantes : panne'))
              : Promise.resolve({ printers: f.printers, default: f.default });
          }
          if (command === 'printer_geometry') {
            const g = f.geometry[(args.printer as string | null) ?? ''];
            return g ? Promise.resolve(g) : Promise.reject(new Error('Imprimante inaccessible : x'));
          }
          if (command === 'print_ticket_html' || command === 'print_ticket') {
            if (f.print === 'timeout') return Promise.reject(new Error("L'imprimante ne répond pas."));
            if (f.print === 'refuse') return Promise.reject(new Error("L'imprimante a refusé le ticket."));
            return Promise.resolve(null);
          }
          return Promise.reject(new Error('Commande inconnue.'));
        },
      };
    }, fake);
}

describe('the ticket printer panel', () => {
  const frame = frameSuite();
  let session: Session;

  beforeAll(async () => {
    session = await sessionOf(frame.server, (await staffOfEveryRole(frame.server)).manager);
  });

  async function panel(options: PageOptions = {}) {
    const { page } = await frame.open(session, '/', options);
    await page.getByTestId('user-menu-button').click();
    await page.getByRole('button', { name: 'Réglages du poste' }).click();
    const box = page.getByTestId('ticket-printer');
    await box.waitFor();
    return { page, box };
  }

  const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
  const shown = (page: Page, selector: string) => page.locator(selector).count();
  const calls = (page: Page) =>
    page.evaluate(() => (window as unknown as { __shellCalls: { command: string; args: Record<string, unknown> }[] }).__shellCalls);

  describe('in a browser', () => {
    it('explains the print dialog and edits the manual settings', async () => {
      const { page, box } = await panel();
      expect(await box.locator('h6').textContent()).toBe('Imprimante de tickets');
      expect(await page.getByTestId('browser-print-note').textContent()).toContain('laissez les marges sur « Aucune »');
      for (const absent of ['#ticket-printer-name', '#ticket-auto', '[data-testid="ticket-detected"]']) {
        expect(await shown(page, absent)).toBe(0);
      }
      expect(await box.locator('#ticket-paper option').allTextContents()).toEqual(['58 mm', '80 mm']);
      expect(await box.locator('#ticket-scale option').allTextContents()).toEqual(['Normale', 'Grande', 'Très grande']);

      await box.locator('#ticket-paper').selectOption('58');
      expect(await stored(page, 'zelko.ticketPaperMm')).toBe('58');
      const left = box.locator('#ticket-left');
      await left.fill('3.3');
      await left.blur();
      await poll(() => left.inputValue()).toBe('3.5');
      expect(await stored(page, 'zelko.ticketLeftMm')).toBe('3.5');
      await left.fill('');
      await left.blur();
      await poll(() => left.inputValue()).toBe('3.5');

      await box.locator('#ticket-style').selectOption('text');
      expect(await stored(page, 'zelko.ticketStyle')).toBe('text');
      expect(await shown(page, '#ticket-scale')).toBe(0);
      expect(await shown(page, '#ticket-left')).toBe(0);
      expect(await shown(page, '#ticket-paper')).toBe(1);
    });

    it('prints the test ticket from a sandboxed frame of the ticket size, gone a minute later', async () => {
      const { page, box } = await panel({ clock: true, storage: { 'zelko.ticketPaperMm': '58' } });
      await box.getByRole('button', { name: "Imprimer un ticket d'essai" }).click();
      const frame = page.locator('iframe[aria-hidden="true"]');
      await frame.waitFor({ state: 'attached' });
      const seen = await frame.evaluate((el: HTMLIFrameElement) => {
        const doc = el.contentDocument!;
        const receipt = doc.getElementById('receipt')!;
        // A script written into the frame must not run there.
        doc.body.insertAdjacentHTML('beforeend', '<img src="data:," onerror="parent.__ranInFrame = 1">');
        const s = doc.createElement('script');
        s.textContent = 'parent.__ranInFrame = 2';
        doc.body.appendChild(s);
        return {
          // An appended script runs at once where scripts may run.
          ran: (window as unknown as { __ranInFrame?: number }).__ranInFrame,
          sandbox: el.getAttribute('sandbox'),
          width: el.getBoundingClientRect().width,
          style: doc.querySelector('style')!.textContent,
          // The frame shows none of the page's style sheets: the receipt's two spans share a row.
          rowTops: Array.from(receipt.querySelector('.row.sm')!.children).map((c) => c.getBoundingClientRect().top),
          text: receipt.textContent,
        };
      });
      expect(seen.ran).toBeUndefined();
      expect(seen.sandbox).toBe('allow-same-origin allow-modals');
      expect(seen.width).toBeCloseTo((58 * 96) / 25.4, 0);
      expect(seen.style).toMatch(/^@page\{size:58mm \d+mm;margin:0\}/);
      expect(seen.rowTops[0]).toBe(seen.rowTops[1]);
      expect(seen.text).toContain('Ticket T01-00042');
      await page.waitForLoadState('load');
      expect(await page.evaluate(() => (window as unknown as { __ranInFrame?: number }).__ranInFrame)).toBeUndefined();
      await page.clock.runFor(60_000);
      await frame.waitFor({ state: 'detached' });
    });
  });

  describe('with the shell', () => {
    const SHELL: FakeShell = {
      printers: ['Caisse 58', 'Caisse 80', 'Caisse 80'],
      default: 'Caisse 80',
      geometry: { '': ROLL_80, 'Caisse 80': ROLL_80 },
      print: 'ok',
    };

    it('lists the printers and shows the page the driver gives, then the manual rows when it cannot be read', async () => {
      const { page, box } = await panel({ prepare: withShell(SHELL), storage: { 'zelko.ticketPrinter': 'Ancienne' } });
      const select = box.locator('#ticket-printer-name');
      await poll(() => select.locator('option').allTextContents()).toEqual([
        'Imprimante par défaut du système (Caisse 80)',
        'Ancienne',
        'Caisse 58',
        'Caisse 80',
        'Caisse 80',
      ]);
      expect(await select.inputValue()).toBe('Ancienne');
      const detected = page.getByTestId('ticket-detected');
      expect(await detected.textContent()).toBe(
        "La zone imprimable de cette imprimante n'a pas pu être lue : les réglages manuels ci-dessous servent.",
      );
      expect(await shown(page, '#ticket-paper')).toBe(1);

      await select.selectOption('');
      await poll(() => detected.textContent()).toBe(
        'Le pilote annonce un rouleau de 80 mm avec 72,1 mm imprimables : le ticket est mis sur 80 mm, marge de gauche 4,5 mm, marge de droite 8,5 mm.',
      );
      expect(await stored(page, 'zelko.ticketPrinter')).toBe('');
      expect(await shown(page, '#ticket-paper')).toBe(0);
      expect(await shown(page, '#ticket-left')).toBe(0);

      await box.locator('#ticket-auto').uncheck();
      expect(await stored(page, 'zelko.ticketAuto')).toBe('off');
      expect(await shown(page, '[data-testid="ticket-detected"]')).toBe(0);
      expect(await shown(page, '#ticket-left')).toBe(1);
      expect((await calls(page)).map((c) => c.command)).toEqual(['list_printers', 'printer_geometry', 'printer_geometry']);
    });

    it('says so in place of the choice when the printers cannot be listed', async () => {
      const { page, box } = await panel({ prepare: withShell({ ...SHELL, printers: 'fail' }) });
      await poll(() => box.textContent()).toContain(
        "La liste des imprimantes n'a pas pu être lue : l'imprimante par défaut du système est utilisée.",
      );
      expect(await shown(page, '#ticket-printer-name')).toBe(0);
    });

    it.each([
      ['ok', 0, false],
      ['refuse', 1, false],
      ['timeout', 0, true],
    ] as const)('prints the test ticket through the shell: %s', async (print, frames, notice) => {
      const { page, box } = await panel({ prepare: withShell({ ...SHELL, print }) });
      await box.getByRole('button', { name: "Imprimer un ticket d'essai" }).click();
      await poll(async () => (await calls(page)).some((c) => c.command === 'print_ticket_html')).toBe(true);
      const sent = (await calls(page)).find((c) => c.command === 'print_ticket_html')!.args;
      expect(sent).toMatchObject({ printer: null, paperMm: 80 });
      expect(sent.html).toContain('padding:1.5mm 8.5mm 1mm 4.5mm');
      expect(sent.heightMm).toBeGreaterThan(40);
      const frame = page.locator('iframe[aria-hidden="true"]');
      if (frames) await frame.waitFor({ state: 'attached' });
      if (notice) await page.getByTestId('ticket-notice').waitFor();
      expect(await frame.count()).toBe(frames);
      expect(await shown(page, '[data-testid="ticket-notice"]')).toBe(notice ? 1 : 0);
    });
  });
});
