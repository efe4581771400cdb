// Home of the label and badge tables: each area adds its own tables here (sale statuses,
// channels, payment methods, product types...), next to the helpers that read them.
import { badgeClass, type Tone } from './format';

export { badgeClass, formatDateTime, type Tone } from './format';

export type LabelTable<Code extends string = string> = Readonly<Record<Code, string>>;
export type BadgeTable<Code extends string = string> = Readonly<Partial<Record<Code, Tone>>>;

// An unknown code shows as it came, so a new status of the server stays readable.
export function labelOf<Code extends string>(table: LabelTable<Code>, code: string | null | undefined): string {
  if (code == null || code === '') return '-';
  return Object.prototype.hasOwnProperty.call(table, code) ? table[code as Code] : code;
}

export function badgeOf<Code extends string>(table: BadgeTable<Code>, code: string | null | undefined): string {
  const tone = code != null && Object.prototype.hasOwnProperty.call(table, code) ? table[code as Code] : undefined;
  return badgeClass(tone ?? 'secondary');
}
