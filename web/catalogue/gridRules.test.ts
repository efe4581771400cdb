import { describe, expect, it } from 'vitest';
import { searchedText } from '../core/components';
import {
  EMPTY_GRID,
  combinationCount,
  countText,
  gridBody,
  gridExamples,
  gridLabels,
  gridSubmitDisabled,
  MergeTargets,
  mergedTotal,
  moveConfirmLabel,
  moveNewName,
  nameClash,
  splitAttributeList,
  unitMismatch,
} from './gridRules';
import type { Product } from './records';

describe('the grid lists', () => {
  it.each([
    ['M, m , L,,XL', ['M', 'L', 'XL']],
    ['Noir, noir, Blanc', ['Noir', 'Blanc']],
    [' , ,', []],
    ['', []],
    ['Écru,ÉCRU, écru ', ['Écru']],
  ])('%j gives %j', (text, values) => {
    expect(splitAttributeList(text)).toEqual(values);
  });

  it.each([
    [['S', 'M', 'L'], ['Noir', 'Blanc'], 6],
    [['S', 'M'], [], 2],
    [[], ['Noir'], 1],
    [[], [], 0],
  ])('%j × %j makes %i', (first, second, count) => {
    expect(combinationCount(first, second)).toBe(count);
  });

  it('labels, hints and examples follow the user’s attribute names', () => {
    const plain = gridLabels(null);
    expect(plain).toEqual({ first: 'Taille', second: 'Couleur' });
    expect(countText(0, plain)).toBe('Indiquez au moins une valeur (taille ou couleur).');
    expect(countText(6, plain)).toBe('6 combinaison(s) à créer (les existantes sont ignorées).');
    expect(gridExamples(gridLabels({ first: 'Dosage', second: 'Forme' }).first)).toEqual({
      first: '500 mg, 1 g',
      second: 'Comprimé, Sirop',
      sku: 'PARA-500MG-COMPRIME',
    });
    expect(gridExamples('Pointure').sku).toBe('TS-COT-M-NOIR');
  });

  it('sends the parsed lists, the prefix or null, and a cost of 0 when empty', () => {
    const fields = { ...EMPTY_GRID, first: 'S, M, L', second: 'Noir, noir, Blanc', display_price: '5000', floor_price: '4000', cost_price: '' };
    expect(gridBody(fields)).toEqual({
      sizes: ['S', 'M', 'L'],
      colors: ['Noir', 'Blanc'],
      sku_prefix: null,
      display_price: '5000',
      floor_price: '4000',
      cost_price: '0',
      negotiable: true,
    });
    expect(gridBody({ ...fields, sku_prefix: 'ts-cot ' }).sku_prefix).toBe('ts-cot ');
    expect(gridSubmitDisabled(fields, false)).toBe(false);
    expect(gridSubmitDisabled({ ...fields, floor_price: '' }, false)).toBe(true);
    expect(gridSubmitDisabled({ ...fields, first: ' , ', second: '' }, false)).toBe(true);
    expect(gridSubmitDisabled(fields, true)).toBe(true);
  });
});

const product = (base_unit: string, names: string[]): Product => ({
  id: base_unit + names.join(),
  name: 'P',
  category: null,
  family: null,
  base_unit,
  quantity_precision: 0,
  product_type: 'finished_good',
  sold_by_weight: false,
  image_url: null,
  variants: names.map((name, i) => ({ id: String(i), name, sku: null, barcode: null, display_price: '1', floor_price: '1', negotiable: true })),
});

describe('the move checks', () => {
  const here = product('Sac ', ['Standard']);

  it.each([
    [product('sac', ['Bleu ']), ' bleu', 'Ce produit a déjà une variante « bleu » : choisissez un autre nom.'],
    [product('sac', ['Bleu']), 'Bleu marine', null],
    [undefined, 'Bleu', null],
  ])('a name clash is found trimmed and case aside', (target, name, text) => {
    expect(nameClash(target, name)).toBe(text);
  });

  it.each([
    [product(' SAC', []), null],
    [product('kg', []), 'Unités de stock différentes (« Sac  » ≠ « kg ») : déplacement impossible.'],
    [undefined, null],
  ])('units are compared trimmed and case aside', (target, text) => {
    expect(unitMismatch(here, target)).toBe(text);
  });

  it('keeps the name as null, sends another trimmed, and warns when the product is left empty', () => {
    expect(moveNewName({ name: 'Standard' }, 'Standard')).toBeNull();
    expect(moveNewName({ name: 'Standard' }, '  Grand modèle ')).toBe('Grand modèle');
    expect(moveConfirmLabel(1)).toBe('Je confirme le déplacement ; ce produit, sans variante, sera désactivé.');
    expect(moveConfirmLabel(2)).toBe('Je confirme le déplacement.');
  });
});

describe('the merge total', () => {
  it.each([
    [[10, '2.5'], '12.5'],
    [[0.1, 0.2], '0.3'],
    [['1.0005', '0'], '1.001'],
    [[], '0'],
  ])('%j adds to %s', (moved, total) => {
    expect(mergedTotal({ moved: moved.map((target_qty) => ({ target_qty })) })).toBe(total);
  });
});

describe('the merge targets', () => {
  it('lists every variant of the other products in order, labelled with the SKU when there is one', () => {
    const rice = { ...product('sac', ['5 kg', '25 kg']), id: 'p1', name: 'Riz parfumé' };
    rice.variants[0] = { ...rice.variants[0], id: 'v1', sku: 'RIZ-5' };
    rice.variants[1] = { ...rice.variants[1], id: 'v2', sku: null };
    const oil = { ...product('bidon', ['1 L']), id: 'p2', name: 'Huile' };
    oil.variants[0] = { ...oil.variants[0], id: 'v3', sku: '' };
    const targets = new MergeTargets([rice, oil]);
    const listed = [0, 1, 2].map((i) => targets.at(i));
    expect(targets.length).toBe(3);
    expect(listed.map((o) => [o.value, o.label])).toEqual([
      ['v1', 'RIZ-5 · Riz parfumé — 5 kg'],
      ['v2', 'Riz parfumé — 25 kg'],
      ['v3', 'Huile — 1 L'],
    ]);
    // What a search reads is the label drawn, folded.
    expect([0, 1, 2].map((i) => targets.searched(i))).toEqual(listed.map((o) => searchedText(o.label)));
    // The chosen option carries what the panel reads: the target's product and its packagings.
    const chosen = targets.find('v3');
    expect(chosen?.product.base_unit).toBe('bidon');
    expect(chosen?.variant).toBe(oil.variants[0]);
    expect(targets.find('v9')).toBeUndefined();
    expect(new MergeTargets([]).length).toBe(0);
  });
});
