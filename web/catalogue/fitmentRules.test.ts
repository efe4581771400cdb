import { describe, expect, it } from 'vitest';
import { EMPTY_FITMENT, fitmentAddable, fitmentBody, fittedText, vehicleBody, EMPTY_VEHICLE } from './fitmentRules';
import { REF_LIST_KINDS, emptyListText, refEntryBody } from './refLists';

describe('the fitment card', () => {
  it.each([
    [0, 'Aucun véhicule attaché.'],
    [1, 'Compatible avec 1 véhicule.'],
    [2, 'Compatible avec 2 véhicules.'],
  ])('with %i loaded reads %s', (n, text) => {
    expect(fittedText(n)).toBe(text);
  });

  it.each([
    [{ make: '   ', model: 'Hilux' }, false],
    [{ make: 'Toyota', model: '' }, false],
    [{ make: 'Toyota', model: 'Hilux' }, true],
    [{ vehicle_id: '4', make: ' ' }, true],
  ])('%j may be added: %s', (f, ok) => {
    expect(fitmentAddable({ ...EMPTY_FITMENT, ...f }, false)).toBe(ok);
    expect(fitmentAddable({ ...EMPTY_FITMENT, ...f }, true)).toBe(false);
  });

  it('sends the chosen vehicle alone, or the typed one with numbers or null', () => {
    const typed = { ...EMPTY_FITMENT, make: 'Toyota', model: 'Hilux', year_from: '2012', trim: '', note: 'avant' };
    expect(fitmentBody({ ...typed, vehicle_id: '4', note: '' })).toEqual({ vehicle_id: '4', note: null });
    expect(fitmentBody(typed)).toEqual({ make: 'Toyota', model: 'Hilux', year_from: 2012, year_to: null, trim: null, note: 'avant' });
    expect(vehicleBody({ ...EMPTY_VEHICLE, make: ' Toyota ', model: 'Hilux ', year_to: '2015', trim: '  ' })).toEqual({
      make: 'Toyota',
      model: 'Hilux',
      year_from: null,
      year_to: 2015,
      trim: null,
    });
  });
});

describe('the reference lists', () => {
  it('say an empty list with their singular, and send trimmed texts', () => {
    expect(REF_LIST_KINDS.map(emptyListText)).toEqual([
      'Aucune catégorie créée.',
      'Aucune famille créée.',
      'Aucune marque créée.',
      'Aucune unité créée.',
      'Aucune collection créée.',
    ]);
    expect(REF_LIST_KINDS.map((k) => k.maxName)).toEqual([80, 80, 120, 30, 120]);
    expect(refEntryBody('  Boissons ', '  ')).toEqual({ name: 'Boissons', description: null });
  });
});
