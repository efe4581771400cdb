import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NotificationsDialog } from './NotificationsDialog';
import type { Notification } from './notifications';

const ITEMS: Notification[] = [
  { type: 'high_credit', severity: 'critical', title: 'Créance élevée : Boutique Diallo', message: 'Doit 2 500 000 GNF.', customer_id: '7' },
  { type: 'high_credit', severity: 'warning', title: 'Créance élevée : Mamadou Barry', message: 'Doit 1 200 000 GNF.' },
  { type: 'low_stock', severity: 'warning', title: 'Stock bas', message: 'Riz parfumé 25 kg : 3 sacs.' },
  { type: 'credit_summary', severity: 'info', title: 'Créances clients', message: '2 clients doivent 3 700 000 GNF.' },
  { type: 'import_error', severity: 'notice', title: 'Import', message: 'Fichier refusé.' },
];

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

function renderDialog(items = ITEMS, onClose = vi.fn()) {
  render(
    <MemoryRouter initialEntries={['/']}>
      <NotificationsDialog open onClose={onClose} items={items} onRefresh={() => Promise.resolve()} />
      <Routes>
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
  const body = screen.getByTestId('notifications-dialog');
  const titles = () => within(body).queryAllByTestId('notification-row').map((row) => row.querySelector('.fw-semibold')!.firstChild!.nextSibling!.textContent);
  return { body, titles, onClose };
}

afterEach(cleanup);

describe('NotificationsDialog', () => {
  it('counts each urgency and filters by urgency, type and text', () => {
    const { body, titles } = renderDialog();
    const levels = within(body).getByRole('group', { name: 'Urgence' });
    expect(within(levels).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Toutes (5)',
      'Urgent (1)',
      'À surveiller (2)',
      'Information (2)',
    ]);
    const type = within(body).getByLabelText("Type d'alerte") as HTMLSelectElement;
    expect(Array.from(type.options).map((o) => o.textContent)).toEqual(['Tous les types', 'Créances', 'Stock', 'import_error']);

    fireEvent.click(within(levels).getByText('Information (2)'));
    expect(titles()).toEqual(['Créances clients', 'Import']);
    fireEvent.change(type, { target: { value: 'Créances' } });
    expect(titles()).toEqual(['Créances clients']);
    fireEvent.click(within(levels).getByText('Urgent (1)'));
    fireEvent.change(type, { target: { value: 'all' } });
    expect(titles()).toEqual(['Créance élevée : Boutique Diallo']);
    fireEvent.click(within(levels).getByText('Toutes (5)'));
    fireEvent.change(within(body).getByLabelText('Rechercher une notification'), { target: { value: 'RIZ' } });
    expect(titles()).toEqual(['Stock bas']);
    fireEvent.change(within(body).getByLabelText('Rechercher une notification'), { target: { value: 'introuvable' } });
    expect(body.textContent).toContain('Aucune notification ne correspond à ces filtres.');
  });

  it('follows an alert to its screen and closes', () => {
    const { body, onClose } = renderDialog();
    const rows = within(body).getAllByTestId('notification-row');
    expect(rows.map((r) => r.querySelector('button')?.textContent ?? null)).toEqual([
      'Voir la fiche client',
      null,
      'Voir le stock',
      'Voir les créances',
      null,
    ]);
    fireEvent.click(within(rows[0]).getByText('Voir la fiche client'));
    expect(onClose).toHaveBeenCalled();
    expect(screen.getByTestId('where').textContent).toBe('/customers/7');
  });

  it('offers no type choice when every alert has the same type label', () => {
    const { body } = renderDialog(ITEMS.filter((n) => n.type !== 'low_stock' && n.type !== 'import_error'));
    expect(within(body).queryByLabelText("Type d'alerte")).toBeNull();
  });
});
