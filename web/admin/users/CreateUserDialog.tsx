// "Nouvel utilisateur": the form keeps what was typed while the dialog is closed, until a creation succeeds.
import { useState, type FormEvent } from 'react';
import { Alert, Modal, SelectField, TextField } from '../../core/components';
import type { Store, UserRole } from '../../core/records';
import { userRoleLabel } from './records';
import { EMPTY_NEW_USER, holdsApprovalPin, PIN_MAX, storeOptions, type NewUserForm } from './rules';

export interface CreateUserDialogProps {
  open: boolean;
  roles: readonly UserRole[];
  stores: readonly Store[];
  busy: boolean;
  onClose: () => void;
  // Resolves true once the account exists; the form is then emptied.
  onSubmit: (form: NewUserForm) => Promise<boolean>;
  // The refusal of the last try, shown inside the dialog where the form is.
  error?: string;
  onCloseError?: () => void;
}

export function CreateUserDialog({ open, roles, stores, busy, onClose, onSubmit, error, onCloseError }: CreateUserDialogProps) {
  const [form, setForm] = useState<NewUserForm>(EMPTY_NEW_USER);
  const set = (change: Partial<NewUserForm>) => setForm((was) => ({ ...was, ...change }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (await onSubmit(form)) setForm(EMPTY_NEW_USER);
  };

  return (
    <Modal open={open} onClose={onClose} title="Nouvel utilisateur (accès plateforme)">
      <form onSubmit={submit} data-testid="create-user-dialog">
        <div className="modal-body">
          {error && (
            <Alert tone="danger" onClose={onCloseError} key={error}>
              {error}
            </Alert>
          )}
          <TextField
            label="Nom complet *"
            id="new-user-name"
            placeholder="ex. Mariama Diallo"
            value={form.fullName}
            onChange={(fullName) => set({ fullName })}
          />
          <TextField
            label="Téléphone *"
            id="new-user-phone"
            type="tel"
            placeholder="ex. +224 620 00 00 00"
            value={form.phone}
            onChange={(phone) => set({ phone })}
          />
          <TextField
            label="Mot de passe *"
            id="new-user-password"
            type="password"
            autoComplete="new-password"
            placeholder="8 caractères min."
            value={form.password}
            onChange={(password) => set({ password })}
          />
          <div className="row">
            <SelectField
              label="Rôle"
              id="new-user-role"
              col={6}
              value={form.role}
              options={roles.map((role) => ({ value: role, label: userRoleLabel(role) }))}
              onChange={(role) => set({ role })}
            />
            <SelectField
              label="Magasin rattaché"
              id="new-user-store"
              col={6}
              value={form.storeId}
              options={storeOptions(stores)}
              onChange={(storeId) => set({ storeId })}
            />
          </div>
          {holdsApprovalPin(form.role) && (
            <TextField
              label="PIN (optionnel)"
              id="new-user-pin"
              hint="4 à 8 caractères."
              type="password"
              autoComplete="off"
              maxLength={PIN_MAX}
              placeholder="ex. 4826"
              value={form.pin}
              onChange={(pin) => set({ pin })}
            />
          )}
        </div>
        <div className="modal-footer">
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            Créer l'utilisateur
          </button>
        </div>
      </form>
    </Modal>
  );
}
