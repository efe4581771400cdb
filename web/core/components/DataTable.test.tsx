import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readPageSize, sortRows } from './DataTable';
import { DataTable, type DataTableColumn } from './index';

afterEach(cleanup);
beforeEach(() => localStorage.clear());
const FUTURE = { v7_startTransition: true, v7_relativeSplatPath: true };

interface Row {
  id: number;
  name: string;
}
const rowsOf = (n: number): Row[] => Array.from({ length: n }, (_, i) => ({ id: i + 1, name: 'Article ' + (i + 1) }));
const COLUMNS: DataTableColumn<Row>[] = [
  { key: 'id', header: 'N°', sortable: true, value: (r) => r.id },
  { key: 'name', header: 'Nom', sortable: true, value: (r) => r.name },
];

function table(rows: Row[], extra: { storageKey?: string; path?: string; pageSize?: number } = {}) {
  return (
    <MemoryRouter initialEntries={[extra.path ?? '/products']} future={FUTURE}>
      <DataTable
        columns={COLUMNS}
        rows={rows}
        rowKey={(r) => r.id}
        searchAccessor={(r) => r.name}
        storageKey={extra.storageKey}
        pageSize={extra.pageSize}
      />
    </MemoryRouter>
  );
}

const bodyRows = () => screen.getAllByRole('row').slice(1);

describe('stored page size', () => {
  it.each([
    [null, 10],
    ['25', 25],
    ['0', 0],
    ['7', 7],
    ['abc', 10],
    ['', 10],
    ['-5', 10],
    ['7.5', 10],
    ['Infinity', 10],
  ])('%s → %i', (stored, size) => {
    if (stored !== null) localStorage.setItem('datatable:pageSize:k', stored);
    expect(readPageSize('k', 10)).toBe(size);
  });
});

describe('sortRows', () => {
  it('orders texts by code units and keeps ties in place', () => {
    const rows = ['Zoo', 'Zèbre', 'abc', 'Abc', 'Zoo'].map((name, id) => ({ id, name }));
    // Zèbre after Zoo ("è" is above "o"), upper case before lower case.
    expect(sortRows(rows, (r) => r.name, false).map((r) => r.id)).toEqual([3, 0, 4, 1, 2]);
    expect(sortRows(rows, (r) => r.name, true).map((r) => r.id)).toEqual([2, 1, 0, 4, 3]);
  });

  it('orders numbers by magnitude', () => {
    const rows = [10, 9, 100].map((id) => ({ id, name: '' }));
    expect(sortRows(rows, (r) => r.id, false).map((r) => r.id)).toEqual([9, 10, 100]);
  });
});

describe('DataTable', () => {
  it('has no footer for 10 rows, one for 11 even when a search leaves 2', () => {
    const { unmount } = render(table(rowsOf(10)));
    expect(screen.queryByTestId('datatable-count')).toBeNull();
    unmount();
    render(table(rowsOf(11)));
    expect(screen.getByTestId('datatable-count').textContent).toBe('11 ligne(s) — page 1/2');
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '  ARTICLE 1' } });
    expect(bodyRows()).toHaveLength(3); // 1, 10, 11
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'article 11' } });
    expect(screen.getByTestId('datatable-count').textContent).toBe('1 ligne(s)');
  });

  it('a stored size below the row count still shows the pager', () => {
    localStorage.setItem('datatable:pageSize:/products', '3');
    render(table(rowsOf(7)));
    expect(bodyRows()).toHaveLength(3);
    expect(screen.getByTestId('datatable-count').textContent).toBe('7 ligne(s) — page 1/3');
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    expect(bodyRows().map((r) => r.textContent)).toEqual(['7Article 7']);
    expect(screen.getByRole('button', { name: 'Suivant' })).toHaveProperty('disabled', true);
  });

  it('size 0 shows every row; a choice is stored under the path and shared without storageKey', () => {
    localStorage.setItem('datatable:pageSize:/products', '0');
    const { unmount } = render(table(rowsOf(30)));
    expect(bodyRows()).toHaveLength(30);
    expect(screen.queryByRole('button', { name: 'Suivant' })).toBeNull();
    fireEvent.change(screen.getByLabelText('Afficher'), { target: { value: '25' } });
    expect(localStorage.getItem('datatable:pageSize:/products')).toBe('25');
    expect(bodyRows()).toHaveLength(25);
    unmount();
    render(table(rowsOf(30)));
    expect(bodyRows()).toHaveLength(25);
    cleanup();
    render(table(rowsOf(30), { storageKey: 'other' }));
    expect(bodyRows()).toHaveLength(10);
  });

  it('sorts ascending, then descending, and shows the empty text', () => {
    render(table(rowsOf(3)));
    const header = screen.getByRole('columnheader', { name: /Nom/ });
    expect(header.querySelector('i')!.className).toContain('ri-arrow-up-down-line');
    fireEvent.click(header);
    expect(header.getAttribute('aria-sort')).toBe('ascending');
    fireEvent.click(header);
    expect(bodyRows().map((r) => within(r).getAllByRole('cell')[0].textContent)).toEqual(['3', '2', '1']);
    expect(header.querySelector('i')!.className).toContain('ri-arrow-down-s-line');
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'rien' } });
    expect(bodyRows().map((r) => r.textContent)).toEqual(['Aucune donnee.']);
  });

  it('a search kept across a reload of the rows searches the new rows', () => {
    const { rerender } = render(table(rowsOf(3)));
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'article 2' } });
    expect(bodyRows().map((r) => within(r).getAllByRole('cell')[1].textContent)).toEqual(['Article 2']);
    const renamed = rowsOf(3).map((r) => (r.id === 2 ? { ...r, name: 'Savon' } : { ...r, name: 'Article 2' + r.id }));
    rerender(table(renamed));
    expect(bodyRows().map((r) => within(r).getAllByRole('cell')[1].textContent)).toEqual(['Article 21', 'Article 23']);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '' } });
    expect(bodyRows()).toHaveLength(3);
  });

  it('a query that adds to the last one, drops from it or changes it finds what a search of every row finds', () => {
    const byName = (r: Row) => r.name;
    const named = (rows: Row[]) => (
      <MemoryRouter initialEntries={['/products']} future={FUTURE}>
        <DataTable columns={COLUMNS} rows={rows} rowKey={(r) => r.id} searchAccessor={byName} pageSize={0} />
      </MemoryRouter>
    );
    const rows = rowsOf(25);
    const { rerender } = render(named(rows));
    const shown = () => bodyRows().map((r) => Number(within(r).getAllByRole('cell')[0].textContent));
    for (const [query, ids] of [
      ['article 1', [1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]],
      ['article 12', [12]],
      ['article 1', [1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]],
      ['article 2', [2, 20, 21, 22, 23, 24, 25]],
      ['article 25', [25]],
    ] as const) {
      fireEvent.change(screen.getByRole('searchbox'), { target: { value: query } });
      expect([query, shown()]).toEqual([query, ids]);
    }
    // Other rows under the same query: the last result is not theirs.
    rerender(named(rows.map((r) => (r.id === 3 ? { ...r, name: 'Article 25 bis' } : r))));
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'article 25 b' } });
    expect(shown()).toEqual([3]);
  });

  it('a shrinking result never leaves an empty page beyond the last', () => {
    const { rerender } = render(table(rowsOf(25)));
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    expect(screen.getByTestId('datatable-count').textContent).toBe('25 ligne(s) — page 3/3');
    act(() => rerender(table(rowsOf(15))));
    expect(screen.getByTestId('datatable-count').textContent).toBe('15 ligne(s) — page 2/2');
    expect(bodyRows()).toHaveLength(5);
  });
});
