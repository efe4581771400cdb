import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation } from 'react-router-dom';
import { eachWhenIdle } from '../idle';
import { PAGE_SIZE_KEY_PREFIX, readDevice, writeDevice } from '../storage';

export type SortValue = number | string;

export interface DataTableColumn<T> {
  key: string;
  header: ReactNode;
  headerClassName?: string;
  className?: string;
  sortable?: boolean;
  value?: (row: T) => SortValue | null | undefined;
  render?: (row: T) => ReactNode;
}

export interface DataTableProps<T> {
  columns: DataTableColumn<T>[];
  rows: readonly T[];
  rowKey: (row: T) => string | number;
  searchAccessor?: (row: T) => string;
  searchPlaceholder?: string;
  pageSize?: number;
  emptyText?: ReactNode;
  // Until the list's first reply: the table says it is loading, never that it is empty.
  loading?: boolean;
  title?: ReactNode;
  filters?: ReactNode;
  headerActions?: ReactNode;
  tableClassName?: string;
  onRowClick?: (row: T) => void;
  storageKey?: string;
  initialQuery?: string;
  onQueryChange?: (query: string) => void;
}

// What a list shows until its first reply, in a table or a card, in place of its empty text.
export function ListLoading() {
  return (
    <span data-testid="list-loading">
      <span className="spinner-border spinner-border-sm text-primary me-2" aria-hidden="true" />
      <span role="status">Chargement…</span>
    </span>
  );
}

export const PAGE_SIZE_CHOICES = [10, 25, 50, 100, 0] as const;
export const PAGE_SIZE_PREFIX = PAGE_SIZE_KEY_PREFIX;
const FOOTER_FROM = 10;

// 0 means every row. A stored value that is not a whole number ≥ 0 counts as absent.
export function readPageSize(key: string, fallback: number): number {
  const text = readDevice(PAGE_SIZE_PREFIX + key);
  if (text === null || text.trim() === '') return fallback;
  const n = Number(text);
  return Number.isInteger(n) && n >= 0 ? n : fallback;
}

// A full or refused storage only loses the remembered choice.
function storePageSize(key: string, size: number): void {
  writeDevice(PAGE_SIZE_PREFIX + key, String(size));
}

// Plain comparison: numbers by magnitude, texts by code units; ties keep their order.
export function sortRows<T>(rows: readonly T[], value: (row: T) => SortValue | null | undefined, descending: boolean): T[] {
  const keyed = rows.map((row, index) => ({ row, index, v: value(row) }));
  keyed.sort((a, b) => {
    const x = a.v ?? '';
    const y = b.v ?? '';
    const order = x < y ? -1 : x > y ? 1 : 0;
    return (descending ? -order : order) || a.index - b.index;
  });
  return keyed.map((k) => k.row);
}

function BodyRowOf<T>({ row, columns, onRowClick }: { row: T; columns: DataTableColumn<T>[]; onRowClick?: (row: T) => void }) {
  return (
    <tr className={onRowClick ? 'data-table-link' : undefined} onClick={onRowClick ? () => onRowClick(row) : undefined}>
      {columns.map((column) => (
        <td key={column.key} className={column.className}>
          {column.render ? column.render(row) : column.value ? column.value(row) : null}
        </td>
      ))}
    </tr>
  );
}

// A row is drawn again only when it, the columns or the click change: a page that keeps its
// columns and its click from one render to the next redraws only the rows that came in.
const BodyRow = memo(BodyRowOf) as typeof BodyRowOf;

// Lists this long have their search texts made ahead, while the browser is idle.
const WARM_FROM = 500;

function textOf<T>(lowered: WeakMap<object, string>, searchAccessor: (row: T) => string, row: T): string {
  if (typeof row !== 'object' || row === null) return searchAccessor(row).toLowerCase();
  let text = lowered.get(row);
  if (text === undefined) lowered.set(row, (text = searchAccessor(row).toLowerCase()));
  return text;
}

export function DataTable<T>({
  columns,
  rows,
  rowKey,
  searchAccessor,
  searchPlaceholder = 'Rechercher...',
  pageSize: defaultSize = 10,
  emptyText = 'Aucune donnee.',
  loading = false,
  title,
  filters,
  headerActions,
  tableClassName = 'table table-hover align-middle table-nowrap mb-0',
  onRowClick,
  storageKey,
  initialQuery = '',
  onQueryChange,
}: DataTableProps<T>) {
  const { pathname } = useLocation();
  const key = storageKey ?? pathname;
  const [size, setSize] = useState(() => readPageSize(key, defaultSize));
  const [query, setQuery] = useState(initialQuery);
  const [sort, setSort] = useState<{ key: string; descending: boolean } | null>(null);
  const [page, setPage] = useState(1);

  // Each row's text lower-cased once, not at every keystroke, nor again when a filter of the page
  // hands over another selection of the same rows; and only once the first rows are drawn (in the
  // browser's idle time, or at the first search), so a long list's first rows don't wait for them.
  const lowered = useMemo(() => (searchAccessor ? new WeakMap<object, string>() : null), [searchAccessor]);
  useEffect(() => {
    if (!searchAccessor || !lowered || rows.length < WARM_FROM) return;
    return eachWhenIdle(rows.length, (i) => textOf(lowered, searchAccessor, rows[i]));
  }, [rows, searchAccessor, lowered]);
  // The last search's result: a query that only adds characters to it looks through that result,
  // not through every row again.
  const narrowed = useRef<{ rows: readonly T[]; lowered: WeakMap<object, string>; q: string; found: readonly T[] } | null>(null);
  const found = useMemo(() => {
    const q = query.trim().toLowerCase();
    if (!q || !searchAccessor || !lowered) return rows;
    const last = narrowed.current;
    const from = last && last.rows === rows && last.lowered === lowered && q.startsWith(last.q) ? last.found : rows;
    const result = from.filter((row) => textOf(lowered, searchAccessor, row).includes(q));
    narrowed.current = { rows, lowered, q, found: result };
    return result;
  }, [rows, query, searchAccessor, lowered]);

  const sorted = useMemo(() => {
    const column = sort && columns.find((c) => c.key === sort.key);
    if (!sort || !column?.sortable || !column.value) return found;
    return sortRows(found, column.value, sort.descending);
  }, [found, sort, columns]);

  const pageCount = size === 0 ? 1 : Math.max(1, Math.ceil(sorted.length / size));
  const current = Math.min(page, pageCount);
  const visible = size === 0 ? sorted : sorted.slice((current - 1) * size, current * size);
  const paged = size !== 0 && pageCount > 1;
  // The footer also shows when a small remembered size leaves rows on further pages.
  const showFooter = rows.length > FOOTER_FROM || (size !== 0 && rows.length > size);
  const showHeader = title !== undefined || headerActions !== undefined || searchAccessor !== undefined || filters !== undefined;

  function onSort(column: DataTableColumn<T>) {
    if (!column.sortable || !column.value) return;
    setSort((was) => (was && was.key === column.key ? { key: column.key, descending: !was.descending } : { key: column.key, descending: false }));
  }

  function onSize(next: number) {
    setSize(next);
    setPage(1);
    storePageSize(key, next);
  }

  function sortIcon(column: DataTableColumn<T>) {
    if (sort?.key !== column.key) return 'ri-arrow-up-down-line text-muted';
    return sort.descending ? 'ri-arrow-down-s-line' : 'ri-arrow-up-s-line';
  }

  return (
    <div className="card data-table">
      {showHeader && (
        <div className="card-header d-flex flex-wrap align-items-center gap-2">
          {title !== undefined && <h5 className="card-title mb-0 flex-grow-1">{title}</h5>}
          <div className="d-flex flex-wrap align-items-center justify-content-end gap-2 ms-auto" style={{ maxWidth: '100%' }}>
            {filters}
            {searchAccessor && (
              <div className="position-relative" style={{ width: 260, maxWidth: '100%' }}>
                <i className="ri-search-line position-absolute top-50 translate-middle-y text-muted" style={{ left: 10 }} />
                <input
                  type="search"
                  className="form-control form-control-sm"
                  style={{ paddingLeft: 30 }}
                  placeholder={searchPlaceholder}
                  aria-label={searchPlaceholder}
                  value={query}
                  onChange={(event) => {
                    setQuery(event.target.value);
                    setPage(1);
                    onQueryChange?.(event.target.value);
                  }}
                />
              </div>
            )}
            {headerActions}
          </div>
        </div>
      )}
      <div className="card-body p-0">
        <div className="table-responsive">
          <table className={tableClassName} aria-busy={loading || undefined}>
            <thead className="table-light">
              <tr>
                {columns.map((column) => {
                  const sortable = column.sortable && column.value !== undefined;
                  return (
                    <th
                      key={column.key}
                      scope="col"
                      className={column.headerClassName}
                      style={sortable ? { cursor: 'pointer', userSelect: 'none' } : undefined}
                      aria-sort={
                        sortable && sort?.key === column.key ? (sort.descending ? 'descending' : 'ascending') : undefined
                      }
                      onClick={sortable ? () => onSort(column) : undefined}
                    >
                      {column.header}
                      {sortable && <i className={'ms-1 ' + sortIcon(column)} />}
                    </th>
                  );
                })}
              </tr>
            </thead>
            <tbody>
              {visible.length === 0 && loading ? (
                <tr>
                  <td colSpan={columns.length} className="text-center text-muted py-4">
                    <ListLoading />
                  </td>
                </tr>
              ) : visible.length === 0 ? (
                <tr>
                  <td colSpan={columns.length} className="text-center text-muted py-4">
                    {emptyText}
                  </td>
                </tr>
              ) : (
                visible.map((row) => <BodyRow key={rowKey(row)} row={row} columns={columns} onRowClick={onRowClick} />)
              )}
            </tbody>
          </table>
        </div>
      </div>
      {showFooter && (
        <div className="card-footer d-flex flex-wrap align-items-center justify-content-between gap-2">
          <div className="text-muted small" data-testid="datatable-count">
            {sorted.length} ligne(s)
            {paged && ` — page ${current}/${pageCount}`}
          </div>
          <div className="d-flex align-items-center gap-2">
            <label htmlFor="datatable-page-size" className="small text-muted mb-0">
              Afficher
            </label>
            <select
              id="datatable-page-size"
              className="form-select form-select-sm w-auto"
              value={size}
              onChange={(event) => onSize(Number(event.target.value))}
            >
              {!PAGE_SIZE_CHOICES.includes(size as (typeof PAGE_SIZE_CHOICES)[number]) && <option value={size}>{size}</option>}
              {PAGE_SIZE_CHOICES.map((choice) => (
                <option key={choice} value={choice}>
                  {choice === 0 ? 'Tout' : choice}
                </option>
              ))}
            </select>
            {paged && (
              <nav aria-label="Pagination">
                <ul className="pagination pagination-sm mb-0">
                  <li className={'page-item' + (current <= 1 ? ' disabled' : '')}>
                    <button type="button" className="page-link" disabled={current <= 1} onClick={() => setPage(current - 1)}>
                      Precedent
                    </button>
                  </li>
                  <li className={'page-item' + (current >= pageCount ? ' disabled' : '')}>
                    <button
                      type="button"
                      className="page-link"
                      disabled={current >= pageCount}
                      onClick={() => setPage(current + 1)}
                    >
                      Suivant
                    </button>
                  </li>
                </ul>
              </nav>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
