import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Store, User } from '../../core/records';
import { grantableRoles } from './rules';
import { UsersTable, type UsersTableProps } from './UsersTable';

afterEach(cleanup);

function user(id: string, role: string, more: Partial<User> = {}): User {
  return { id, full_name: 'Compte ' + id, phone: '+22462000000' + id, role, store_id: null, is_active: true, ...more };
}

const stores: Store[] = [{ id: '1', name: 'Magasin Centre', address: null, city: null, phone: null, is_active: true }];
const admin = user('1', 'admin');
const manager = user('2', 'manager', { permissions: ['users.manage', 'stores.manage'] });
const rows = [
  admin,
  manager,
  user('3', 'manager'),
  user('4', 'cashier', { store_id: '1', employee_id: '12' }),
  user('5', 'agent', { is_active: false, store_id: '77' }),
  user('6', 'client'),
];
const nothing = () => {};

function table(actor: User, more: Partial<UsersTableProps> = {}) {
  return render(
    <UsersTable
      users={rows}
      stores={stores}
      actor={actor}
      busy={false}
      editing={null}
      roles={grantableRoles(actor)}
      onDraft={nothing}
      onSave={nothing}
      onCancel={nothing}
      onEdit={nothing}
      onPermissions={nothing}
      onPin={nothing}
      onReset={nothing}
      onToggleActive={nothing}
      {...more}
    />,
  );
}

function menuOf(id: string): string[] {
  const row = screen.getByTestId('user-row-' + id);
  const button = within(row).queryByTestId('row-actions');
  if (!button) return [];
  fireEvent.click(button);
  const entries = screen.getAllByRole('menuitem').map((item) => item.textContent ?? '');
  fireEvent.keyDown(document, { key: 'Escape' });
  return entries;
}

describe('UsersTable', () => {
  it('shows each account with its role, store, status and payroll link', () => {
    table(admin);
    const cells = (id: string) => within(screen.getByTestId('user-row-' + id)).getAllByRole('cell').slice(0, 6).map((c) => c.textContent);
    expect(cells('4')).toEqual(['Compte 4', '+224620000004', 'Caissier', 'Magasin Centre', 'Actif', 'rattachée']);
    expect(cells('5')).toEqual(['Compte 5', '+224620000005', 'Livreur', '77', 'Inactif', '—']);
    expect(cells('6')).toEqual(['Compte 6', '+224620000006', 'Client', '—', 'Actif', '—']);
  });

  it.each([
    ['admin', '1', admin, ['Modifier', "PIN d'autorisation"]],
    ['admin', '3', admin, ['Modifier', 'Accès détaillés', "PIN d'autorisation", 'Réinitialiser le mot de passe', 'Désactiver']],
    ['admin', '4', admin, ['Modifier', 'Accès détaillés', 'Réinitialiser le mot de passe', 'Désactiver']],
    ['admin', '5', admin, ['Modifier', 'Accès détaillés', 'Réinitialiser le mot de passe', 'Activer']],
    ['manager', '1', manager, []],
    ['manager', '2', manager, []],
    ['manager', '3', manager, []],
    ['manager', '4', manager, ['Modifier', 'Accès détaillés', 'Réinitialiser le mot de passe', 'Désactiver']],
  ])('%s sees on row %s: %j', (_, id, actor, expected) => {
    table(actor);
    expect(menuOf(id)).toEqual(expected);
  });

  it("offers no other role on the acting user's own row", () => {
    table(admin, { editing: { id: '1', draft: { fullName: 'Compte 1', role: 'admin', storeId: '' } } });
    const [role] = within(screen.getByTestId('user-row-1')).getAllByRole('combobox') as HTMLSelectElement[];
    expect([...role.options].map((o) => o.value)).toEqual(['admin']);
  });

  it('edits in place, keeping a role and a store the lists do not offer', () => {
    table(manager, {
      editing: { id: '6', draft: { fullName: 'Compte 6', role: 'client', storeId: '77' } },
    });
    const row = screen.getByTestId('user-row-6');
    const [role, store] = within(row).getAllByRole('combobox') as HTMLSelectElement[];
    expect([...role.options].map((o) => [o.text, o.disabled])).toEqual([
      ['Client', true],
      ['Livreur', false],
      ['Caissier', false],
    ]);
    expect(role.value).toBe('client');
    expect(store.value).toBe('77');
    expect([...store.options].map((o) => o.text)).toEqual(['— Aucun —', '77', 'Magasin Centre']);
    expect(within(row).getByRole('button', { name: 'Enregistrer' })).toBeTruthy();
    expect(within(row).getByRole('button', { name: 'Annuler' })).toBeTruthy();
  });
});
