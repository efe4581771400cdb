import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { MessageLogTable } from './MessageLogTable';
import type { MessageLogEntry } from './records';
import { messagingBody, recipientOptions, tokenLabel, tokenPlaceholder } from './whatsapp';

afterEach(cleanup);

const form = { business_name: '', phone_number_id: '1098765', default_country_code: '224', enabled: true };

describe('WhatsApp settings', () => {
  it('sends the token only when one was typed, and blank texts as null', () => {
    expect(messagingBody(form, '')).toEqual({
      business_name: null,
      phone_number_id: '1098765',
      default_country_code: '224',
      enabled: true,
    });
    expect(messagingBody(form, 'EAAG1')).toHaveProperty('access_token', 'EAAG1');
  });

  it('reads the token field by whether a token is stored', () => {
    expect([tokenLabel(true), tokenPlaceholder(true)]).toEqual([
      "Jeton d'accès permanent (déjà configuré)",
      '•••••••• (laisser vide pour garder)',
    ]);
    expect([tokenLabel(false), tokenPlaceholder(false)]).toEqual(["Jeton d'accès permanent", 'Coller le token Meta']);
  });

  it('offers the test message only to customers who accepted WhatsApp', () => {
    const options = recipientOptions([
      { id: '1', full_name: 'Ana Diallo', phone: '620112233', whatsapp_opt_in: true },
      { id: '2', full_name: 'Ibrahima Sow', phone: '620445566', whatsapp_opt_in: false },
    ]);
    expect(options).toEqual([{ value: '1', label: 'Ana Diallo', hint: '620112233' }]);
  });
});

describe('MessageLogTable', () => {
  const entry = (id: string, status: string, more: Partial<MessageLogEntry> = {}): MessageLogEntry => ({
    id,
    created_at: '2026-03-01T10:00:00Z',
    to_phone: '224620112233',
    doc_type: 'text',
    status,
    body: 'Bonjour ' + id,
    error: null,
    ...more,
  });

  it('shows each status in its badge, an unknown one as its code, and an error in place of the body', () => {
    render(
      <MemoryRouter>
        <MessageLogTable
          loading={false}
          entries={[
            entry('1', 'sent'),
            entry('2', 'failed', { error: 'Refus du service WhatsApp : jeton expiré.' }),
            entry('3', 'delivered'),
          ]}
        />
      </MemoryRouter>,
    );
    expect(screen.getByText('Journal des envois (3)')).toBeTruthy();
    expect(screen.getByText('Envoyé').className).toBe('badge bg-success-subtle text-success');
    expect(screen.getByText('Échec').className).toBe('badge bg-danger-subtle text-danger');
    expect(screen.getByText('delivered').className).toBe('badge bg-light text-dark');
    expect(screen.getByText('Refus du service WhatsApp : jeton expiré.').className).toBe('text-danger');
    expect(screen.queryByText('Bonjour 2')).toBeNull();
    expect(screen.getAllByText('+224620112233')).toHaveLength(3);
  });
});
