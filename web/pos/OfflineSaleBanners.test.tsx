import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DISCARD_CONFIRM, pendingText, refusedHeading, uploadResultText, type QueuedSale } from './offline';
import { OfflineSaleBanners, type OfflineSaleBannersProps } from './OfflineSaleBanners';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const refused = (ref: string, items: number, message: string): QueuedSale => ({
  client_reference: ref,
  invoice_number: null,
  sold_at: '2026-12-14T09:26:00Z',
  items: Array.from({ length: items }, () => ({})),
  payments: [],
  rejection: { message },
});

describe('offline banner texts', () => {
  it.each([
    [{ sent: 1, rejected: 0 }, '1 vente hors-ligne synchronisée.'],
    [{ sent: 3, rejected: 0 }, '3 ventes hors-ligne synchronisées.'],
    [{ sent: 2, rejected: 1 }, '2 ventes hors-ligne synchronisées. 1 refusée par le serveur.'],
    [{ sent: 0, rejected: 2 }, '2 refusées par le serveur.'],
    [{ sent: 0, rejected: 0 }, null],
    [null, null],
  ])('an upload of %o says %s', (result, text) => {
    expect(uploadResultText(result)).toBe(text);
  });

  it('agrees the counts', () => {
    expect([1, 2].map(pendingText)).toEqual(['1 vente en attente de synchronisation.', '2 ventes en attente de synchronisation.']);
    expect(refusedHeading(1)).toBe('1 vente hors-ligne refusée par le serveur — conservée sur ce poste.');
    expect(refusedHeading(2)).toBe('2 ventes hors-ligne refusées par le serveur — conservées sur ce poste.');
  });
});

describe('OfflineSaleBanners', () => {
  function show(more: Partial<OfflineSaleBannersProps>) {
    const props: OfflineSaleBannersProps = {
      info: '',
      lastOffline: null,
      pending: 0,
      rejected: [],
      onPrint: vi.fn(),
      onCloseInfo: vi.fn(),
      onSync: vi.fn(),
      onRetry: vi.fn(),
      onDiscard: vi.fn(),
      ...more,
    };
    render(<OfflineSaleBanners {...props} />);
    return props;
  }

  it('shows the refused sales with reference, items and reason, and deletes only after confirmation', () => {
    const sales = [refused('off-a', 1, 'La vente 12 a été annulée.'), refused('off-b', 3, 'Ce terminal est désactivé.')];
    const props = show({ rejected: sales, pending: 2 });
    expect(screen.getByTestId('offline-pending').textContent).toContain('2 ventes en attente de synchronisation.');
    const rows = screen.getAllByTestId('offline-refused-row');
    expect(rows.map((r) => r.querySelector('span')?.textContent)).toEqual([
      'off-a — 1 article — La vente 12 a été annulée.',
      'off-b — 3 articles — Ce terminal est désactivé.',
    ]);
    expect(rows[0].querySelector('code')?.textContent).toBe('off-a');

    fireEvent.click(screen.getAllByRole('button', { name: 'Renvoyer' })[1]);
    expect(props.onRetry).toHaveBeenCalledWith('off-b');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    fireEvent.click(screen.getAllByRole('button', { name: 'Supprimer' })[0]);
    expect(confirm).toHaveBeenCalledWith(DISCARD_CONFIRM);
    expect(props.onDiscard).not.toHaveBeenCalled();
    confirm.mockReturnValue(true);
    fireEvent.click(screen.getAllByRole('button', { name: 'Supprimer' })[0]);
    expect(props.onDiscard).toHaveBeenCalledWith('off-a');
    expect(screen.queryByTestId('offline-discard-error')).toBeNull();
  });

  it('shows a refused discard on its own row', () => {
    const sales = [refused('off-a', 1, 'Refusée.'), refused('off-b', 1, 'Refusée.')];
    show({ rejected: sales, discardError: { reference: 'off-b', message: 'Suppression impossible : Des paiements sont enregistrés.' } });
    const rows = screen.getAllByTestId('offline-refused-row');
    expect(rows[0].querySelector('[role="alert"]')).toBeNull();
    expect(rows[1].querySelector('[role="alert"]')?.textContent).toBe('Suppression impossible : Des paiements sont enregistrés.');
  });

  it('offers the ticket of the last queued sale with the information, and nothing else when all is sent', () => {
    const last = refused('off-c', 2, '');
    const props = show({ info: 'Vente enregistrée hors-ligne', lastOffline: last });
    fireEvent.click(screen.getByRole('button', { name: 'Ticket' }));
    expect(props.onPrint).toHaveBeenCalledWith(last);
    cleanup();
    show({ info: '1 vente hors-ligne synchronisée.' });
    expect(screen.queryByRole('button', { name: 'Ticket' })).toBeNull();
    expect(screen.queryByTestId('offline-pending')).toBeNull();
    expect(screen.queryByTestId('offline-refused')).toBeNull();
  });
});
