// Tournées in the browser against the real server: one started from the list, a transfer to another
// tournée in progress, a replenishment, the agent's sale on the road signed in as the agent, a closing
// refused without a note then accepted with it, and a cancellation.
import type { Page } from 'playwright-core';
import { describe, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { apiCall, createUser, signIn } from '../support/fixtures';
import { answerNextDialog, depot, expect, plain } from './depot';

interface Tournee {
  id: string;
  reference: string;
  status: string;
  mobile_store_id: string;
  lines: { variant_id: string; quantity_out: number; book_remaining: number }[];
}

// The manifest's first four columns, row by row.
async function manifest(page: Page): Promise<string[][]> {
  const rows = await page.getByTestId('tournee-manifest').locator('tbody tr').all();
  return Promise.all(rows.map(async (r) => (await r.locator('td').allTextContents()).map(plain).slice(0, 4)));
}
const success = (page: Page, text: string) => page.locator('.alert-success').getByText(text, { exact: true }).waitFor();
const failure = (page: Page, text: string) => page.locator('.alert-danger').getByText(text, { exact: true }).first().waitFor();

describe('tournées', () => {
  const d = depot();

  it('starts, transfers, replenishes, sells on the road, closes with a note, and cancels', async () => {
    const agentAccount = await createUser(d.srv, d.admin.accessToken, { role: 'agent', fullName: 'Fatou Bangoura' });
    await d.employee('Fatou Bangoura', agentAccount.id);
    const moussa = await d.employee('Moussa Camara');
    const gone = await d.employee('Ibrahima Keïta');
    await apiCall(d.srv, 'PATCH', '/payroll/employees/' + gone, { is_active: false }, d.admin.accessToken);
    const { water } = d.seed.variants;

    const page = await d.open('/distribution/tournees');
    await page.getByText('Aucune tournée pour le moment.').waitFor();
    await page.getByRole('button', { name: 'Nouvelle tournée' }).click();
    const start = page.getByRole('dialog', { name: 'Nouvelle tournée' });
    await expect.poll(() => start.getByLabel('Employée').locator('option').allTextContents()).toEqual(['— choisir —', 'Fatou Bangoura', 'Moussa Camara']);
    await start.getByRole('button', { name: 'Sortir la tournée' }).click();
    await start.getByText('Choisissez une employée, un dépôt et au moins une ligne.').waitFor();
    await start.getByLabel('Employée').selectOption({ label: 'Fatou Bangoura' });
    await start.getByLabel('Dépôt de départ').selectOption({ label: 'Magasin Centre' });
    await start.getByPlaceholder('Rechercher un produit…').first().click();
    await start.getByPlaceholder('Rechercher un produit…').first().fill('eau');
    await page.getByRole('option', { name: /Eau minérale/ }).click();
    await start.getByLabel('Quantité, ligne 1').fill('20');
    await start.getByRole('button', { name: '+ Ajouter une ligne' }).click();
    await start.getByPlaceholder('Rechercher un produit…').click();
    await start.getByPlaceholder('Rechercher un produit…').fill('savon de');
    await page.getByRole('option', { name: /SAV-200/ }).click();
    await start.getByLabel('Quantité, ligne 2').fill('5');
    await start.getByRole('button', { name: 'Sortir la tournée' }).click();
    await page.waitForURL(/\/distribution\/tournees\/\d+$/);
    await page.getByTestId('tournee-manifest').waitFor();
    expect(await manifest(page)).toEqual([
      [expect.stringContaining('Eau minérale'), '20', '0', '20'],
      [expect.stringContaining('Savon'), '5', '0', '5'],
    ]);
    expect(await blockingViolations(page)).toEqual([]);
    const tourneeId = page.url().split('/').pop()!;

    // No other tournée in progress: nobody to give to.
    await page.getByRole('button', { name: 'Transférer à une autre tournée' }).click();
    let transfer = page.getByRole('dialog', { name: 'Transférer vers une autre tournée' });
    await transfer.getByText('Aucune autre tournée en cours.').waitFor();
    expect(await transfer.getByLabel('Tournée destinataire').locator('option').allTextContents()).toEqual(['— choisir —']);
    expect(await transfer.getByRole('button', { name: 'Transférer' }).isDisabled()).toBe(true);
    await transfer.getByRole('button', { name: 'Annuler' }).click();
    const other = await d.post<Tournee>('/tournees/', { employee_id: moussa, store_id: d.seed.stores[0], lines: [{ variant_id: water, quantity: 2 }] });
    await page.getByRole('button', { name: 'Transférer à une autre tournée' }).click();
    transfer = page.getByRole('dialog', { name: 'Transférer vers une autre tournée' });
    await expect.poll(() => transfer.getByLabel('Tournée destinataire').locator('option').allTextContents()).toEqual(['— choisir —', 'Moussa Camara']);
    await transfer.getByLabel('Tournée destinataire').selectOption({ label: 'Moussa Camara' });
    await transfer.getByRole('button', { name: 'Transférer' }).click();
    await transfer.getByText('Indiquez au moins une quantité à transférer.').waitFor();
    await transfer.getByLabel(/^À donner — Eau minérale/).fill('2');
    await transfer.getByRole('button', { name: 'Transférer' }).click();
    await success(page, 'Transfert effectué.');
    await expect.poll(async () => (await manifest(page))[0]).toEqual([expect.stringContaining('Eau'), '20', '0', '18']);
    expect((await d.get<Tournee>('/tournees/' + other.id)).lines[0].book_remaining).toBe(4);

    await page.getByRole('button', { name: 'Ravitailler' }).click();
    const refill = page.getByRole('dialog', { name: 'Ravitailler la tournée' });
    await refill.getByPlaceholder('Rechercher un produit…').click();
    await refill.getByPlaceholder('Rechercher un produit…').fill('savon de');
    await page.getByRole('option', { name: /SAV-200/ }).click();
    await refill.getByLabel('Quantité, ligne 1').fill('3');
    await refill.getByRole('button', { name: 'Ravitailler' }).click();
    await success(page, 'Tournée ravitaillée.');
    await expect.poll(async () => (await manifest(page))[1]).toEqual([expect.stringContaining('Savon'), '8', '0', '8']);

    // On the road: the agent sells three bottles to a shop, as a quote to validate.
    const agent = await signIn(d.srv, agentAccount.phone, agentAccount.password);
    const road = await d.open('/dispatch', agent);
    await road.getByText('Ce que vous portez encore').waitFor();
    expect((await road.getByTestId('carried').locator('li').allTextContents()).map(plain)).toEqual([
      expect.stringMatching(/Eau minérale.*18$/),
      expect.stringMatching(/Savon.*8$/),
    ]);
    await road.getByPlaceholder('Nom de la boutique').fill('   ');
    await road.getByPlaceholder('Téléphone').fill('620300001');
    await road.getByRole('button', { name: 'Enregistrer la vente' }).click();
    await failure(road, 'Indiquez le nom et le téléphone de la boutique, et au moins un article.');
    await road.getByPlaceholder('Nom de la boutique').fill(' Boutique Sylla ');
    await road.getByPlaceholder('Produit…').click();
    await road.getByPlaceholder('Produit…').fill('eau');
    await road.getByRole('option', { name: /Eau minérale/ }).click();
    await road.getByLabel('Quantité, ligne 1').fill('3');
    expect(await blockingViolations(road)).toEqual([]);
    await road.getByRole('button', { name: 'Enregistrer la vente' }).click();
    await success(road, 'Vente enregistrée pour Boutique Sylla. Votre gérante doit encore la valider.');
    expect(await road.getByPlaceholder('Nom de la boutique').inputValue()).toBe('');
    expect(await road.getByLabel('Quantité, ligne 1').inputValue()).toBe('1');
    const sales = (await d.get<{ id: string; store_id: string; status: string }[]>('/distribution/orders')).filter((o) => o.status === 'quote');
    const mine = (await d.get<Tournee>('/tournees/' + tourneeId)).mobile_store_id;
    expect(sales.map((o) => o.store_id)).toEqual([mine]);
    await road.getByRole('button', { name: 'Déconnexion' }).click();
    await road.waitForURL(/\/login$/);

    // The sale awaits validation: the tournée may not close yet.
    await page.getByRole('button', { name: 'Clôturer' }).click();
    await failure(page, 'Des ventes de la tournée attendent leur validation : livrez-les ou annulez-les.');
    await d.post(`/distribution/orders/${sales[0].id}/cancel`, {});
    // 15 bottles of 18 come back, the soaps all: without a note the gap is refused.
    await page.getByLabel(/^Rapporté — Eau minérale/).fill('15');
    await page.getByLabel(/^Rapporté — Savon/).fill('8');
    await page.getByRole('button', { name: 'Clôturer' }).click();
    await failure(page, "Une note est obligatoire : il y a un écart entre le reste attendu et le rapporté.");
    await page.getByLabel("Note (obligatoire s'il y a un écart)").fill('3 cassées en route');
    await page.getByRole('button', { name: 'Clôturer' }).click();
    await success(page, 'Tournée clôturée.');
    await page.locator('.badge', { hasText: 'Clôturée' }).waitFor();
    const closed = await page.getByTestId('tournee-manifest').locator('tbody tr').first().locator('td').all();
    expect(plain(await closed[4].textContent())).toBe('15');
    expect(plain(await closed[5].textContent())).toBe('3');
    expect(await closed[5].getAttribute('class')).toContain('text-danger');
    expect(await page.getByTestId('tournee-note').getAttribute('class')).toContain('text-danger');
    expect(await page.getByRole('button', { name: 'Clôturer' }).count()).toBe(0);

    // The other one goes back to its depot whole.
    await page.goto(d.srv.origin + '/distribution/tournees/' + other.id);
    const question = answerNextDialog(page);
    await page.getByRole('button', { name: 'Annuler la tournée' }).click();
    await success(page, 'Tournée annulée.');
    expect(question.text()).toBe('Annuler cette tournée et retourner tout le manifeste au dépôt ?');
    await page.locator('.badge', { hasText: 'Annulée' }).waitFor();

    await page.goto(d.srv.origin + '/distribution/tournees');
    await expect.poll(async () => (await page.locator('tbody tr').allTextContents()).map(plain)).toEqual([
      expect.stringMatching(/Moussa CamaraMagasin CentreAnnulée/),
      expect.stringMatching(/Fatou BangouraMagasin CentreClôturée/),
    ]);
  });

  it('tells an agent without a tournée so, with no error', async () => {
    const account = await createUser(d.srv, d.admin.accessToken, { role: 'agent', fullName: 'Sékou Condé' });
    await d.employee('Sékou Condé', account.id);
    const page = await d.open('/dispatch', await signIn(d.srv, account.phone, account.password));
    await page.getByText('Aucune tournée en cours. Contactez votre gérante pour en démarrer une.').waitFor();
    expect(await page.locator('.alert-danger').count()).toBe(0);
    expect(await page.getByText('Sékou Condé').count()).toBeGreaterThan(0);
    expect(await blockingViolations(page)).toEqual([]);
  });
});
