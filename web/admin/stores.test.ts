import { describe, expect, it } from 'vitest';
import type { Store } from '../core/records';
import { newStoreBody, storeEditBody, storeFields, storeSearchText } from './stores';

const store: Store = { id: '7', name: 'Dépôt Nord', address: null, city: 'Kindia', phone: '+224620000009', is_active: true };

describe('store bodies', () => {
  it('creates with the name alone when nothing else is typed, and with each contact text given', () => {
    expect(newStoreBody({ name: 'Kiosque', address: '', city: '', phone: '' })).toEqual({ name: 'Kiosque' });
    expect(newStoreBody({ name: 'Kiosque', address: '', city: 'Labé', phone: '620' })).toEqual({
      name: 'Kiosque',
      city: 'Labé',
      phone: '620',
    });
  });

  it('clears an emptied contact text with null and keeps an emptied name as it was', () => {
    const fields = { ...storeFields(store), name: '', city: '' };
    expect(storeEditBody(fields)).toEqual({ address: null, city: null, phone: '+224620000009' });
    expect(storeEditBody(storeFields(store))).toEqual({ name: 'Dépôt Nord', address: null, city: 'Kindia', phone: '+224620000009' });
  });

  it('finds a store by its city or phone, not only its name', () => {
    const text = storeSearchText(store).toLowerCase();
    expect(text).toContain('kindia');
    expect(text).toContain('+224620000009');
    expect(text).not.toContain('null');
  });
});
