import { isAxiosError } from 'axios';
import { useEffect, useState } from 'react';
import { useParams } from 'react-router-dom';
import { fetchVerifiedDocument } from './api';
import type { VerifiedDocument, VerifyTone } from './records';

export type { VerifiedDocument, VerifiedLine, VerifyTone } from './records';

export const VERIFY_TONE_BADGES: Record<VerifyTone, string> = {
  success: 'bg-success-subtle text-success',
  warning: 'bg-warning-subtle text-warning',
  danger: 'bg-danger-subtle text-danger',
  neutral: 'bg-secondary-subtle text-secondary',
};

const GENERIC_FAILURE = "Ce document est introuvable ou n'est pas authentique.";

// This page's own amount rule: whole amounts without decimals, others with 2 or 3.
export function formatVerifyAmount(amount: number | string | null | undefined, currency?: string | null): string {
  if (amount === null || amount === undefined || amount === '') return '—';
  const value = typeof amount === 'number' ? amount : Number(amount);
  if (!Number.isFinite(value)) return '—';
  const text = Number.isInteger(value)
    ? value.toLocaleString('fr-FR', { maximumFractionDigits: 0 })
    : value.toLocaleString('fr-FR', { minimumFractionDigits: 2, maximumFractionDigits: 3 });
  return `${text} ${currency || 'GNF'}`;
}

function formatQuantity(quantity: number | string): string {
  const value = typeof quantity === 'number' ? quantity : Number(quantity);
  return Number.isFinite(value) ? value.toLocaleString('fr-FR', { maximumFractionDigits: 3 }) : String(quantity);
}

// An ISO date (with or without time) written the French way, on the calendar day it names.
export function formatVerifyDate(iso: string): string {
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  const date = day ? new Date(Date.UTC(+day[1], +day[2] - 1, +day[3])) : new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleDateString('fr-FR', day ? { timeZone: 'UTC' } : undefined);
}

export function verifyFailureText(error: unknown): string {
  const reply = isAxiosError(error) ? error.response : undefined;
  if (reply?.status === 429) return 'Trop de vérifications. Réessayez dans une minute.';
  if (reply?.status === 404) {
    const body = reply.data as { message?: unknown } | undefined;
    if (typeof body?.message === 'string' && body.message) return body.message;
  }
  return GENERIC_FAILURE;
}

type State = { kind: 'loading' } | { kind: 'failed'; reason: string } | { kind: 'found'; doc: VerifiedDocument };

// The public page a printed document's QR code leads to.
export function VerifyPage() {
  const { token = '' } = useParams();
  const [state, setState] = useState<State>({ kind: 'loading' });

  useEffect(() => {
    let gone = false;
    setState({ kind: 'loading' });
    fetchVerifiedDocument(token)
      .then((doc) => {
        if (!gone) setState({ kind: 'found', doc });
      })
      .catch((error: unknown) => {
        if (!gone) setState({ kind: 'failed', reason: verifyFailureText(error) });
      });
    return () => {
      gone = true;
    };
  }, [token]);

  return (
    <div className="min-vh-100 bg-light py-5" data-testid="verify-page">
      <div className="mx-auto px-3" style={{ maxWidth: 560 }}>
        <div className="card shadow-sm">
          <div className="card-body p-4">
            {state.kind === 'loading' && (
              <div className="d-flex justify-content-center py-5">
                <div className="spinner-border text-primary" role="status" />
              </div>
            )}
            {state.kind === 'failed' && (
              <div className="text-center">
                <i className="ri-close-circle-line text-danger" style={{ fontSize: 48 }} aria-hidden="true" />
                <h4 className="mt-2">Document non vérifié</h4>
                <p className="text-muted mb-0" data-testid="verify-reason">
                  {state.reason}
                </p>
              </div>
            )}
            {state.kind === 'found' && <VerifiedCard doc={state.doc} />}
          </div>
        </div>
        <p className="text-center text-muted small mt-3">Les libellés et noms sont partiellement masqués.</p>
      </div>
    </div>
  );
}

export function VerifiedCard({ doc }: { doc: VerifiedDocument }) {
  const badge = VERIFY_TONE_BADGES[doc.tone] ?? VERIFY_TONE_BADGES.neutral;
  const lines = Array.isArray(doc.lines) ? doc.lines : [];
  return (
    <>
      <div className="text-center mb-4">
        <i className="ri-shield-check-line text-success" style={{ fontSize: 48 }} aria-hidden="true" />
        <h4 className="mt-2">Document authentique</h4>
        {doc.issuer && <p className="text-muted mb-0">Émis par {doc.issuer}</p>}
      </div>
      <table className="table table-sm mb-0" data-testid="verify-fields">
        <tbody>
          <tr>
            <th scope="row">Document</th>
            <td className="fw-bold">{doc.kind_label}</td>
          </tr>
          {doc.number && (
            <tr>
              <th scope="row">Numéro</th>
              <td>{doc.number}</td>
            </tr>
          )}
          {doc.date && (
            <tr>
              <th scope="row">Date</th>
              <td>{formatVerifyDate(doc.date)}</td>
            </tr>
          )}
          {doc.party && (
            <tr>
              <th scope="row">Client / tiers</th>
              <td>{doc.party}</td>
            </tr>
          )}
          {doc.amount !== null && doc.amount !== undefined && (
            <tr>
              <th scope="row">Montant</th>
              <td className="fw-bold">{formatVerifyAmount(doc.amount, doc.currency)}</td>
            </tr>
          )}
          <tr>
            <th scope="row">État actuel</th>
            <td>
              <span className={`badge ${badge}`}>{doc.status}</span>
            </td>
          </tr>
        </tbody>
      </table>
      {lines.length > 0 && (
        <table className="table table-sm mt-4 mb-0" data-testid="verify-lines">
          <thead>
            <tr>
              <th>Article</th>
              <th className="text-end">Qté</th>
              <th className="text-end">Montant</th>
            </tr>
          </thead>
          <tbody>
            {lines.map((line, i) => (
              <tr key={i}>
                <td style={{ overflowWrap: 'anywhere' }}>{line.label}</td>
                <td className="text-end">{formatQuantity(line.quantity)}</td>
                <td className="text-end">{formatVerifyAmount(line.amount, doc.currency)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}
