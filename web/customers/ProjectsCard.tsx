// "Chantiers / sous-comptes": the customer's sub-accounts with their balance and ceiling, one row
// form at a time (an opening balance or a ceiling), and the creation of a new one.
import { Fragment, useState, type FormEvent } from 'react';
import { AmountInput, Card, ListLoading, TextInput } from '../core/components';
import { formatGnf } from '../core/format';
import { amountInputText } from '../core/money';
import type { CustomerProject } from './records';
import { EMPTY_NEW_PROJECT, balanceTone, isAboveZero, type NewProjectFields } from './rules';

type RowFormKind = 'opening' | 'limit';

export interface ProjectsCardProps {
  // Null until the first reply.
  projects: readonly CustomerProject[] | null;
  busy: boolean;
  rowBusy: boolean;
  // Each is true when the server took it.
  onCreate: (fields: NewProjectFields) => Promise<boolean>;
  onOpening: (projectId: string, amount: string) => Promise<boolean>;
  onLimit: (projectId: string, limit: string) => Promise<boolean>;
}

export function ProjectsCard({ projects: received, busy, rowBusy, onCreate, onOpening, onLimit }: ProjectsCardProps) {
  const projects = received ?? [];
  const [open, setOpen] = useState<{ projectId: string; kind: RowFormKind } | null>(null);
  // One input for whichever row form is open.
  const [input, setInput] = useState('');
  const [draft, setDraft] = useState<NewProjectFields>(EMPTY_NEW_PROJECT);

  const isOpen = (p: CustomerProject, kind: RowFormKind) => open?.projectId === p.id && open.kind === kind;

  function toggleOpening(p: CustomerProject) {
    if (isOpen(p, 'opening')) {
      setOpen(null);
      return;
    }
    setOpen({ projectId: p.id, kind: 'opening' });
    setInput('');
  }

  function toggleLimit(p: CustomerProject) {
    if (isOpen(p, 'limit')) {
      setOpen(null);
      setInput('');
      return;
    }
    setOpen({ projectId: p.id, kind: 'limit' });
    setInput(amountInputText(p.credit_limit));
  }

  async function sendRow(done: Promise<boolean>) {
    if (await done) {
      setOpen(null);
      setInput('');
    }
  }

  function sendOpening(p: CustomerProject) {
    if (input === '') return;
    void sendRow(onOpening(p.id, input));
  }

  function sendLimit(p: CustomerProject, limit: string) {
    void sendRow(onLimit(p.id, limit === '' ? '0' : limit));
  }

  async function create(event: FormEvent) {
    event.preventDefault();
    if (draft.name.trim() === '') return;
    if (await onCreate(draft)) setDraft(EMPTY_NEW_PROJECT);
  }

  const setDraftField = (key: keyof NewProjectFields) => (value: string) => setDraft({ ...draft, [key]: value });

  function rowForm(p: CustomerProject) {
    if (!open || open.projectId !== p.id) return null;
    const field = (placeholder: string) => (
      <AmountInput
        className="form-control form-control-sm"
        style={{ maxWidth: 180 }}
        placeholder={placeholder}
        label={placeholder}
        value={input}
        onChange={setInput}
        autoFocus
      />
    );
    return (
      <tr>
        <td colSpan={4}>
          {open.kind === 'opening' ? (
            <div className="d-flex align-items-center gap-2">
              {field('Solde actuel (GNF)')}
              <button
                type="button"
                className="btn btn-sm btn-success"
                title="Enregistrer"
                aria-label="Enregistrer"
                disabled={rowBusy || input === ''}
                onClick={() => sendOpening(p)}
              >
                <i className="ri-check-line" />
              </button>
            </div>
          ) : (
            <div className="d-flex flex-wrap align-items-center gap-2">
              {field('Plafond (GNF)')}
              <button
                type="button"
                className="btn btn-sm btn-success"
                title="Enregistrer"
                aria-label="Enregistrer"
                disabled={rowBusy}
                onClick={() => sendLimit(p, input)}
              >
                <i className="ri-check-line" />
              </button>
              <button
                type="button"
                className="btn btn-sm btn-soft-danger"
                title="Retirer le plafond"
                aria-label="Retirer le plafond"
                disabled={rowBusy}
                onClick={() => sendLimit(p, '0')}
              >
                <i className="ri-close-circle-line" />
              </button>
              <span className="small text-muted">0 = aucune limite pour ce chantier.</span>
            </div>
          )}
        </td>
      </tr>
    );
  }

  return (
    <Card title={'Chantiers / sous-comptes' + (received ? ' (' + projects.length + ')' : '')}>
      {!received && (
        <div className="mb-3">
          <ListLoading />
        </div>
      )}
      {projects.length > 0 && (
        <div className="table-responsive mb-3">
          <table className="table table-sm align-middle mb-0">
            <thead className="table-light">
              <tr>
                <th scope="col">Chantier</th>
                <th scope="col" className="text-end">
                  Solde
                </th>
                <th scope="col" className="text-end text-muted">
                  Plafond
                </th>
                <th scope="col">
                  <span className="visually-hidden">Actions</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {projects.map((p) => (
                <Fragment key={p.id}>
                  <tr>
                    <td>
                      {p.name}
                      {p.reference && <span className="small text-muted"> · {p.reference}</span>}
                    </td>
                    <td className={'text-end ' + balanceTone(p.credit_balance)}>{formatGnf(p.credit_balance)}</td>
                    <td className="text-end text-muted">{isAboveZero(p.credit_limit) ? formatGnf(p.credit_limit) : '—'}</td>
                    <td className="text-end text-nowrap">
                      <button
                        type="button"
                        className="btn btn-sm btn-soft-secondary me-1"
                        title="Solde d'ouverture"
                        aria-label="Solde d'ouverture"
                        aria-expanded={isOpen(p, 'opening')}
                        onClick={() => toggleOpening(p)}
                      >
                        <i className="ri-history-line" />
                      </button>
                      <button
                        type="button"
                        className="btn btn-sm btn-soft-secondary"
                        title="Modifier le plafond"
                        aria-label="Modifier le plafond"
                        aria-expanded={isOpen(p, 'limit')}
                        onClick={() => toggleLimit(p)}
                      >
                        <i className="ri-shield-line" />
                      </button>
                    </td>
                  </tr>
                  {rowForm(p)}
                </Fragment>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <form className="row g-2 align-items-center" onSubmit={(e) => void create(e)}>
        <div className="col-md-4">
          <TextInput
            className="form-control-sm"
            placeholder="Nom du chantier"
            aria-label="Nom du chantier"
            value={draft.name}
            onChange={setDraftField('name')}
          />
        </div>
        <div className="col-md-2">
          <TextInput className="form-control-sm" placeholder="Réf." aria-label="Réf." value={draft.reference} onChange={setDraftField('reference')} />
        </div>
        <div className="col-md-2">
          <AmountInput
            className="form-control form-control-sm"
            placeholder="Solde actuel"
            label="Solde actuel"
            value={draft.opening}
            onChange={setDraftField('opening')}
          />
        </div>
        <div className="col-md-2">
          <AmountInput
            className="form-control form-control-sm"
            placeholder="Plafond"
            label="Plafond"
            value={draft.limit}
            onChange={setDraftField('limit')}
          />
        </div>
        <div className="col-md-2">
          <button type="submit" className="btn btn-sm btn-primary w-100" title="Créer le chantier" disabled={busy}>
            +
          </button>
        </div>
        <div className="col-12">
          <div className="form-text mt-0">Le plafond limite la dette du chantier ; le solde actuel est ce qu'il doit déjà.</div>
        </div>
      </form>
    </Card>
  );
}
