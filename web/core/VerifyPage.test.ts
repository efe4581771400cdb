import { AxiosError, AxiosHeaders } from 'axios';
import { describe, expect, it } from 'vitest';
import { formatVerifyAmount, formatVerifyDate, verifyFailureText } from './VerifyPage';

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
