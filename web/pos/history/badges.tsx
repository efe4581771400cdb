import { SALE_STATUS_BADGES, SALE_STATUS_LABELS, badgeOf, labelOf } from '../../core/vocabulary';

export function StatusBadge({ status }: { status: string }) {
  return <span className={'badge ' + badgeOf(SALE_STATUS_BADGES, status)}>{labelOf(SALE_STATUS_LABELS, status)}</span>;
}

export function ReturnBadge() {
  return (
    <span className="badge bg-warning-subtle text-warning" title="Au moins un retour de marchandises">
      Retour
    </span>
  );
}
