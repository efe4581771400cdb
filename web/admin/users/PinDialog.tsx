// "Définir un PIN": the approval PIN of a manager or an admin, replaced whole.
import { useState, type FormEvent } from 'react';
import { Field, Modal } from '../../core/components';
import { PIN_MAX, pinLengthOk } from './rules';

export interface PinDialogProps {
  name: string;
  busy: boolean;
  onClose: () => void;
  onSave: (pin: string) => void;
}

// Mounted at each opening, so the field starts empty every time.
export function PinDialog({ name, busy, onClose, onSave }: PinDialogProps) {
  const [pin, setPin] = useState('');
  const ready = !busy && pinLengthOk(pin);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (ready) onSave(pin);
  };
  return (
    <Modal open onClose={onClose} title={'Définir un PIN — ' + name}>
      <form onSubmit={submit} data-testid="pin-dialog">
        <div className="modal-body">
          <p className="text-muted">Le PIN approuve une remise sous le prix plancher. Il remplace le PIN actuel.</p>
          <Field label="Nouveau PIN (4 à 8 caractères)" htmlFor="approval-pin">
            <input
              id="approval-pin"
              className="form-control"
              type="password"
              autoComplete="off"
              maxLength={PIN_MAX}
              placeholder="ex. 4826"
              value={pin}
              onChange={(e) => setPin(e.target.value)}
            />
          </Field>
        </div>
        <div className="modal-footer">
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className="btn btn-primary" disabled={!ready}>
            Enregistrer
          </button>
        </div>
      </form>
    </Modal>
  );
}
