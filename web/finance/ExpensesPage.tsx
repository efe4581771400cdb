// The expenses by category over a period with their total, a new expense paid from an account or
// left out of the treasury, each expense's receipt, and the categories with their defaults.
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { AmountInput, Card, DataTable, Field, Modal, PageTitle, RowActionItem, RowActions, Select, TextInput, labelOptions } from '../core/components';
import { formatGnf } from '../core/format';
import { moneyText } from '../core/money';
import { activeAccounts } from './accounts';
import { createExpense, createExpenseCategory, fetchAccounts, fetchExpenseCategories, fetchExpenseReceipt, fetchExpenses, seedDefaultCategories } from './api';
import { EXPENSE_RECEIPT_FAILED, showPdf } from './documents';
import { EXPENSE_REQUIRED, expenseBody, expenseReady, expensesTotal, freshExpense, type ExpenseForm } from './expenses';
import { frDate, trimmedOrNull } from './format';
import { EXPENSE_METHOD_LABELS } from './labels';
import type { Expense, ExpenseCategory, ExpenseFilters, TreasuryAccount } from './records';
import { usePage } from './usePage';

const NO_FILTER: ExpenseFilters = { date_from: '', date_to: '', category_id: '' };
const METHOD_OPTIONS = labelOptions(EXPENSE_METHOD_LABELS);

export function ExpensesPage() {
  const page = usePage();
  const { fail } = page;
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [expenses, setExpenses] = useState<Expense[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [filters, setFilters] = useState<ExpenseFilters>(NO_FILTER);
  const [form, setForm] = useState<ExpenseForm>(() => freshExpense());
  const [category, setCategory] = useState({ name: '', syscohada_account: '' });
  const [expenseOpen, setExpenseOpen] = useState(false);
  const [categoryOpen, setCategoryOpen] = useState(false);

  const reloadLists = useCallback(async () => {
    try {
      const [cats, accs] = await Promise.all([fetchExpenseCategories(), fetchAccounts()]);
      setCategories(cats);
      setAccounts(accs);
    } catch (e) {
      fail(errorMessage(e));
    }
  }, [fail]);

  const reloadExpenses = useCallback(async () => {
    try {
      setExpenses(await fetchExpenses(filters));
      setLoaded(true);
    } catch (e) {
      fail(errorMessage(e));
    }
  }, [filters, fail]);

  useEffect(() => {
    void reloadLists();
  }, [reloadLists]);
  useEffect(() => {
    void reloadExpenses();
  }, [reloadExpenses]);

  const seed = () => void page.write(() => seedDefaultCategories(), 'Catégories par défaut ajoutées.', reloadLists);

  function submitExpense(event: FormEvent) {
    event.preventDefault();
    page.clear();
    if (!expenseReady(form)) {
      fail(EXPENSE_REQUIRED);
      return;
    }
    const body = expenseBody(form);
    void page
      .write(
        () => createExpense(body),
        'Dépense enregistrée.',
        async () => {
          await reloadExpenses();
          await reloadLists();
        },
      )
      .then((done) => {
        if (!done) return;
        setForm((f) => ({ ...f, amount: '', description: '', reference: '' }));
        setExpenseOpen(false);
      });
  }

  function submitCategory(event: FormEvent) {
    event.preventDefault();
    if (category.name.trim() === '') return;
    const body = { name: category.name.trim(), syscohada_account: trimmedOrNull(category.syscohada_account) };
    void page.write(() => createExpenseCategory(body), 'Catégorie créée.', reloadLists).then((done) => {
      if (!done) return;
      setCategory({ name: '', syscohada_account: '' });
      setCategoryOpen(false);
    });
  }

  const total = useMemo(() => expensesTotal(expenses), [expenses]);
  const activeCategories = categories.filter((c) => c.is_active);
  const set = (key: keyof ExpenseFilters) => (value: string) => setFilters((f) => ({ ...f, [key]: value }));

  return (
    <>
      <PageTitle title="Dépenses" pageTitle="Finances" />
      {page.notices}
      <Card title="Filtres">
        <div className="row g-2 align-items-end">
          <div className="col-md-3">
            <Field label="Du" htmlFor="ex-from">
              <input id="ex-from" type="date" className="form-control" value={filters.date_from} onChange={(e) => set('date_from')(e.target.value)} />
            </Field>
          </div>
          <div className="col-md-3">
            <Field label="Au" htmlFor="ex-to">
              <input id="ex-to" type="date" className="form-control" value={filters.date_to} onChange={(e) => set('date_to')(e.target.value)} />
            </Field>
          </div>
          <div className="col-md-4">
            <Field label="Catégorie" htmlFor="ex-category">
              <select id="ex-category" className="form-select" value={filters.category_id} onChange={(e) => set('category_id')(e.target.value)}>
                <option value="">Toutes</option>
                {categories.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          <div className="col-md-2 mb-3">
            <button type="button" className="btn btn-light w-100" onClick={() => setFilters(NO_FILTER)}>
              Réinitialiser
            </button>
          </div>
        </div>
      </Card>
      <DataTable
        title={
          <>
            Dépenses ({expenses.length}) — total{' '}
            <strong className="text-danger" data-testid="expenses-total">
              {formatGnf(moneyText(total))}
            </strong>
          </>
        }
        rows={expenses}
        rowKey={(e) => e.id}
        loading={!loaded}
        pageSize={25}
        searchAccessor={(e) => [e.category_name, e.description ?? '', e.reference ?? ''].join(' ')}
        searchPlaceholder="Rechercher une dépense..."
        emptyText="Aucune dépense pour ces filtres."
        headerActions={
          <button type="button" className="btn btn-sm btn-primary" onClick={() => setExpenseOpen(true)}>
            <i className="ri-add-line me-1" />
            Nouvelle dépense
          </button>
        }
        columns={[
          { key: 'date', header: 'Date', sortable: true, value: (e) => e.expense_date, render: (e) => frDate(e.expense_date) },
          { key: 'category', header: 'Catégorie', render: (e) => e.category_name },
          { key: 'description', header: 'Description', render: (e) => e.description || '—' },
          {
            key: 'amount',
            header: 'Montant',
            headerClassName: 'text-end',
            className: 'text-end fw-semibold text-danger',
            sortable: true,
            value: (e) => Number(e.amount),
            render: (e) => formatGnf(e.amount),
          },
          { key: 'method', header: 'Mode', render: (e) => e.method ?? '—' },
          {
            key: 'treasury',
            header: 'Trésorerie',
            render: (e) =>
              e.ledger_entry_id ? (
                <span className="badge bg-success-subtle text-success">postée</span>
              ) : (
                <span className="badge bg-secondary-subtle text-secondary">hors trésorerie</span>
              ),
          },
          {
            key: 'actions',
            header: 'Actions',
            headerClassName: 'text-end',
            className: 'text-end',
            render: (e) => (
              <RowActions>
                <RowActionItem
                  icon="ri-file-pdf-line"
                  label="Reçu (PDF)"
                  onClick={() => void showPdf(() => fetchExpenseReceipt(e.id), fail, EXPENSE_RECEIPT_FAILED)}
                />
              </RowActions>
            ),
          },
        ]}
      />

      <Modal
        open={expenseOpen}
        onClose={() => setExpenseOpen(false)}
        title="Nouvelle dépense"
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setExpenseOpen(false)}>
              Annuler
            </button>
            <button type="submit" form="expense-form" className="btn btn-primary" disabled={page.busy || form.category_id === '' || form.amount === ''}>
              Enregistrer la dépense
            </button>
          </>
        }
      >
        <form id="expense-form" className="modal-body" onSubmit={submitExpense}>
          <Field label="Catégorie" htmlFor="xf-category">
            <div className="d-flex gap-2">
              <select id="xf-category" className="form-select" value={form.category_id} onChange={(e) => setForm({ ...form, category_id: e.target.value })}>
                <option value="">— choisir —</option>
                {activeCategories.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
              <button type="button" className="btn btn-sm btn-soft-primary text-nowrap" onClick={() => setCategoryOpen(true)}>
                + catégorie
              </button>
            </div>
            {categories.length === 0 && (
              <button type="button" className="btn btn-link px-0" disabled={page.busy} onClick={seed}>
                Créer les catégories par défaut
              </button>
            )}
          </Field>
          <div className="row">
            <Field label="Montant" htmlFor="xf-amount" col={6}>
              <AmountInput id="xf-amount" value={form.amount} onChange={(amount) => setForm({ ...form, amount })} />
            </Field>
            <Field label="Date" htmlFor="xf-date" col={6}>
              <input id="xf-date" type="date" className="form-control" value={form.expense_date} onChange={(e) => setForm({ ...form, expense_date: e.target.value })} />
            </Field>
          </div>
          <Field label="Payé depuis" htmlFor="xf-account" hint="Laisser vide pour ne pas impacter la trésorerie.">
            <select id="xf-account" className="form-select" value={form.account_id} onChange={(e) => setForm({ ...form, account_id: e.target.value })}>
              <option value="">— hors trésorerie —</option>
              {activeAccounts(accounts).map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Mode" htmlFor="xf-method">
            <Select id="xf-method" value={form.method} options={METHOD_OPTIONS} onChange={(method) => setForm({ ...form, method })} />
          </Field>
          <Field label="Description" htmlFor="xf-description">
            <TextInput id="xf-description" value={form.description} onChange={(description) => setForm({ ...form, description })} />
          </Field>
          <Field label="Référence (facture, reçu…)" htmlFor="xf-reference">
            <TextInput id="xf-reference" value={form.reference} onChange={(reference) => setForm({ ...form, reference })} />
          </Field>
        </form>
      </Modal>

      <Modal
        open={categoryOpen}
        onClose={() => setCategoryOpen(false)}
        title="Nouvelle catégorie de dépense"
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setCategoryOpen(false)}>
              Annuler
            </button>
            <button type="submit" form="category-form" className="btn btn-primary" disabled={page.busy || category.name.trim() === ''}>
              Créer
            </button>
          </>
        }
      >
        <form id="category-form" className="modal-body" onSubmit={submitCategory}>
          <div className="row">
            <Field label="Nom" htmlFor="cf-name" col={6}>
              <TextInput id="cf-name" value={category.name} onChange={(name) => setCategory({ ...category, name })} />
            </Field>
            <Field label="Compte SYSCOHADA" htmlFor="cf-account" col={6}>
              <TextInput id="cf-account" placeholder="6xxx" value={category.syscohada_account} onChange={(syscohada_account) => setCategory({ ...category, syscohada_account })} />
            </Field>
          </div>
          <button type="button" className="btn btn-link px-0" disabled={page.busy} onClick={seed}>
            …ou créer toutes les catégories par défaut
          </button>
        </form>
      </Modal>
    </>
  );
}
