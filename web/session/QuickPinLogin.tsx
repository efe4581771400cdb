import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { labelOf, PIN_ROLE_LABELS, useAuth } from '../core/auth';
import { fetchPinUsers } from './api';
import { pinDigits } from './digits';
import type { PinUser } from './records';

// The staff of this terminal sign in with their personal PIN.
export function QuickPinLogin() {
  const { loginWithPin } = useAuth();
  const navigate = useNavigate();
  const [people, setPeople] = useState<PinUser[]>([]);
  const [chosen, setChosen] = useState<PinUser | null>(null);
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);

  useEffect(() => {
    let gone = false;
    fetchPinUsers()
      .then((found) => {
        if (!gone) setPeople(found);
      })
      .catch(() => {
        if (!gone) setPeople([]);
      });
    return () => {
      gone = true;
    };
  }, []);

  if (people.length === 0) return null;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!chosen || !pin || busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await loginWithPin(chosen.id, pin);
      navigate('/', { replace: true });
    } catch (err) {
      setError(errorMessage(err));
      setPin('');
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  return (
    <div className="mt-4" data-testid="quick-pin-login">
      {!chosen ? (
        <div className="d-grid gap-2">
          {people.map((p) => (
            <button
              key={p.id}
              type="button"
              className="btn btn-light text-start"
              onClick={() => {
                setChosen(p);
                setError('');
              }}
            >
              <div className="fw-semibold">{p.full_name}</div>
              <div className="small text-muted">{labelOf(PIN_ROLE_LABELS, p.role)}</div>
            </button>
          ))}
        </div>
      ) : (
        <form onSubmit={submit}>
          <div className="fw-semibold mb-2">{chosen.full_name}</div>
          <input
            type="password"
            inputMode="numeric"
            className="form-control text-center fs-4 mb-2"
            aria-label="Code PIN"
            placeholder="Code PIN"
            maxLength={6}
            autoFocus
            value={pin}
            onChange={(e) => setPin(pinDigits(e.target.value))}
          />
          {error && (
            <div className="text-danger small mb-2" role="alert">
              {error}
            </div>
          )}
          <button type="submit" className="btn btn-primary w-100" disabled={busy || pin.length < 4}>
            {busy ? 'Connexion...' : 'Se connecter'}
          </button>
          <button
            type="button"
            className="btn btn-link w-100"
            onClick={() => {
              setChosen(null);
              setPin('');
              setError('');
            }}
          >
            Autre personne
          </button>
        </form>
      )}
    </div>
  );
}
