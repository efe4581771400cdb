// The register as the cashier sees it on a till screen (1366×768) and on a phone (375×812): the cart
// lines in sight beside the payment block, every action on screen and out from under the round
// quick-actions button, touch-sized, a scan that replaces the last one, the change after every cash
// checkout (also offline), and no blocking accessibility violation.
import type { Locator, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { apiCall, createUser, signIn } from '../support/fixtures';
import { blockingViolations } from '../support/axe';
import { ensureCashSession, openTillPage, tile, tillShop, toTestServer } from './till';

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const TILL = { width: 1366, height: 768 };
const PHONE = { width: 375, height: 812 };

const overlaps = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// The boxes of what the locator matches, as they are now on screen.
async function boxes(locator: Locator): Promise<Box[]> {
  return locator.evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }),
  );
}

describe('the register on a till screen and on a phone', () => {
  const shop = tillShop({ tenant: 'Boutique Soumah' });
  const store = () => shop.seed.stores[0];
  const block = (page: Page) => page.getByTestId('payment-block');
  const lines = (page: Page) => page.getByTestId('cart-line');
  const search = (page: Page) => page.getByPlaceholder('Rechercher un produit, SKU…');
  // The session is opened beforehand, as on any till after the first minutes of the day: its
  // opening notice is not in the way.
  beforeAll(async () => {
    const opened = await apiCall(shop.srv, 'POST', '/pos/cash-sessions', { store_id: store(), opening_float: '50000' }, shop.admin.accessToken);
    expect(opened.status).toBe(201);
  });
  const actions = (page: Page) => page.getByTestId('register').locator('button:visible, input:visible, select:visible');

  async function openAt(size: { width: number; height: number }, path = '/pos'): Promise<Page> {
    const page = await shop.open(path);
    await page.setViewportSize(size);
    await ensureCashSession(page, store());
    return page;
  }

  // An open sale of seven lines made through the API, then taken up by the register.
  async function sevenLineSale(size: { width: number; height: number }): Promise<Page> {
    const token = shop.admin.accessToken;
    const sale = (await apiCall<{ id: string }>(shop.srv, 'POST', '/pos/sales', { store_id: store(), channel: 'pos_cashier' }, token)).body;
    const v = shop.seed.variants;
    const variants = [v.soap, v.oil, v.filter, v.water, v['shirt M / Noir'], v['shirt L / Blanc'], v['shirt M / Blanc']];
    for (const variant of variants) {
      const added = await apiCall(shop.srv, 'POST', `/pos/sales/${sale.id}/items`, { variant_id: variant, quantity: 1 }, token);
      expect(added.status).toBe(200);
    }
    const page = await openAt(size, '/pos?resume=' + sale.id);
    await expect.poll(() => lines(page).count()).toBe(7);
    await block(page).waitFor();
    return page;
  }

  async function fab(page: Page): Promise<Box> {
    const [box] = await boxes(page.locator('.quick-actions-button'));
    return box;
  }

  it('shows at least five lines with the payment block open at 1366×768, out from under the round button', async () => {
    const page = await sevenLineSale(TILL);
    // Lines wholly in sight: inside the window and inside the cart's own scrolling area.
    const [area] = await boxes(page.getByTestId('cart-lines'));
    const seen = (await boxes(lines(page))).filter(
      (b) => b.y >= area.y - 1 && b.y + b.height <= area.y + area.height + 1 && b.y + b.height <= TILL.height,
    );
    if (process.env.SHOT) await page.screenshot({ path: process.env.SHOT + '-till.png' });
    expect(seen.length).toBeGreaterThanOrEqual(5);
    expect(await block(page).isVisible()).toBe(true);

    const round = await fab(page);
    const hidden = (await boxes(actions(page))).filter((b) => overlaps(b, round));
    expect(hidden).toEqual([]);
    const [checkout] = await boxes(block(page).getByTitle('Raccourci : F2'));
    expect(checkout.y + checkout.height).toBeLessThanOrEqual(TILL.height);

    // Touch screens: the cart's and the payment's actions are at least 40 px each way.
    const touch = '[data-testid="cart-line"] .pos-qty button, [data-testid="cart-line"] button[title="Retirer"], [data-testid="payment-block"] button';
    const small = (await boxes(page.locator(touch)))
      .filter((b) => b.height < 40 || b.width < 40);
    expect(small).toEqual([]);
    await page.context().close();
  });

  it('stacks catalogue and cart at 375×812 with nothing off-screen or under the round button', async () => {
    const page = await sevenLineSale(PHONE);
    const width = await page.evaluate(() => document.documentElement.clientWidth);
    if (process.env.SHOT) await page.screenshot({ path: process.env.SHOT + '-phone.png', fullPage: true });
    const outside = (await boxes(actions(page))).filter((b) => b.x < 0 || b.x + b.width > width + 0.5);
    expect(outside).toEqual([]);
    for (const text of ['Annuler la vente']) expect(await page.getByRole('button', { name: text }).isVisible()).toBe(true);
    const totals = await boxes(lines(page).getByTestId('line-total'));
    expect(totals.every((b) => b.x >= 0 && b.x + b.width <= width + 0.5)).toBe(true);

    // Catalogue above the cart, the payment below it.
    const [catalogue] = await boxes(page.getByTestId('catalogue-scroll'));
    const [cart] = await boxes(page.getByTestId('cart'));
    const [pay] = await boxes(block(page));
    expect(catalogue.y + catalogue.height).toBeLessThanOrEqual(cart.y + 1);
    expect(cart.y + cart.height).toBeLessThanOrEqual(pay.y + 1);

    // Scrolled down to the checkout, the button is not under the round one.
    const checkout = block(page).getByTitle('Raccourci : F2');
    await page.evaluate(() => window.scrollTo({ top: document.documentElement.scrollHeight, behavior: 'instant' }));
    await checkout.scrollIntoViewIfNeeded();
    const round = await fab(page);
    const hidden = (await boxes(block(page).locator('button:visible'))).filter((b) => overlaps(b, round));
    expect(hidden).toEqual([]);
    await page.context().close();
  });

  it('selects the search text after a line is added and when a new sale starts, so a scan replaces it', async () => {
    const page = await openAt(TILL);
    const field = search(page);
    await field.fill('6111000000011');
    await tile(page, 'Savon de ménage 200 g').click();
    await expect.poll(() => lines(page).count()).toBe(1);
    await expect.poll(() => field.evaluate((el: HTMLInputElement) => [el === document.activeElement, el.selectionStart, el.selectionEnd])).toEqual([
      true,
      0,
      13,
    ]);
    // The scanner types the next code over the last one.
    await page.keyboard.type('6111000000035');
    expect(await field.inputValue()).toBe('6111000000035');
    await tile(page, 'Huile végétale 5 L').click();
    await expect.poll(() => lines(page).count()).toBe(2);

    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Annuler la vente' }).click();
    await expect.poll(() => lines(page).count()).toBe(0);
    await expect.poll(() => field.evaluate((el: HTMLInputElement) => [el === document.activeElement, el.selectionEnd])).toEqual([true, 13]);
    await page.keyboard.type('6111000000011');
    expect(await field.inputValue()).toBe('6111000000011');
    await page.context().close();
  });

  // A soap (2 500 GNF, 2 375 GNF after its brand's -5 %) paid with a 5 000 note.
  async function paySoapWithNote(page: Page): Promise<void> {
    await tile(page, 'Savon de ménage 200 g').click();
    await block(page).waitFor();
    const amount = block(page).getByLabel('Montant reçu');
    await amount.fill('5000');
    const pay = block(page).getByRole('button', { name: 'Enregistrer le paiement' });
    // The block shows as soon as the sale exists; the button takes the payment once the line is in.
    await expect.poll(() => lines(page).count()).toBe(1);
    // Read with what holds the button, so a failure says whether the amount or a call in flight did.
    const ready = async () => ({
      payDisabled: await pay.getAttribute('aria-disabled'),
      amount: (await amount.inputValue()).replace(/\s/g, ' '),
      busy: await block(page).getByRole('button', { name: 'Montant exact' }).isDisabled(),
    });
    await expect.poll(ready, { timeout: 30_000 }).toEqual({ payDisabled: 'false', amount: '5 000', busy: false });
    await pay.focus();
    await page.keyboard.press('Enter');
    // The focus moves on to the checkout, so the next Enter cashes the sale.
    const checkout = block(page).getByTitle('Raccourci : F2');
    await expect.poll(() => checkout.innerText()).toBe('Encaisser (F2)');
    await expect.poll(() => checkout.evaluate((el) => el === document.activeElement)).toBe(true);
  }

  it('shows the change large after a cash checkout, online and offline, until the next sale', async () => {
    const page = await openAt(TILL);
    const change = page.getByTestId('change-after');
    const announce = page.getByTestId('register-announce');

    await paySoapWithNote(page);
    await page.keyboard.press('Enter');
    await expect.poll(() => change.innerText().then((t) => t.replace(/\s/g, ' '))).toBe('2 625 GNF');
    expect(await change.evaluate((el) => parseFloat(getComputedStyle(el).fontSize))).toBeGreaterThanOrEqual(24);
    await expect.poll(() => announce.innerText().then((t) => t.replace(/\s/g, ' '))).toBe('Vente encaissée. Monnaie à rendre : 2 625 GNF');
    await page.getByTestId('after-payment').getByRole('button', { name: 'Nouvelle vente' }).click();
    await expect.poll(() => change.count()).toBe(0);

    // Offline: the checkout gets no reply and the sale goes to the device's queue, which needs the
    // device registered as a terminal (done when the register opens).
    await expect.poll(() => page.evaluate(() => window.localStorage.getItem('durnam_terminal'))).not.toBeNull();
    await page.route('**/api/v1/pos/sales/*/checkout', (route) => route.abort('failed'));
    await page.route('**/api/v1/pos/sales/offline', (route) => route.abort('failed'));
    await paySoapWithNote(page);
    await page.keyboard.press('Enter');
    await page.getByTestId('register-info').getByText(/Vente enregistrée hors-ligne/).waitFor();
    await expect.poll(() => lines(page).count()).toBe(0);
    await expect.poll(() => change.innerText().then((t) => t.replace(/\s/g, ' '))).toBe('2 625 GNF');
    await expect.poll(() => announce.innerText().then((t) => t.replace(/\s/g, ' '))).toBe('Monnaie à rendre : 2 625 GNF');

    // The next sale puts it away.
    await tile(page, 'Huile végétale 5 L').click();
    await expect.poll(() => lines(page).count()).toBe(1);
    await expect.poll(() => change.count()).toBe(0);
    await page.context().close();
  });

  it('leaves the amount received typed while the line was on its way where it is, focus included', async () => {
    const page = await openAt(TILL);
    let release = () => {};
    const typed = new Promise<void>((done) => (release = done));
    await page.route('**/api/v1/pos/sales/*/items', async (route) => {
      await typed;
      await route.fulfill({ response: await route.fetch({ url: toTestServer(shop.srv, route.request().url()) }) });
    });
    await tile(page, 'Savon de ménage 200 g').click();
    await block(page).waitFor();
    const amount = block(page).getByLabel('Montant reçu');
    await amount.fill('5000');
    release();
    await expect.poll(() => lines(page).count()).toBe(1);
    // Once the till is no longer busy with the line, the focus has been left or taken back.
    await expect.poll(() => block(page).getByRole('button', { name: 'Montant exact' }).isDisabled()).toBe(false);
    expect({
      amount: (await amount.inputValue()).replace(/\s/g, ' '),
      focused: await amount.evaluate((el) => el === document.activeElement),
      search: await search(page).inputValue(),
    }).toEqual({ amount: '5 000', focused: true, search: '' });

    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Annuler la vente' }).click();
    await expect.poll(() => lines(page).count()).toBe(0);
    await page.context().close();
  });

  it("refuses a card amount above what is due with the server's reason, and keeps focus on the quantity buttons", async () => {
    const page = await openAt(TILL);
    await tile(page, 'Savon de ménage 200 g').click();
    await block(page).waitFor();
    await block(page).getByRole('button', { name: 'Carte' }).click();
    await block(page).getByLabel('Montant reçu').fill('999999');
    await block(page).getByRole('button', { name: 'Enregistrer le paiement' }).click();
    const alert = page.getByTestId('register').getByRole('alert');
    await expect
      .poll(() => alert.innerText())
      .toContain('Le montant dépasse le reste à payer : seules les espèces permettent de rendre la monnaie.');
    expect(await block(page).getByTitle('Raccourci : F2').innerText()).toMatch(/^Reste /);

    // The exact amount goes into the field without cents.
    await block(page).getByRole('button', { name: 'Montant exact' }).click();
    expect((await block(page).getByLabel('Montant reçu').inputValue()).replace(/\s/g, ' ')).toBe('2 375');

    const plus = lines(page).getByRole('button', { name: /Une de plus/ });
    await plus.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => lines(page).getByTestId('line-quantity').innerText()).toBe('2');
    await page.keyboard.press('Enter');
    await expect.poll(() => lines(page).getByTestId('line-quantity').innerText()).toBe('3');
    expect(await plus.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.context().close();
  });

  it('preselects the store of a cashier attached to one in the open-session form', async () => {
    const own = shop.seed.stores[1];
    const cashier = await createUser(shop.srv, shop.admin.accessToken, { role: 'cashier', storeId: own });
    const page = await openTillPage(shop.browser, shop.srv, await signIn(shop.srv, cashier.phone, cashier.password));
    await page.getByRole('button', { name: 'Ouvrir la caisse' }).waitFor();
    await expect.poll(() => page.getByLabel('Magasin').inputValue()).toBe(own);
    await page.context().close();
  });

  it('finds no serious or critical accessibility violation on the register, at both sizes', async () => {
    for (const size of [TILL, PHONE]) {
      const page = await openAt(size);
      await tile(page, 'Savon de ménage 200 g').click();
      await block(page).waitFor();
      expect(await blockingViolations(page)).toEqual([]);
      await page.context().close();
    }
  });
});
