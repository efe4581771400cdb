// The badges of a product's type and of its activity, as the list and the sheet show them.
import { PRODUCT_TYPE_BADGES, type ProductType } from './records';
import { typeLabel } from './rules';

export function TypeBadge({ type }: { type: string }) {
  const tone = PRODUCT_TYPE_BADGES[type as ProductType] ?? 'bg-secondary-subtle text-secondary';
  return <span className={'badge ' + tone}>{typeLabel(type)}</span>;
}

export function ActiveBadge({ active }: { active: boolean }) {
  return active ? (
    <span className="badge bg-success-subtle text-success">Actif</span>
  ) : (
    <span className="badge bg-secondary-subtle text-secondary">Inactif</span>
  );
}
