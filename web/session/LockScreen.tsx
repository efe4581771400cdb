import { isAxiosError } from 'axios';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { closeSession } from '../core/api';
import { fetchPinState, postLogin, verifyPin } from './api';
import { pinDigits } from './digits';

type Mode = 'checking' | 'pin' | 'password';

interface Props {
  name: string;
  phone: string;
  onUnlock: () => void;
  onSwitch: () => void;
}

function failureText(error: unknown, mode: Mode): { text: string; toPassword: boolean } {
  const reply = isAxiosError(error) ? error.response : undefined;
  const status = reply?.status;
  if (status === 429) {
    const body = reply?.data as { message?: unknown } | undefined;
    const message = typeof body?.message === 'string' && body.message ? body.message : "Trop d'essais, patientez un instant.";
    return { text: message, toPassword: mode === 'pin' };
  }
  if (status === 401 || status === 400) {
    return { text: mode === 'pin' ? 'Code PIN incorrect.' : 'Mot de passe incorrect.', toPassword: false };
  }
  return { text: 'Vérification impossible, réessayez.', toPassword: false };
}

// Covers the whole window until the same person proves who they are, or someone changes user.
export function LockScreen({ name, phone, onUnlock, onSwitch }: Props) {
  const [mode, setMode] = useState<Mode>('checking');
  const [pin, setPin] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let gone = false;
    fetchPinState()
      .then((state) => {
        if (!gone) setMode(state?.has_pin && !state.blocked ? 'pin' : 'password');
      })
      .catch(() => {
        if (!gone) setMode('password');
      });
    return () => {
      gone = true;
    };
  }, []);

  useEffect(() => {
    field.current?.focus();
  }, [mode]);

  const value = mode === 'pin' ? pin : password;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busyRef.current || mode === 'checking' || !value) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      if (mode === 'pin') {
        await verifyPin(pin);
      } else {
        // Only the check matters: the session keeps its own tokens, and the one this sign-in
        // opened is closed at once rather than left alive on the server for 30 days.
        const opened = (await postLogin(phone, password)).access_token;
        if (typeof opened === 'string' && opened) await closeSession(opened);
      }
      onUnlock();
      return;
    } catch (err) {
      setPin('');
      setPassword('');
      const { text, toPassword } = failureText(err, mode);
      setError(text);
      if (toPassword) setMode('password');
      field.current?.focus();
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label="Session verrouillée"
      data-testid="lock-screen"
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 3000,
        background: 'var(--vz-body-bg, #f3f3f9)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div className="card shadow" style={{ width: 360, maxWidth: '100%' }}>
        <form className="card-body p-4 text-center" onSubmit={submit}>
          <div
            className="rounded-circle bg-primary-subtle text-primary d-inline-flex align-items-center justify-content-center mb-3"
            style={{ width: 64, height: 64 }}
          >
            <i className="ri-lock-2-line fs-2" aria-hidden="true" />
          </div>
          <h5 className="mb-1">Session verrouillée</h5>
          <p className="text-muted mb-3">{name}</p>
          {mode === 'pin' && (
            <input
              ref={field}
              type="password"
              inputMode="numeric"
              className="form-control text-center fs-3 mb-2 lock-pin-input"
              placeholder="Code PIN"
              aria-label="Code PIN"
              maxLength={6}
              autoComplete="off"
              data-testid="lock-pin"
              value={pin}
              onChange={(e) => setPin(pinDigits(e.target.value))}
            />
          )}
          {mode === 'password' && (
            <input
              ref={field}
              type="password"
              className="form-control mb-2"
              placeholder="Mot de passe"
              aria-label="Mot de passe"
              autoComplete="current-password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          )}
          {error && (
            <div className="text-danger small mb-2" role="alert">
              {error}
            </div>
          )}
          <button type="submit" className="btn btn-primary w-100" disabled={busy || mode === 'checking' || !value}>
            {busy ? 'Vérification…' : 'Déverrouiller'}
          </button>
          {mode === 'pin' && (
            <button
              type="button"
              className="btn btn-link w-100"
              onClick={() => {
                setMode('password');
                setError('');
              }}
            >
              Utiliser le mot de passe
            </button>
          )}
          <button type="button" className="btn btn-link w-100" onClick={onSwitch}>
            Changer d'utilisateur
          </button>
        </form>
      </div>
    </div>
  );
}
