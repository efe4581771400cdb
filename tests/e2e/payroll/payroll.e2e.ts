// Payroll against the real server: employees and rubrics made from the page, a bonus, an attendance
// and an advance, a run paid line by line then in full with its payslip opened, and the employee's
// file with its tabs and its edit.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blockingViolations } from '../support/axe';
import { launchBrowser, newContext } from '../support/browser';
import { apiCall, signIn, startProvisionedServer, useSession, type ProvisionedServer, type Session } from '../support/fixtures';

interface Employee {
  id: string;
  name: string;
  matricule: string | null;
  is_active: boolean;
  base_salary: string;
}
interface Run {
  id: string;
  status: string;
  total_net: string;
  total_paid: string;
}
interface Account {
  id: string;
  name: string;
  current_balance: string;
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ').trim();

describe('payroll', () => {
  let srv: ProvisionedServer;
  let browser: Browser;
  let admin: Session;
  const pages: Page[] = [];

  beforeAll(async () => {
    srv = await startProvisionedServer();
    admin = await signIn(srv, srv.admin.phone, srv.admin.password);
    const made = await apiCall(srv, 'POST', '/treasury/accounts', { name: 'Caisse paie', kind: 'cash', opening_balance: '10000000' }, admin.accessToken);
    expect(made.status).toBe(201);
    browser = await launchBrowser();
  }, 180_000);
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((p) => p.context().close()));
  });
  afterAll(async () => {
    await browser?.close();
    await srv?.stop();
  });

  const get = async <T>(path: string) => (await apiCall<T>(srv, 'GET', path, undefined, admin.accessToken)).body;

  async function open(path: string): Promise<Page> {
    const context = await newContext(browser, srv);
    await useSession(context, admin);
    const page = await context.newPage();
    pages.push(page);
    page.on('dialog', (d) => void d.accept());
    await page.goto(srv.origin + path);
    return page;
  }

  const success = (page: Page, text: string) => page.locator('.alert-success', { hasText: text }).waitFor();
  const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true }).click();

  it('creates employees and rubrics, records a bonus, an attendance and an advance, and pays a run', async () => {
    const page = await open('/payroll');
    await page.getByRole('heading', { level: 4, name: 'Paie & primes' }).waitFor();
    expect(await page.getByRole('tab').allTextContents()).toEqual(['Employés', 'Rubriques', 'Primes & pointage', 'Avances', 'Cycles de paie']);

    const card = page.locator('.card', { hasText: 'Nouvel employé' });
    await card.getByLabel('Nom').fill('Mariama Sow');
    await card.getByLabel('Fonction').fill('Vendeuse');
    await card.getByLabel('Salaire de base (GNF)').fill('1500000');
    await card.getByRole('button', { name: 'Ajouter' }).click();
    await success(page, 'Employé ajouté.');
    await card.getByLabel('Nom').fill('Ibrahima Diallo');
    await card.getByLabel('Contrat').selectOption('journalier');
    await card.getByLabel('Taux journalier (GNF)').fill('60000');
    await card.getByRole('button', { name: 'Ajouter' }).click();
    await success(page, 'Employé ajouté.');
    await page.getByRole('heading', { name: 'Employés (2)' }).waitFor();
    const employees = await get<Employee[]>('/payroll/employees');
    expect(employees.map((e) => [e.name, e.matricule])).toEqual([
      ['Ibrahima Diallo', 'EMP-0002'],
      ['Mariama Sow', 'EMP-0001'],
    ]);
    expect(nbsp(await page.locator('tbody tr', { hasText: 'Ibrahima Diallo' }).textContent())).toContain('60 000 GNF / jour');
    expect(await blockingViolations(page)).toEqual([]);

    await tab(page, 'Rubriques');
    await page.getByRole('button', { name: 'défauts' }).click();
    await success(page, 'Défauts créés.');
    await page.getByLabel('Code').fill('prime_caisse');
    await page.getByLabel('Libellé').fill('Prime de caisse');
    await page.getByLabel('Montant / taux').fill('100000');
    await page.getByRole('button', { name: 'Créer' }).click();
    await success(page, 'Rubrique créée.');
    await page.locator('tbody tr', { hasText: 'PRIME_CAISSE' }).waitFor();
    expect(await blockingViolations(page)).toEqual([]);

    // The rubric goes to Mariama from the employees list.
    await tab(page, 'Employés');
    await page.locator('tbody tr', { hasText: 'Mariama Sow' }).getByRole('button', { name: 'Rubriques de paie' }).click();
    const dialog = page.getByRole('dialog', { name: 'Rubriques — Mariama Sow' });
    await dialog.getByLabel('Ajouter une rubrique').selectOption({ label: 'Prime de caisse (100 000 GNF)' });
    await dialog.getByRole('button', { name: 'Ajouter' }).click();
    await dialog.locator('tbody tr', { hasText: 'Prime de caisse' }).getByText('défaut').waitFor();
    expect(await blockingViolations(page)).toEqual([]);
    await dialog.getByRole('button', { name: 'Fermer', exact: true }).click();

    await tab(page, 'Primes & pointage');
    const bonus = page.locator('.card', { hasText: 'Prime journalière' });
    await bonus.getByLabel('Employé').selectOption({ label: 'Mariama Sow' });
    await bonus.getByLabel('Montant').fill('25000');
    await bonus.getByLabel('Motif').fill('Inventaire');
    await bonus.getByRole('button', { name: 'Enregistrer' }).click();
    await success(page, 'Prime enregistrée.');
    const att = page.locator('.card', { hasText: 'Pointage (journaliers)' });
    expect(await att.getByLabel('Employé (journalier)').locator('option').allTextContents()).toEqual(['— choisir —', 'Ibrahima Diallo']);
    await att.getByLabel('Employé (journalier)').selectOption({ label: 'Ibrahima Diallo' });
    await att.getByLabel('Jours').fill('2.5');
    await att.getByRole('button', { name: 'Pointer' }).click();
    await success(page, 'Pointage enregistré.');
    await page.getByRole('heading', { name: 'Pointage (1)' }).waitFor();
    expect(await blockingViolations(page)).toEqual([]);

    await tab(page, 'Avances');
    await page.getByLabel('Employé').selectOption({ label: 'Mariama Sow' });
    await page.getByLabel('Montant').fill('200000');
    await page.getByLabel('Décaissée du compte').selectOption({ label: 'Caisse paie' });
    await page.getByRole('button', { name: 'Accorder' }).click();
    await success(page, 'Avance enregistrée.');
    await page.locator('tbody tr', { hasText: 'à récupérer' }).waitFor();
    expect(await blockingViolations(page)).toEqual([]);

    await tab(page, 'Cycles de paie');
    await page.getByLabel('Période').fill('2026-05');
    await page.getByRole('button', { name: 'Générer' }).click();
    await success(page, 'Cycle 2026-05 créé.');
    // A second run of the month is refused with the server's words, and adds nothing.
    await page.getByRole('button', { name: 'Générer' }).click();
    await page.locator('.alert-danger', { hasText: 'Un cycle de paie existe déjà pour la période 2026-05.' }).waitFor();
    await page.getByRole('heading', { name: 'Cycles (1)' }).waitFor();

    await page.getByRole('button', { name: /Voir le détail/ }).click();
    const run = page.getByRole('dialog', { name: 'Cycle de paie — 2026-05' });
    await run.waitFor();
    const mariama = run.locator('tbody tr', { hasText: 'Mariama Sow' });
    // 1 500 000 + 100 000 + 25 000 − 200 000.
    expect(nbsp(await mariama.textContent())).toContain('1 425 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);

    await mariama.getByRole('button', { name: 'Payer' }).click();
    await page.locator('.alert-danger', { hasText: 'Choisir un compte de trésorerie.' }).waitFor();
    await run.getByLabel('Compte de trésorerie pour les règlements').selectOption({ label: 'Caisse paie' });
    await mariama.getByRole('button', { name: 'Payer' }).click();
    await mariama.getByText('payé', { exact: true }).waitFor();
    await success(page, 'Ligne réglée.');

    const popup = page.context().waitForEvent('page');
    await mariama.getByRole('button', { name: 'Bulletin de paie' }).click();
    const slip = await popup;
    expect(slip.url()).toMatch(/^blob:/);
    expect(await slip.evaluate(async () => (await (await fetch(location.href)).text()).slice(0, 5))).toBe('%PDF-');
    await slip.close();

    await run.getByRole('button', { name: 'Régler tout le reste' }).click();
    await success(page, 'Cycle réglé.');
    await expect.poll(async () => await run.getByRole('button', { name: 'Régler tout le reste' }).count()).toBe(0);
    const [paid] = await get<Run[]>('/payroll/runs');
    expect(paid.status).toBe('paid');
    expect(paid.total_paid).toBe('1575000.00'); // 1 425 000 + 2.5 × 60 000
    const [account] = await get<Account[]>('/treasury/accounts');
    expect(account.current_balance).toBe('8225000.00'); // 10 000 000 − 200 000 − 1 575 000
  });

  it('opens an employee’s file, shows its tabs and saves an edit without unlinking anything', async () => {
    const made = await apiCall<Employee>(srv, 'POST', '/payroll/employees', { name: 'Fanta Camara', base_salary: '900000' }, admin.accessToken);
    expect(made.status).toBe(201);
    const page = await open('/payroll');
    await page.locator('tbody tr', { hasText: 'Fanta Camara' }).click();
    await page.getByRole('heading', { level: 4, name: 'Fanta Camara' }).waitFor();
    await page.getByText("Aucun bulletin : l'employé n'apparaît dans aucun cycle de paie.").waitFor();
    expect(await page.getByRole('tab').allTextContents()).toEqual(['Historique de paie', 'Primes', 'Avances', 'Pointage', 'Rubriques']);
    expect(await blockingViolations(page)).toEqual([]);

    await tab(page, 'Primes');
    await page.getByLabel('Montant (GNF) *').fill('15000');
    await page.getByRole('button', { name: 'Ajouter' }).click();
    await page.locator('tbody tr', { hasText: 'Saisie manuelle' }).waitFor();
    expect(nbsp(await page.locator('.card', { hasText: 'Solde de primes à payer' }).textContent())).toContain('15 000 GNF');
    expect(await blockingViolations(page)).toEqual([]);

    await tab(page, 'Rubriques');
    await page.getByText('Aucune rubrique rattachée.').waitFor();
    expect(await blockingViolations(page)).toEqual([]);

    await page.getByRole('button', { name: 'Modifier' }).click();
    const dialog = page.getByRole('dialog', { name: "Modifier l'employé" });
    const save = dialog.getByRole('button', { name: 'Enregistrer' });
    await dialog.getByLabel('Nom *').fill('   ');
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByLabel('Nom *').fill('Fanta Camara Sow');
    await dialog.getByLabel('Employé actif').uncheck();
    expect(await blockingViolations(page)).toEqual([]);
    await save.click();
    await page.getByRole('heading', { level: 4, name: 'Fanta Camara Sow' }).waitFor();
    const after = await get<Employee>('/payroll/employees/' + made.body.id);
    expect(after.is_active).toBe(false);
    expect(after.base_salary).toBe('900000.00');
    await page.locator('.card', { hasText: 'Fiche employé' }).getByText('Inactif').waitFor();
  });
});
