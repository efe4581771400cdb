// The fitment card's and the vehicle page's rules without the page: the card's texts, when a
// fitment may be added, and the bodies sent.
import type { FitmentBody, NewVehicle } from './records';

export function fittedText(loaded: number): string {
  if (loaded === 0) return 'Aucun véhicule attaché.';
  return `Compatible avec ${loaded} véhicule${loaded > 1 ? 's' : ''}.`;
}

export interface FitmentFields {
  vehicle_id: string;
  make: string;
  model: string;
  year_from: string;
  year_to: string;
  trim: string;
  note: string;
}

export const EMPTY_FITMENT: FitmentFields = { vehicle_id: '', make: '', model: '', year_from: '', year_to: '', trim: '', note: '' };

export function fitmentAddable(f: FitmentFields, busy: boolean): boolean {
  return !busy && (f.vehicle_id !== '' || (f.make.trim() !== '' && f.model.trim() !== ''));
}

const year = (text: string) => (text.trim() === '' ? null : Number(text));
const orNull = (text: string) => (text === '' ? null : text);

// A chosen vehicle sends only its id; otherwise the server registers the vehicle typed.
export function fitmentBody(f: FitmentFields): FitmentBody {
  if (f.vehicle_id !== '') return { vehicle_id: f.vehicle_id, note: orNull(f.note) };
  return { make: f.make, model: f.model, year_from: year(f.year_from), year_to: year(f.year_to), trim: orNull(f.trim), note: orNull(f.note) };
}

export interface VehicleFormFields {
  make: string;
  model: string;
  year_from: string;
  year_to: string;
  trim: string;
}

export const EMPTY_VEHICLE: VehicleFormFields = { make: '', model: '', year_from: '', year_to: '', trim: '' };

export function vehicleBody(f: VehicleFormFields): NewVehicle {
  const trim = f.trim.trim();
  return { make: f.make.trim(), model: f.model.trim(), year_from: year(f.year_from), year_to: year(f.year_to), trim: trim === '' ? null : trim };
}

export const IMPORT_COLUMNS = ['SKU ou Code-barres*', 'Marque*', 'Modèle*', 'Année début', 'Année fin', 'Finition/Note'] as const;

export function importedText(created: number, total: number): string {
  return `${created} sur ${total} lignes importées avec succès.`;
}
