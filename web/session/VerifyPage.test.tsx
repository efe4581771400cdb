import { AxiosError, AxiosHeaders } from 'axios';
import { cleanup, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import {
  formatVerifyAmount,
  formatVerifyDate,
  VerifiedCard,
  verifyFailureText,
  type VerifiedDocument,
} from './VerifyPage';

const nnbsp = (s: string) => s.replace(/[\u202f\u00a0]/g, ' ');

function replyError(status: number, data: unknown) {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError('failed', 'ERR', config, null, { status, statusText: '', data, headers: {}, config });
}

describe('verification amounts', () => {
  it.each([
    [1500, undefined, '1 500 GNF'],
    ['1500', 'GNF', '1 500 GNF'],
    [12.5, 'EUR', '12,50 EUR'],
    ['1234567.125', 'USD', '1 234 567,125 USD'],
    [null, undefined, '—'],
    [0, undefined, '0 GNF'],
  ])('%j %s → %s', (amount, currency, expected) => {
    expect(nnbsp(formatVerifyAmount(amount, currency))).toBe(expected);
  });

  it('writes an ISO date on the day it names', () => {
    expect(formatVerifyDate('2026-03-05')).toBe('05/03/2026');
  });
});

describe('verification failures', () => {
  it.each([
    [replyError(429, { message: 'Lent' }), 'Trop de vérifications. Réessayez dans une minute.'],
    [replyError(404, { message: 'Document révoqué.' }), 'Document révoqué.'],
    [replyError(404, {}), "Ce document est introuvable ou n'est pas authentique."],
    [replyError(500, { message: 'Panne' }), "Ce document est introuvable ou n'est pas authentique."],
    [new Error('réseau'), "Ce document est introuvable ou n'est pas authentique."],
  ])('%#', (error, expected) => {
    expect(verifyFailureText(error)).toBe(expected);
  });
});

describe('verified document card', () => {
  const doc: VerifiedDocument = {
    issuer: 'Quincaillerie Témoin',
    kind_label: 'Facture',
    number: 'FA-2026-0042',
    date: '2026-12-14',
    party: 'M•••••• D•••••',
    amount: '1500.00',
    currency: 'GNF',
    status: 'Payée',
    tone: 'success',
    lines: [
      { label: 'Cim••• Port•••• 50 kg', quantity: '2', amount: '1000.00' },
      { label: 'Livra••••', quantity: '1', amount: null },
    ],
  };

  const rows = (container: HTMLElement, testId: string) =>
    Array.from(container.querySelectorAll(`[data-testid="${testId}"] tr`)).map((tr) =>
      Array.from(tr.children).map((c) => nnbsp(c.textContent ?? '')),
    );

  it('shows the fields that are present, the amount and the state in its tone', () => {
    const { container, getByText } = render(<VerifiedCard doc={doc} />);
    expect(getByText('Document authentique')).toBeTruthy();
    expect(getByText('Émis par Quincaillerie Témoin')).toBeTruthy();
    expect(rows(container, 'verify-fields')).toEqual([
      ['Document', 'Facture'],
      ['Numéro', 'FA-2026-0042'],
      ['Date', '14/12/2026'],
      ['Client / tiers', 'M•••••• D•••••'],
      ['Montant', '1 500 GNF'],
      ['État actuel', 'Payée'],
    ]);
    expect(getByText('Payée').className).toBe('badge bg-success-subtle text-success');
    expect(rows(container, 'verify-lines')).toEqual([
      ['Article', 'Qté', 'Montant'],
      ['Cim••• Port•••• 50 kg', '2', '1 000 GNF'],
      ['Livra••••', '1', '—'],
    ]);
    cleanup();
  });

  it('a revoked document without the optional fields shows only what it has', () => {
    const { container, getByText, queryByText } = render(
      <VerifiedCard doc={{ kind_label: 'Reçu de paiement', amount: null, status: 'Annulée', tone: 'danger', lines: [] }} />,
    );
    expect(rows(container, 'verify-fields')).toEqual([
      ['Document', 'Reçu de paiement'],
      ['État actuel', 'Annulée'],
    ]);
    expect(getByText('Annulée').className).toBe('badge bg-danger-subtle text-danger');
    expect(queryByText(/Émis par/)).toBeNull();
    expect(container.querySelector('[data-testid="verify-lines"]')).toBeNull();
    cleanup();
  });
});
