// What the stores page sends and searches, apart from the screen.
import type { Store } from '../core/records';
import type { NewStore, StoreEdit } from './records';

export interface StoreFields {
  name: string;
  address: string;
  city: string;
  phone: string;
}

export const EMPTY_STORE_FIELDS: StoreFields = { name: '', address: '', city: '', phone: '' };

export const STORE_NAME_REQUIRED = 'Le nom du magasin est obligatoire.';

// The name as typed; the contact texts only when given.
export function newStoreBody(fields: StoreFields): NewStore {
  const body: NewStore = { name: fields.name };
  if (fields.address !== '') body.address = fields.address;
  if (fields.city !== '') body.city = fields.city;
  if (fields.phone !== '') body.phone = fields.phone;
  return body;
}

// An emptied name is kept as it was; an emptied contact text is cleared.
export function storeEditBody(fields: StoreFields): StoreEdit {
  const body: StoreEdit = {
    address: fields.address === '' ? null : fields.address,
    city: fields.city === '' ? null : fields.city,
    phone: fields.phone === '' ? null : fields.phone,
  };
  if (fields.name !== '') body.name = fields.name;
  return body;
}

export function storeFields(store: Store): StoreFields {
  return { name: store.name, address: store.address ?? '', city: store.city ?? '', phone: store.phone ?? '' };
}

export function storeSearchText(store: Store): string {
  return [store.name, store.address, store.city, store.phone].filter((part) => part).join(' ');
}
