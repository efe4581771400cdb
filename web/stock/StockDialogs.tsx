// The four stock operations of the stock levels page, each in its dialog. Every dialog keeps its
// fields between openings; what a success resets is said beside each.
import { useEffect, useMemo, useState, type FormEvent, type ReactNode } from 'react';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Modal, SearchSelect } from '../core/components';
import { formatQty } from '../core/format';
import { formatMoneyGnf, multiplyMoney, parseMoney } from '../core/money';
import { quantityText, type Quantity } from '../core/quantity';
import { createExpenseCategory, postInventory, postLoss, postRestock, postTransfer } from './api';
import { FieldLabel, QuantityInput, StoreSelect, VariantPicker, variantChoices } from './fields';
import { LOSS_REASON_LABELS, LOSS_REASONS, TRANSFER_CHARGE_KIND_LABELS, TRANSFER_CHARGE_KINDS } from './labels';
import type { ExpenseCategory, LossReason, NamedStore, StockLevel, Supplier, TransferChargeKind, TreasuryAccount } from './records';
import {
  bookQuantity,
  chargeAbove0,
  chargesToSend,
  EMPTY_CHARGES,
  inventoryGap,
  NO_UNIT,
  quantityNumber,
  typedQuantity,
  unitLabel,
  withDefaultCategories,
  type ChargeRows,
  type VariantOption,
} from './rules';

export type DialogKind = 'restock' | 'inventory' | 'transfer' | 'loss';

export interface StockLists {
  stores: NamedStore[];
  options: VariantOption[];
  suppliers: Supplier[];
  categories: ExpenseCategory[];
  accounts: TreasuryAccount[];
}

export interface StockDialogProps {
  lists: StockLists;
  levels: StockLevel[];
  busy: boolean;
  // The page's last error, shown in the open dialog, where it can be seen.
  error: string;
  onError: (message: string) => void;
  onCategory: (category: ExpenseCategory) => void;
  // Checks (`missing`: the requirement text, or null), sends, and on success shows `success`,
  // closes and reloads; resolves true when the call succeeded.
  submit: (missing: string | null, call: () => Promise<void>, success: string) => Promise<boolean>;
  onClose: () => void;
}

interface ShellProps {
  open: boolean;
  title: ReactNode;
  size?: 'lg';
  headerClassName?: string;
  submitLabel: string;
  busyLabel: string;
  submitTone?: string;
  busy: boolean;
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
  onSubmit: () => void;
  children: ReactNode;
}

function DialogShell({ open, title, size, headerClassName, submitLabel, busyLabel, submitTone = 'primary', busy, error, onError, onClose, onSubmit, children }: ShellProps) {
  const formId = 'stock-dialog-form';
  return (
    <Modal
      open={open}
      onClose={onClose}
      title={title}
      size={size}
      headerClassName={headerClassName}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="submit" form={formId} className={'btn btn-' + submitTone} disabled={busy}>
            {busy ? busyLabel : submitLabel}
          </button>
        </>
      }
    >
      {error && (
        <Alert tone="danger" className="py-2 small" onClose={() => onError('')}>
          {error}
        </Alert>
      )}
      <form
        id={formId}
        onSubmit={(e: FormEvent) => {
          e.preventDefault();
          onSubmit();
        }}
      >
        {children}
      </form>
    </Modal>
  );
}

function useOption(options: readonly VariantOption[], id: string): VariantOption | undefined {
  return useMemo(() => options.find((o) => o.id === id), [options, id]);
}

function Book({ id, value, unit }: { id: string; value: Quantity | null; unit: string }) {
  return <input id={id} className="form-control" readOnly value={value === null ? '—' : formatQty(quantityText(value), unit)} />;
}

// ---- restock ----

export function RestockDialog({ open, lists, busy, error, onError, submit, onClose }: StockDialogProps & { open: boolean }) {
  const [store, setStore] = useState('');
  const [variant, setVariant] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [packaging, setPackaging] = useState('');
  const [cost, setCost] = useState('');
  const [supplier, setSupplier] = useState('');
  const [reference, setReference] = useState('');
  const [note, setNote] = useState('');
  const choices = useMemo(() => variantChoices(lists.options), [lists.options]);
  const supplierChoices = useMemo(() => lists.suppliers.map((s) => ({ value: s.id, label: s.name })), [lists.suppliers]);
  const option = useOption(lists.options, variant);
  const unit = unitLabel(option);
  const chosenPackaging = option?.packagings.find((p) => p.id === packaging);
  const q = typedQuantity(quantity);
  const unitCost = parseMoney(cost);
  const totalCost = cost !== '' && unitCost !== null && q > 0n ? formatMoneyGnf(multiplyMoney(unitCost, q)) : '—';

  function send() {
    const missing = !store || !variant || q <= 0n ? 'Renseignez le magasin, le produit et la quantité.' : null;
    const typed = quantityText(q);
    void submit(
      missing,
      () =>
        postRestock({
          store_id: store,
          variant_id: variant,
          quantity: quantityNumber(q),
          ...(packaging ? { packaging_id: packaging } : {}),
          ...(note ? { note } : {}),
          ...(supplier ? { supplier_id: supplier } : {}),
          ...(cost ? { unit_cost: cost } : {}),
          ...(reference ? { reference } : {}),
        }),
      'Réappro de ' + typed + ' unité(s) enregistrée.',
    ).then((done) => {
      if (!done) return;
      setQuantity('1');
      setPackaging('');
      setNote('');
      setSupplier('');
      setCost('');
      setReference('');
    });
  }

  return (
    <DialogShell
      open={open}
      title="Entrée de stock (réapprovisionnement)"
      size="lg"
      submitLabel="Enregistrer l'entrée"
      busyLabel="Enregistrement…"
      busy={busy}
      error={error}
      onError={onError}
      onClose={onClose}
      onSubmit={send}
    >
      <div className="row g-3">
        <div className="col-md-6">
          <FieldLabel htmlFor="restock-store" required>
            Magasin
          </FieldLabel>
          <StoreSelect id="restock-store" value={store} onChange={setStore} stores={lists.stores} placeholder="— Magasin —" />
        </div>
        <div className="col-md-6">
          <FieldLabel htmlFor="restock-variant" required>
            Produit / variante
          </FieldLabel>
          <VariantPicker
            id="restock-variant"
            value={variant}
            choices={choices}
            onChange={(v) => {
              setVariant(v);
              setPackaging('');
            }}
          />
        </div>
        <div className="col-md-4">
          <FieldLabel htmlFor="restock-quantity" required>
            Quantité reçue
          </FieldLabel>
          <div className="input-group">
            <QuantityInput id="restock-quantity" value={quantity} onChange={setQuantity} min="0.001" placeholder="Qté" />
            {option && <span className="input-group-text">{chosenPackaging ? chosenPackaging.unit_label : unit}</span>}
          </div>
        </div>
        {option && option.packagings.length > 0 && (
          <div className="col-md-4">
            <label className="form-label" htmlFor="restock-packaging">
              Conditionnement
            </label>
            <select id="restock-packaging" className="form-select" value={packaging} onChange={(e) => setPackaging(e.target.value)}>
              <option value="">{'Unité de base (' + unit + ')'}</option>
              {option.packagings.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name + ' (' + formatQty(p.factor) + ' ' + unit + ')'}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="col-md-4">
          <label className="form-label" htmlFor="restock-cost">
            Prix d'achat unitaire
          </label>
          <div className="input-group">
            <AmountInput id="restock-cost" value={cost} onChange={setCost} placeholder="0" />
            <span className="input-group-text">GNF</span>
          </div>
        </div>
        <div className="col-md-4">
          <label className="form-label" htmlFor="restock-total">
            Coût total
          </label>
          <input id="restock-total" className="form-control" readOnly value={totalCost} />
        </div>
        <div className="col-md-6">
          <label className="form-label" htmlFor="restock-supplier">
            Fournisseur (origine)
          </label>
          <SearchSelect id="restock-supplier" value={supplier} onChange={setSupplier} options={supplierChoices} clearable placeholder="— Aucun / non renseigné —" />
        </div>
        <div className="col-md-6">
          <label className="form-label" htmlFor="restock-reference">
            Référence (BL, facture…)
          </label>
          <input id="restock-reference" className="form-control" placeholder="Ex: BL-2026-0042" value={reference} onChange={(e) => setReference(e.target.value)} />
        </div>
        <div className="col-12">
          <label className="form-label" htmlFor="restock-note">
            Note
          </label>
          <input id="restock-note" className="form-control" placeholder="Commentaire interne (optionnel)" value={note} onChange={(e) => setNote(e.target.value)} />
        </div>
      </div>
    </DialogShell>
  );
}

// ---- inventory ----

export function InventoryDialog({ open, lists, levels, busy, error, onError, submit, onClose }: StockDialogProps & { open: boolean }) {
  const [store, setStore] = useState('');
  const [variant, setVariant] = useState('');
  const [counted, setCounted] = useState('0');
  const [note, setNote] = useState('');
  const choices = useMemo(() => variantChoices(lists.options), [lists.options]);
  const option = useOption(lists.options, variant);
  const book = bookQuantity(levels, store, variant);
  const gap = book === null ? null : inventoryGap(typedQuantity(counted), book);

  function send() {
    const missing = !store || !variant ? 'Renseignez le magasin et le produit.' : null;
    void submit(
      missing,
      () => postInventory({ store_id: store, variant_id: variant, counted_quantity: quantityNumber(typedQuantity(counted)), ...(note ? { note } : {}) }),
      'Inventaire enregistré.',
    ).then((done) => {
      if (!done) return;
      setCounted('0');
      setNote('');
    });
  }

  return (
    <DialogShell
      open={open}
      title="Inventaire (ajustement)"
      submitLabel="Valider l'inventaire"
      busyLabel="Enregistrement…"
      busy={busy}
      error={error}
      onError={onError}
      onClose={onClose}
      onSubmit={send}
    >
      <div className="mb-3">
        <FieldLabel htmlFor="count-store" required>
          Magasin
        </FieldLabel>
        <StoreSelect id="count-store" value={store} onChange={setStore} stores={lists.stores} placeholder="— Magasin —" />
      </div>
      <div className="mb-3">
        <FieldLabel htmlFor="count-variant" required>
          Produit / variante
        </FieldLabel>
        <VariantPicker id="count-variant" value={variant} onChange={setVariant} choices={choices} />
      </div>
      <div className="row g-3 mb-3">
        <div className="col-6">
          <FieldLabel htmlFor="count-quantity" required>
            Quantité comptée
          </FieldLabel>
          <div className="input-group">
            <QuantityInput id="count-quantity" value={counted} onChange={setCounted} min="0" placeholder="Qté comptée" />
            {option && <span className="input-group-text">{unitLabel(option)}</span>}
          </div>
        </div>
        <div className="col-6">
          <label className="form-label" htmlFor="count-book">
            Stock théorique actuel
          </label>
          <input id="count-book" className="form-control" readOnly value={book === null ? '—' : formatQty(quantityText(book))} />
        </div>
      </div>
      {gap && (
        <div className={'alert py-2 alert-' + gap.tone} data-testid="inventory-gap">
          {gap.text}
        </div>
      )}
      <div>
        <label className="form-label" htmlFor="count-note">
          Note
        </label>
        <input id="count-note" className="form-control" placeholder="Motif de l'ajustement (optionnel)" value={note} onChange={(e) => setNote(e.target.value)} />
      </div>
    </DialogShell>
  );
}

// ---- transfer ----

const NEW_CATEGORY = '__new__';

export function TransferDialog({ open, lists, levels, busy, error, onError, onCategory, submit, onClose }: StockDialogProps & { open: boolean }) {
  const [source, setSource] = useState('');
  const [target, setTarget] = useState('');
  const [variant, setVariant] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [note, setNote] = useState('');
  const [charges, setCharges] = useState<ChargeRows>(EMPTY_CHARGES);
  const [account, setAccount] = useState('');
  const [description, setDescription] = useState('');
  const choices = useMemo(() => variantChoices(lists.options), [lists.options]);
  const option = useOption(lists.options, variant);
  const book = bookQuantity(levels, source, variant);
  const q = typedQuantity(quantity);
  const anyCharge = TRANSFER_CHARGE_KINDS.some((k) => chargeAbove0(charges[k]));

  useEffect(() => {
    setCharges((rows) => withDefaultCategories(rows, lists.categories));
  }, [lists.categories]);

  function setCharge(kind: TransferChargeKind, change: Partial<ChargeRows[TransferChargeKind]>) {
    setCharges((rows) => ({ ...rows, [kind]: { ...rows[kind], ...change } }));
  }

  async function chooseCategory(kind: TransferChargeKind, value: string) {
    if (value !== NEW_CATEGORY) {
      setCharge(kind, { category_id: value });
      return;
    }
    const answer = window.prompt('Nom de la nouvelle rubrique de dépense :');
    if (answer === null || answer.trim() === '') return;
    try {
      const made = await createExpenseCategory(answer.trim());
      onCategory(made);
      setCharge(kind, { category_id: made.id });
    } catch (e) {
      onError(errorMessage(e));
    }
  }

  function send() {
    let missing = !source || !target || !variant || q <= 0n ? 'Renseignez les deux magasins, le produit et la quantité.' : null;
    const sent = chargesToSend(charges, account, description);
    if (!missing && sent.length > 0 && !account)
      missing = 'Sélectionnez le compte de règlement des frais (obligatoire pour impacter le grand livre).';
    void submit(
      missing,
      () =>
        postTransfer({
          source_store_id: source,
          target_store_id: target,
          variant_id: variant,
          quantity: quantityNumber(q),
          ...(note ? { note } : {}),
          charges: sent,
        }),
      'Transfert de ' + quantityText(q) + ' unité(s) effectué.',
    ).then((done) => {
      if (!done) return;
      setQuantity('1');
      setNote('');
      setCharges((rows) => {
        const next = { ...rows };
        for (const k of TRANSFER_CHARGE_KINDS) next[k] = { ...rows[k], amount: '' };
        return next;
      });
      setAccount('');
      setDescription('');
    });
  }

  return (
    <DialogShell
      open={open}
      title="Transfert entre magasins"
      size="lg"
      submitLabel="Effectuer le transfert"
      busyLabel="Transfert…"
      busy={busy}
      error={error}
      onError={onError}
      onClose={onClose}
      onSubmit={send}
    >
      <div className="row g-3">
        <div className="col-md-6">
          <FieldLabel htmlFor="transfer-source" required>
            Magasin source
          </FieldLabel>
          <StoreSelect id="transfer-source" value={source} onChange={setSource} stores={lists.stores} placeholder="— Source —" />
        </div>
        <div className="col-md-6">
          <FieldLabel htmlFor="transfer-target" required>
            Magasin destination
          </FieldLabel>
          <StoreSelect id="transfer-target" value={target} onChange={setTarget} stores={lists.stores} placeholder="— Destination —" disabledId={source} />
        </div>
        <div className="col-12">
          <FieldLabel htmlFor="transfer-variant" required>
            Produit / variante
          </FieldLabel>
          <VariantPicker id="transfer-variant" value={variant} onChange={setVariant} choices={choices} />
        </div>
        <div className="col-md-6">
          <FieldLabel htmlFor="transfer-quantity" required>
            Quantité à transférer
          </FieldLabel>
          <div className="input-group">
            <QuantityInput id="transfer-quantity" value={quantity} onChange={setQuantity} min="0.001" placeholder="Qté" />
            <span className="input-group-text">{unitLabel(option)}</span>
          </div>
        </div>
        <div className="col-md-6">
          <label className="form-label" htmlFor="transfer-book">
            Disponible à la source
          </label>
          <Book id="transfer-book" value={book} unit={unitLabel(option)} />
        </div>
        {book !== null && q > book && <div className="col-12 text-warning-emphasis small">Quantité supérieure au stock disponible à la source.</div>}
        <div className="col-12">
          <label className="form-label" htmlFor="transfer-note">
            Note
          </label>
          <input id="transfer-note" className="form-control" placeholder="Motif du transfert (optionnel)" value={note} onChange={(e) => setNote(e.target.value)} />
        </div>
      </div>
      <hr />
      <div className="fw-semibold mb-2">Frais liés à l'opération (optionnel)</div>
      {TRANSFER_CHARGE_KINDS.map((kind) => (
        <div key={kind} className="row g-2 align-items-center mb-2">
          <label className="col-md-4 col-form-label" htmlFor={'charge-' + kind}>
            {TRANSFER_CHARGE_KIND_LABELS[kind]}
          </label>
          <div className="col-md-4">
            <AmountInput id={'charge-' + kind} value={charges[kind].amount} onChange={(amount) => setCharge(kind, { amount })} placeholder="0" />
          </div>
          <div className="col-md-4">
            <select
              className="form-select form-select-sm"
              aria-label={'Rubrique ' + TRANSFER_CHARGE_KIND_LABELS[kind]}
              value={charges[kind].category_id}
              disabled={!chargeAbove0(charges[kind])}
              onChange={(e) => void chooseCategory(kind, e.target.value)}
            >
              <option value="">— Rubrique —</option>
              {lists.categories.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
              <option value={NEW_CATEGORY}>+ Nouvelle rubrique…</option>
            </select>
          </div>
          {kind === 'other' && chargeAbove0(charges.other) && (
            <div className="col-12">
              <input
                className="form-control form-control-sm"
                aria-label="Nature des autres frais"
                placeholder="Préciser la nature des autres frais"
                value={description}
                onChange={(e) => setDescription(e.target.value)}
              />
            </div>
          )}
        </div>
      ))}
      {anyCharge && (
        <div className="mt-2">
          <FieldLabel htmlFor="transfer-account" required>
            Compte de règlement des frais
          </FieldLabel>
          <select id="transfer-account" className="form-select" value={account} onChange={(e) => setAccount(e.target.value)}>
            <option value="">— Choisir un compte —</option>
            {lists.accounts.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name}
              </option>
            ))}
          </select>
          <div className="form-text">Nécessaire pour que ces frais impactent le grand livre.</div>
        </div>
      )}
    </DialogShell>
  );
}

// ---- loss ----

export function LossDialog({ open, lists, levels, busy, error, onError, submit, onClose }: StockDialogProps & { open: boolean }) {
  const [store, setStore] = useState('');
  const [variant, setVariant] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [reason, setReason] = useState<LossReason | ''>('');
  const [note, setNote] = useState('');
  const choices = useMemo(() => variantChoices(lists.options), [lists.options]);
  const option = useOption(lists.options, variant);
  const book = bookQuantity(levels, store, variant);
  const q = typedQuantity(quantity);

  function send() {
    const missing = !store || !variant || q <= 0n ? 'Renseignez le magasin, le produit et la quantité.' : null;
    void submit(
      missing,
      () =>
        postLoss({
          store_id: store,
          variant_id: variant,
          quantity: quantityNumber(q),
          ...(reason ? { reason } : {}),
          ...(note ? { note } : {}),
        }),
      'Sortie de ' + quantityText(q) + ' unité(s) enregistrée.',
    ).then((done) => {
      if (!done) return;
      setQuantity('1');
      setReason('');
      setNote('');
    });
  }

  return (
    <DialogShell
      open={open}
      title={
        <>
          <i className="ri-alert-line text-danger me-1" aria-hidden="true" />
          Sortie de stock (perte / casse)
        </>
      }
      headerClassName="bg-danger-subtle"
      submitLabel="Enregistrer la sortie"
      busyLabel="Enregistrement…"
      submitTone="danger"
      busy={busy}
      error={error}
      onError={onError}
      onClose={onClose}
      onSubmit={send}
    >
      <div className="mb-3">
        <FieldLabel htmlFor="loss-store" required>
          Magasin
        </FieldLabel>
        <StoreSelect id="loss-store" value={store} onChange={setStore} stores={lists.stores} placeholder="— Magasin —" />
      </div>
      <div className="mb-3">
        <FieldLabel htmlFor="loss-variant" required>
          Produit / variante
        </FieldLabel>
        <VariantPicker id="loss-variant" value={variant} onChange={setVariant} choices={choices} />
      </div>
      <div className="row g-3 mb-3">
        <div className="col-6">
          <FieldLabel htmlFor="loss-quantity" required>
            Quantité perdue
          </FieldLabel>
          <div className="input-group">
            <QuantityInput id="loss-quantity" value={quantity} onChange={setQuantity} min="0.001" />
            <span className="input-group-text">{option ? unitLabel(option) : NO_UNIT}</span>
          </div>
        </div>
        <div className="col-6">
          <label className="form-label" htmlFor="loss-reason">
            Motif
          </label>
          <select id="loss-reason" className="form-select" value={reason} onChange={(e) => setReason(e.target.value as LossReason | '')}>
            <option value="">— Sélectionner —</option>
            {LOSS_REASONS.map((r) => (
              <option key={r} value={r}>
                {LOSS_REASON_LABELS[r]}
              </option>
            ))}
          </select>
        </div>
      </div>
      {book !== null && (
        <div className="alert alert-warning py-2" data-testid="loss-book">
          Stock actuel : <strong>{formatQty(quantityText(book))}</strong> {unitLabel(option)}
          {q > book && <div className="text-danger-emphasis">⚠ Quantité supérieure au stock disponible</div>}
        </div>
      )}
      <div>
        <label className="form-label" htmlFor="loss-note">
          Note
        </label>
        <input id="loss-note" className="form-control" placeholder="Détails (optionnel)" value={note} onChange={(e) => setNote(e.target.value)} />
      </div>
    </DialogShell>
  );
}
