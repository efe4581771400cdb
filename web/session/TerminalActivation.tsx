import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Field, TextField } from '../core/components';
import { DEFAULT_CENTRAL_URL, DEFAULT_TERMINAL_NAME, explainActivationError, isStoreQuestion } from './activation';
import { postActivation } from './api';

export interface Credentials {
  phone: string;
  password: string;
}

interface StoreStep {
  stores: { id: string; name: string }[];
  activation: string;
  storeId: string;
}

interface Props {
  initial?: Credentials;
  onDone: (credentials: Credentials) => void;
}

function cleanAddress(address: string): string {
  return address.trim().replace(/\/+$/, '');
}

function terminalName(name: string): string {
  return name.trim() || DEFAULT_TERMINAL_NAME;
}

// Links this terminal's local server to the company's account on the central server.
export function TerminalActivation({ initial, onDone }: Props) {
  const [centralUrl, setCentralUrl] = useState(DEFAULT_CENTRAL_URL);
  const [phone, setPhone] = useState(initial?.phone ?? '');
  const [password, setPassword] = useState(initial?.password ?? '');
  const [name, setName] = useState(DEFAULT_TERMINAL_NAME);
  const [storeStep, setStoreStep] = useState<StoreStep | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const autoStarted = useRef(false);

  const submit = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setError('');
    setBusy(true);
    const address = cleanAddress(centralUrl);
    const fromStoreStep = storeStep !== null;
    const body = storeStep
      ? { central_url: address, name: terminalName(name), activation: storeStep.activation, store_id: storeStep.storeId }
      : { central_url: address, phone: phone.trim(), password, name: terminalName(name) };
    try {
      const reply = await postActivation(body);
      if (isStoreQuestion(reply)) {
        const stores = Array.isArray(reply.stores) ? reply.stores : [];
        setStoreStep({ stores, activation: reply.activation, storeId: stores[0]?.id ?? '' });
        return;
      }
      onDone({ phone: phone.trim(), password });
    } catch (e) {
      const message = e instanceof Error && e.message ? e.message : 'Activation impossible.';
      if (fromStoreStep && message.toLowerCase().includes('expiré')) setStoreStep(null);
      setError(explainActivationError(message, address));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  // Credentials typed on the sign-in page go straight to the default central server.
  useEffect(() => {
    if (autoStarted.current) return;
    autoStarted.current = true;
    if (initial && DEFAULT_CENTRAL_URL.length > 8) void submit();
    // Once, with what the sign-in page handed over.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    void submit();
  };

  return (
    <form onSubmit={onSubmit} data-testid="terminal-activation">
      {error && (
        <div className="alert alert-danger" role="alert">
          {error}
        </div>
      )}
      {storeStep ? (
        <Field label="Magasin de ce poste" htmlFor="activation-store">
          <select
            id="activation-store"
            className="form-select"
            value={storeStep.storeId}
            disabled={busy}
            onChange={(e) => setStoreStep({ ...storeStep, storeId: e.target.value })}
          >
            {storeStep.stores.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </Field>
      ) : (
        <>
          <TextField
            label="Adresse du serveur ZELKO"
            id="activation-central"
            type="url"
            placeholder="https://..."
            required
            disabled={busy}
            value={centralUrl}
            onChange={setCentralUrl}
          />
          <TextField
            label="Téléphone"
            id="activation-phone"
            type="tel"
            placeholder="+224..."
            autoComplete="username"
            required
            disabled={busy}
            value={phone}
            onChange={setPhone}
          />
          <TextField
            label="Mot de passe"
            id="activation-password"
            type="password"
            autoComplete="current-password"
            required
            disabled={busy}
            value={password}
            onChange={setPassword}
          />
          <TextField
            label="Nom du poste"
            id="activation-name"
            type="text"
            maxLength={120}
            disabled={busy}
            value={name}
            onChange={setName}
          />
        </>
      )}
      <button type="submit" className="btn btn-success w-100" disabled={busy}>
        {busy ? (
          <>
            <span className="spinner-border spinner-border-sm me-2" aria-hidden="true" />
            Activation en cours…
          </>
        ) : (
          'Activer ce poste'
        )}
      </button>
      {busy && (
        <p className="text-muted small mt-2 mb-0" data-testid="activation-wait">
          Connexion au serveur puis téléchargement des données : cela peut prendre quelques minutes si la connexion
          est lente. Ne fermez pas l'application.
        </p>
      )}
      {storeStep && !busy && (
        <button type="button" className="btn btn-light w-100 mt-2" onClick={() => setStoreStep(null)}>
          Retour
        </button>
      )}
    </form>
  );
}
