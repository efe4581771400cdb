// The five reference lists of the catalogue, in tab order, with their texts and longest names.
import type { RefEntryBody } from './records';
import type { RefListName } from './api';

export interface RefListKind {
  list: RefListName;
  singular: string;
  title: string;
  placeholder: string;
  maxName: number;
}

export const REF_LIST_KINDS: readonly RefListKind[] = [
  { list: 'categories', singular: 'Catégorie', title: 'Catégories', placeholder: 'ex : Boulangerie, Boissons…', maxName: 80 },
  { list: 'families', singular: 'Famille', title: 'Familles / Rayons', placeholder: 'ex : Alimentaire, Hygiène…', maxName: 80 },
  { list: 'brands', singular: 'Marque', title: 'Marques', placeholder: 'ex : Marque Maison, Nestlé…', maxName: 120 },
  { list: 'units', singular: 'Unité', title: 'Unités de mesure', placeholder: 'ex : kg, litre, m²…', maxName: 30 },
  { list: 'collections', singular: 'Collection', title: 'Collections', placeholder: 'ex : Printemps-Été 2026, Hiver…', maxName: 120 },
];

export const REF_DESCRIPTION_MAX = 500;

export function emptyListText(kind: Pick<RefListKind, 'singular'>): string {
  return `Aucune ${kind.singular.toLowerCase()} créée.`;
}

export function refEntryBody(name: string, description: string): RefEntryBody {
  const d = description.trim();
  return { name: name.trim(), description: d === '' ? null : d };
}
