import { useEffect, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { labelOf, ROLE_LABELS, useAuth } from '../core/auth';
import { Alert, Field, Modal, TextField } from '../core/components';
import { isDesktopShell } from '../core/desktop';
import { deletePin, fetchPinState, savePin } from './api';
import { pinDigits } from './digits';
import type { LocalPinState } from './records';

interface Props {
  open: boolean;
  onClose: () => void;
}

// "Mon profil": who is signed in, the password, and this terminal's PIN.
export function ProfileDialog({ open, onClose }: Props) {
  const { user } = useAuth();
  if (!user) return null;
  return (
    <Modal open={open} onClose={onClose} title="Mon profil" footer={<button type="button" className="btn btn-light" onClick={onClose}>Fermer</button>}>
      <div className="modal-body" data-testid="profile-dialog">
        <dl className="row mb-4">
          <dt className="col-4">Nom</dt>
          <dd className="col-8">{user.full_name}</dd>
          <dt className="col-4">Téléphone</dt>
          <dd className="col-8">{user.phone}</dd>
          <dt className="col-4">Rôle</dt>
          <dd className="col-8">{labelOf(ROLE_LABELS, user.role)}</dd>
          {user.tenant_name && (
            <>
              <dt className="col-4">Entreprise</dt>
              <dd className="col-8">{user.tenant_name}</dd>
            </>
          )}
        </dl>
        <PasswordSection />
        {isDesktopShell() && <TerminalPinSection />}
      </div>
    </Modal>
  );
}

function PasswordSection() {
  const { changePassword } = useAuth();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const [done, setDone] = useState(false);
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setError('');
    setDone(false);
    if (next.length < 8) {
      setError('Le nouveau mot de passe doit contenir au moins 8 caractères.');
      return;
    }
    if (next !== confirm) {
      setError('Les deux mots de passe ne correspondent pas.');
      return;
    }
    setBusy(true);
    try {
      await changePassword(current, next);
      setCurrent('');
      setNext('');
      setConfirm('');
      setDone(true);
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={submit} className="mb-4" data-testid="profile-password">
      <h6>Mot de passe</h6>
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {done && (
        <Alert tone="success" onClose={() => setDone(false)}>
          Mot de passe changé.
        </Alert>
      )}
      <input
        type="password"
        className="form-control mb-2"
        placeholder="Mot de passe actuel"
        aria-label="Mot de passe actuel"
        autoComplete="current-password"
        value={current}
        onChange={(e) => setCurrent(e.target.value)}
      />
      <input
        type="password"
        className="form-control mb-2"
        placeholder="Nouveau (8 caractères min.)"
        aria-label="Nouveau mot de passe"
        autoComplete="new-password"
        value={next}
        onChange={(e) => setNext(e.target.value)}
      />
      <input
        type="password"
        className="form-control mb-2"
        placeholder="Confirmer"
        aria-label="Confirmer le nouveau mot de passe"
        autoComplete="new-password"
        value={confirm}
        onChange={(e) => setConfirm(e.target.value)}
      />
      <button type="submit" className="btn btn-primary" disabled={busy || !current || !next}>
        {busy ? 'Enregistrement…' : 'Changer le mot de passe'}
      </button>
    </form>
  );
}

function TerminalPinSection() {
  const [state, setState] = useState<LocalPinState | null>(null);
  const [editing, setEditing] = useState(false);
  const [password, setPassword] = useState('');
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let gone = false;
    fetchPinState()
      .then((found) => {
        if (!gone) setState(found);
      })
      .catch(() => {
        // Without an answer the section stays hidden.
      });
    return () => {
      gone = true;
    };
  }, []);

  if (!state) return null;

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !password || pin.length < 4) return;
    setBusy(true);
    setError('');
    try {
      setState(await savePin(password, pin));
      setEditing(false);
      setPassword('');
      setPin('');
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      setState(await deletePin());
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section data-testid="profile-pin">
      <h6>Code PIN de ce poste</h6>
      <p className="text-muted small">
        Un code de 4 à 6 chiffres pour déverrouiller l'écran et changer de caissier rapidement, sur ce poste
        uniquement. Après 5 erreurs, il se bloque jusqu'à ce que vous vous connectiez avec votre mot de passe.
      </p>
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {state.blocked && (
        <p className="text-warning small">Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.</p>
      )}
      {editing ? (
        <form onSubmit={save}>
          <TextField
            label="Votre mot de passe"
            id="profile-pin-password"
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={setPassword}
          />
          <Field label="Nouveau code PIN" htmlFor="profile-pin-code">
            <input
              id="profile-pin-code"
              type="password"
              inputMode="numeric"
              className="form-control"
              maxLength={6}
              autoComplete="off"
              value={pin}
              onChange={(e) => setPin(pinDigits(e.target.value))}
            />
          </Field>
          <button type="submit" className="btn btn-primary me-2" disabled={busy || !password || pin.length < 4}>
            Enregistrer
          </button>
          <button
            type="button"
            className="btn btn-light"
            onClick={() => {
              setEditing(false);
              setError('');
            }}
          >
            Annuler
          </button>
        </form>
      ) : (
        <div className="d-flex align-items-center gap-2">
          {state.has_pin ? (
            <span className="badge bg-success-subtle text-success">Défini</span>
          ) : (
            <span className="badge bg-secondary-subtle text-secondary">Non défini</span>
          )}
          <button type="button" className="btn btn-sm btn-outline-primary" onClick={() => setEditing(true)}>
            {state.has_pin ? 'Changer' : 'Définir un code PIN'}
          </button>
          {state.has_pin && (
            <button type="button" className="btn btn-sm btn-danger" disabled={busy} onClick={() => void remove()}>
              Supprimer
            </button>
          )}
        </div>
      )}
    </section>
  );
}
