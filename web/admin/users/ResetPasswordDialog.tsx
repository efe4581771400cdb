// "Réinitialiser le mot de passe": a confirmation, then the temporary password shown this once.
import { useState } from 'react';
import { Modal } from '../../core/components';

export interface ResetPasswordDialogProps {
  name: string;
  // Set once the server has made it; the owner drops it when the dialog closes.
  temporary: string | null;
  busy: boolean;
  onReset: () => void;
  onClose: () => void;
}

export function ResetPasswordDialog({ name, temporary, busy, onReset, onClose }: ResetPasswordDialogProps) {
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    if (temporary === null) return;
    try {
      await navigator.clipboard.writeText(temporary);
    } catch {
      return;
    }
    setCopied(true);
  };

  if (temporary === null) {
    const footer = (
      <>
        <button type="button" className="btn btn-light" onClick={onClose}>
          Annuler
        </button>
        <button type="button" className="btn btn-warning" disabled={busy} onClick={onReset}>
          {busy ? 'Réinitialisation…' : 'Réinitialiser'}
        </button>
      </>
    );
    return (
      <Modal open onClose={onClose} title={'Réinitialiser le mot de passe — ' + name} footer={footer}>
        <div className="modal-body">
          <p className="mb-0">
            L'ancien mot de passe de {name} ne fonctionnera plus. Un mot de passe temporaire sera généré, à lui communiquer.
          </p>
        </div>
      </Modal>
    );
  }

  const footer = (
    <button type="button" className="btn btn-primary" onClick={onClose}>
      J'ai noté le mot de passe
    </button>
  );
  return (
    <Modal open onClose={onClose} title={'Réinitialiser le mot de passe — ' + name} footer={footer}>
      <div className="modal-body" data-testid="reset-password-dialog">
        <p>Communiquez ce mot de passe temporaire à {name} :</p>
        <div className="input-group mb-3">
          <input
            className="form-control form-control-lg fw-bold text-center fs-3"
            readOnly
            aria-label="Mot de passe temporaire"
            data-testid="temporary-password"
            value={temporary}
            onFocus={(e) => e.currentTarget.select()}
          />
          <button type="button" className="btn btn-soft-primary" onClick={() => void copy()}>
            {copied ? 'Copié' : 'Copier'}
          </button>
        </div>
        <p className="text-muted mb-0">
          Il ne sera plus affiché. Il est valable 24 h : à la première connexion, la personne le remplace par son propre mot
          de passe. Un poste de caisse le reçoit à sa prochaine synchronisation.
        </p>
      </div>
    </Modal>
  );
}
