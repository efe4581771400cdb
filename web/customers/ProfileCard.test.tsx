import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Customer, Employee } from './records';
import { ProfileCard, ProfileTable } from './ProfileCard';

afterEach(cleanup);

const employees: Employee[] = [
  { id: '12', name: 'Fatoumata Sow', is_active: true },
  { id: '13', name: 'Oumar Barry', is_active: false },
];

const b2b: Customer = {
  id: '7',
  code: 'CL-00007',
  full_name: 'Boutique Diallo',
  contact_name: 'Fanta',
  phone: '+224620000007',
  email: null,
  address: null,
  customer_type: 'b2b',
  discount_rate: '12.5',
  credit_limit: '300000.00',
  credit_balance: '-2500.00',
  credit_available: '300000.00',
  payment_terms_days: 30,
  whatsapp_opt_in: true,
  is_active: true,
  recruited_by_employee_id: '12',
  notes: 'Livrer le matin.',
  loyalty_points: 0,
};

function rowsOf(): Record<string, string> {
  const out: Record<string, string> = {};
  for (const tr of document.querySelectorAll('tbody tr')) {
    out[tr.querySelector('th')!.textContent!] = (tr.querySelector('td')!.textContent ?? '').replace(/[\u202f\u00a0]/g, ' ');
  }
  return out;
}

describe('profile table', () => {
  it('shows a professional customer with its own rows', () => {
    render(<ProfileTable customer={b2b} employees={employees} />);
    expect(rowsOf()).toEqual({
      Téléphone: '+224620000007',
      Email: '-',
      Segment: 'Grossiste / professionnel',
      Adresse: '—',
      Interlocuteur: 'Fanta',
      'Remise auto': '12.5 %',
      'Boutique recrutée par': 'Fatoumata Sow',
      'Plafond crédit': '300 000 GNF',
      'Délai de paiement': '30 jours',
      Encours: '-2 500 GNF',
      'Crédit disponible': '300 000 GNF',
      Statut: 'Actif',
    });
    expect(screen.getByText('Livrer le matin.')).toBeTruthy();
  });

  it('hides the professional rows of a retail customer even when the record holds them', () => {
    render(<ProfileTable customer={{ ...b2b, customer_type: 'retail', credit_limit: '0.00', payment_terms_days: 0, notes: null }} employees={employees} />);
    const rows = rowsOf();
    expect(Object.keys(rows)).not.toContain('Interlocuteur');
    expect(Object.keys(rows)).not.toContain('Remise auto');
    expect(Object.keys(rows)).not.toContain('Boutique recrutée par');
    expect(rows).toMatchObject({ Segment: 'Boutique (particulier)', 'Crédit disponible': 'Illimité', 'Délai de paiement': '—', 'Plafond crédit': '0 GNF' });
  });

  it('names a recruiter the employees list does not hold by its identifier', () => {
    render(<ProfileTable customer={{ ...b2b, recruited_by_employee_id: '99' }} employees={employees} />);
    expect(rowsOf()['Boutique recrutée par']).toBe('99');
  });
});

describe('profile edit form', () => {
  function open(onSave = vi.fn(async () => true)) {
    const onEditStart = vi.fn();
    render(<ProfileCard customer={b2b} employees={employees} busy={false} recruiterMultiplier="3" onEditStart={onEditStart} onSave={onSave} />);
    fireEvent.click(screen.getByRole('button', { name: 'Modifier' }));
    expect(onEditStart).toHaveBeenCalled();
    return onSave;
  }

  it('offers the active employees, names the configured factor, and guards a blank name or phone', () => {
    open();
    const recruiter = screen.getByLabelText('Boutique recrutée par') as HTMLSelectElement;
    expect([...recruiter.options].map((o) => o.text)).toEqual(['— aucune —', 'Fatoumata Sow']);
    expect(screen.getByText(/^Multiplie par 3 la prime de distribution/)).toBeTruthy();
    expect(nbspValue(screen.getByLabelText('Plafond de crédit (GNF)'))).toBe('300 000');
    const save = screen.getByRole('button', { name: 'Enregistrer' }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('Téléphone'), { target: { value: '   ' } });
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Téléphone'), { target: { value: '+224620000070' } });
    expect(save.disabled).toBe(false);
  });

  it('keeps the form and its values when the save is refused, and closes it once taken', async () => {
    let accept = false;
    const onSave = open(vi.fn(async () => accept));
    fireEvent.change(screen.getByLabelText('Délai de paiement (jours)'), { target: { value: '400' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await vi.waitFor(() => expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ payment_terms_days: 400, credit_limit: '300000' })));
    expect((screen.getByLabelText('Délai de paiement (jours)') as HTMLInputElement).value).toBe('400');
    accept = true;
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Modifier' })).toBeTruthy());
  });
});

function nbspValue(el: HTMLElement): string {
  return (el as HTMLInputElement).value.replace(/[\u202f\u00a0]/g, ' ');
}
