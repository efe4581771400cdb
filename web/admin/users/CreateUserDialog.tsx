// "Nouvel utilisateur": the form keeps what was typed while the dialog is closed, until a creation succeeds.
import { useState, type FormEvent } from 'react';
import { Field, Modal } from '../../core/components';
import type { Store, UserRole } from '../../core/records';
import { userRoleLabel } from './records';
import { EMPTY_NEW_USER, holdsApprovalPin, PIN_MAX, type NewUserForm } from './rules';

export interface CreateUserDialogProps {
  open: boolean;
  roles: readonly UserRole[];
  stores: readonly Store[];
  busy: boolean;
  onClose: () => void;
  // Resolves true once the account exists; the form is then emptied.
  onSubmit: (form: NewUserForm) => Promise<boolean>;
}

export function CreateUserDialog({ open, roles, stores, busy, onClose, onSubmit }: CreateUserDialogProps) {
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
          <Field label="Nom complet *" htmlFor="new-user-name">
            <input
              id="new-user-name"
              className="form-control"
              placeholder="ex. Mariama Diallo"
              value={form.fullName}
              onChange={(e) => set({ fullName: e.target.value })}
            />
          </Field>
          <Field label="Téléphone *" htmlFor="new-user-phone">
            <input
              id="new-user-phone"
              className="form-control"
              type="tel"
              placeholder="ex. +224 620 00 00 00"
              value={form.phone}
              onChange={(e) => set({ phone: e.target.value })}
            />
          </Field>
          <Field label="Mot de passe *" htmlFor="new-user-password">
            <input
              id="new-user-password"
              className="form-control"
              type="password"
              autoComplete="new-password"
              placeholder="8 caractères min."
              value={form.password}
              onChange={(e) => set({ password: e.target.value })}
            />
          </Field>
          <div className="row">
            <Field label="Rôle" htmlFor="new-user-role" col={6}>
              <select
                id="new-user-role"
                className="form-select"
                value={form.role}
                onChange={(e) => set({ role: e.target.value as UserRole })}
              >
                {roles.map((role) => (
                  <option key={role} value={role}>
                    {userRoleLabel(role)}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Magasin rattaché" htmlFor="new-user-store" col={6}>
              <select id="new-user-store" className="form-select" value={form.storeId} onChange={(e) => set({ storeId: e.target.value })}>
                <option value="">— Aucun —</option>
                {stores.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          {holdsApprovalPin(form.role) && (
            <Field label="PIN (optionnel)" htmlFor="new-user-pin" hint="4 à 8 caractères.">
              <input
                id="new-user-pin"
                className="form-control"
                type="password"
                autoComplete="off"
                maxLength={PIN_MAX}
                placeholder="ex. 4826"
                value={form.pin}
                onChange={(e) => set({ pin: e.target.value })}
              />
            </Field>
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
