import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CustomerProject } from './records';
import { ProjectsCard, type ProjectsCardProps } from './ProjectsCard';

afterEach(cleanup);

const projects: CustomerProject[] = [
  { id: 'p1', name: 'Villa Kipé', reference: 'K-12', credit_balance: '150000.00', credit_limit: '300000.00' },
  { id: 'p2', name: 'Entrepôt Matoto', reference: null, credit_balance: '-5000.00', credit_limit: '0.00' },
];

function card(more: Partial<ProjectsCardProps> = {}) {
  const props: ProjectsCardProps = {
    projects,
    busy: false,
    rowBusy: false,
    onCreate: vi.fn(async () => true),
    onOpening: vi.fn(async () => true),
    onLimit: vi.fn(async () => true),
    ...more,
  };
  render(<ProjectsCard {...props} />);
  return props;
}

const row = (name: string) => screen.getByText(name).closest('tr')!;
const press = (name: string, label: string) => fireEvent.click(within(row(name)).getByRole('button', { name: label }));
const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');

describe('sub-accounts card', () => {
  it('lists each with its balance tone and its ceiling, "—" without one', () => {
    card();
    expect(screen.getByRole('heading', { name: 'Chantiers / sous-comptes (2)' })).toBeTruthy();
    const cells = (name: string) => [...row(name).querySelectorAll('td')].map((td) => nbsp(td.textContent));
    expect(cells('Villa Kipé').slice(0, 3)).toEqual(['Villa Kipé · K-12', '150 000 GNF', '300 000 GNF']);
    expect(cells('Entrepôt Matoto').slice(1, 3)).toEqual(['-5 000 GNF', '—']);
    expect(row('Villa Kipé').querySelectorAll('td')[1].className).toContain('text-danger');
    expect(row('Entrepôt Matoto').querySelectorAll('td')[1].className).toContain('text-success');
  });

  it('keeps one row form open, its ceiling typed plainly, and a second click closes and empties it', () => {
    card();
    press('Villa Kipé', 'Modifier le plafond');
    expect(nbsp((screen.getByLabelText('Plafond (GNF)') as HTMLInputElement).value)).toBe('300 000');
    press('Entrepôt Matoto', "Solde d'ouverture");
    expect(screen.queryByLabelText('Plafond (GNF)')).toBeNull();
    expect((screen.getByLabelText('Solde actuel (GNF)') as HTMLInputElement).value).toBe('');
    press('Entrepôt Matoto', "Solde d'ouverture");
    expect(screen.queryByLabelText('Solde actuel (GNF)')).toBeNull();
    press('Villa Kipé', 'Modifier le plafond');
    press('Villa Kipé', 'Modifier le plafond');
    press('Entrepôt Matoto', 'Modifier le plafond');
    expect((screen.getByLabelText('Plafond (GNF)') as HTMLInputElement).value).toBe('0');
  });

  it('sends an opening balance only once typed, and the ceiling as typed, empty or removed', async () => {
    const props = card();
    press('Villa Kipé', "Solde d'ouverture");
    const save = screen.getByRole('button', { name: 'Enregistrer' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Solde actuel (GNF)'), { target: { value: '-250000' } });
    fireEvent.click(save);
    expect(props.onOpening).toHaveBeenCalledWith('p1', '250000');
    await vi.waitFor(() => expect(screen.queryByLabelText('Solde actuel (GNF)')).toBeNull());

    press('Villa Kipé', 'Modifier le plafond');
    fireEvent.change(screen.getByLabelText('Plafond (GNF)'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    expect(props.onLimit).toHaveBeenLastCalledWith('p1', '0');
    await vi.waitFor(() => expect(screen.queryByLabelText('Plafond (GNF)')).toBeNull());

    press('Villa Kipé', 'Modifier le plafond');
    fireEvent.change(screen.getByLabelText('Plafond (GNF)'), { target: { value: '450000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Retirer le plafond' }));
    expect(props.onLimit).toHaveBeenLastCalledWith('p1', '0');
    expect(props.onLimit).toHaveBeenCalledTimes(2);
  });

  it('keeps a refused row form open with its value', async () => {
    card({ onLimit: vi.fn(async () => false) });
    press('Villa Kipé', 'Modifier le plafond');
    fireEvent.change(screen.getByLabelText('Plafond (GNF)'), { target: { value: '450000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await Promise.resolve();
    expect(nbsp((screen.getByLabelText('Plafond (GNF)') as HTMLInputElement).value)).toBe('450 000');
  });

  it('creates nothing with a blank name, and empties the form only once created', async () => {
    let accept = false;
    const onCreate = vi.fn(async () => accept);
    card({ onCreate });
    const name = screen.getByLabelText('Nom du chantier') as HTMLInputElement;
    fireEvent.change(name, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: '+' }));
    expect(onCreate).not.toHaveBeenCalled();

    fireEvent.change(name, { target: { value: 'R+2 Lambanyi' } });
    fireEvent.change(screen.getByLabelText('Solde actuel'), { target: { value: '500000' } });
    fireEvent.click(screen.getByRole('button', { name: '+' }));
    await vi.waitFor(() => expect(onCreate).toHaveBeenCalledWith({ name: 'R+2 Lambanyi', reference: '', opening: '500000', limit: '0' }));
    expect(name.value).toBe('R+2 Lambanyi');

    accept = true;
    fireEvent.click(screen.getByRole('button', { name: '+' }));
    await vi.waitFor(() => expect(name.value).toBe(''));
    expect((screen.getByLabelText('Solde actuel') as HTMLInputElement).value).toBe('0');
  });

  it('says it is loading until the first reply, never that there is none', () => {
    card({ projects: null });
    expect(screen.getByRole('heading').textContent).toBe('Chantiers / sous-comptes');
    expect(screen.getByRole('status').textContent).toBe('Chargement…');
  });

  it('disables "+" while the page is busy', () => {
    card({ busy: true });
    expect((screen.getByRole('button', { name: '+' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
