import { lazy, Suspense, useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { useAuth } from '../core/auth';
import { COMPANY, PRODUCT } from '../core/brand';
import { Field, TextField } from '../core/components';
import { isDesktopShell, restartLocalServer } from '../core/desktop';
import { AppVersion } from '../core/layout/AppVersion';
import { isTerminalActivated, readLocalSyncState, type LocalState } from './activation';
import { INSTALLER_PATH, installerServed } from './api';
import type { Credentials } from './TerminalActivation';

// Only the shell shows these: a plain browser's sign-in does not load them.
const QuickPinLogin = lazy(() => import('./QuickPinLogin').then((m) => ({ default: m.QuickPinLogin })));
const TerminalActivation = lazy(() => import('./TerminalActivation').then((m) => ({ default: m.TerminalActivation })));

export const LOCAL_SERVER_PROBES = 90;
const PROBE_PAUSE_MS = 1000;
const SLOGAN = 'Vendez, encaissez, suivez votre stock, même sans réseau.';
const NOT_ACTIVATED_NOTICE =
  "Ce poste n'est pas encore relié à votre serveur ZELKO : activation avec les identifiants que vous venez de saisir.";

function sleep(ms: number): Promise<void> {
  return new Promise((done) => setTimeout(done, ms));
}

export function LoginPage() {
  const { login, completePasswordChange, pendingPasswordChange } = useAuth();
  const navigate = useNavigate();
  const [shell] = useState(isDesktopShell);
  const [ready, setReady] = useState(!shell);
  const [localState, setLocalState] = useState<LocalState | null>(null);
  const [silent, setSilent] = useState(false);
  const [activation, setActivation] = useState<{ notice: string; initial?: Credentials } | null>(null);
  const [phone, setPhone] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  // A change form shown at start comes from a restored session: the temporary password was typed
  // before the reload and is asked again.
  const [askTemporary] = useState(() => pendingPasswordChange);
  const [newPassword, setNewPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [restarting, setRestarting] = useState(false);
  const [installer, setInstaller] = useState(false);
  const busyRef = useRef(false);

  useEffect(() => {
    if (shell) return;
    let live = true;
    void installerServed().then((served) => live && setInstaller(served));
    return () => {
      live = false;
    };
  }, [shell]);

  // Inside the shell the local server may still be starting: wait for it before anything else.
  useEffect(() => {
    if (!shell) return;
    let gone = false;
    (async () => {
      for (let n = 0; n < LOCAL_SERVER_PROBES && !gone; n++) {
        const state = await readLocalSyncState();
        if (gone) return;
        if (state) {
          setLocalState(state);
          if (!state.activated) setActivation({ notice: '' });
          setReady(true);
          return;
        }
        if (n < LOCAL_SERVER_PROBES - 1) await sleep(PROBE_PAUSE_MS);
      }
      if (!gone) {
        setSilent(true);
        setReady(true);
      }
    })();
    return () => {
      gone = true;
    };
  }, [shell]);

  const signIn = useCallback(
    async (typedPhone: string, typedPassword: string, mayActivate: boolean) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setError('');
      setBusy(true);
      try {
        const mustChange = await login(typedPhone.trim(), typedPassword);
        if (!mustChange) navigate('/', { replace: true });
      } catch (e) {
        if (mayActivate && shell && (await isTerminalActivated()) === false) {
          setActivation({
            notice: NOT_ACTIVATED_NOTICE,
            initial: { phone: typedPhone.trim(), password: typedPassword },
          });
        } else {
          setError(errorMessage(e));
        }
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [login, navigate, shell],
  );

  const onSignIn = (e: FormEvent) => {
    e.preventDefault();
    void signIn(phone, password, true);
  };

  const onActivated = (credentials: Credentials) => {
    setActivation(null);
    setPhone(credentials.phone);
    setPassword(credentials.password);
    void readLocalSyncState().then((state) => state && setLocalState(state));
    void signIn(credentials.phone, credentials.password, false);
  };

  const onNewPassword = async (e: FormEvent) => {
    e.preventDefault();
    if (busyRef.current) return;
    setError('');
    if (newPassword.length < 8) {
      setError('Le nouveau mot de passe doit contenir au moins 8 caractères.');
      return;
    }
    if (newPassword !== confirm) {
      setError('Les deux mots de passe ne correspondent pas.');
      return;
    }
    busyRef.current = true;
    setBusy(true);
    try {
      await completePasswordChange(password, newPassword);
      navigate('/', { replace: true });
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const onRestart = async () => {
    setRestarting(true);
    try {
      await restartLocalServer();
      window.location.reload();
    } catch (e) {
      setError(errorMessage(e));
      setRestarting(false);
    }
  };

  const showActivation = ready && activation !== null;
  const showNewPassword = ready && !showActivation && pendingPasswordChange;
  const showSignIn = ready && !showActivation && !showNewPassword;
  const subtitle = showActivation
    ? 'Première utilisation : reliez ce poste à votre serveur ZELKO'
    : pendingPasswordChange
      ? 'Mot de passe temporaire : choisissez votre nouveau mot de passe'
      : 'Connexion gerant / administrateur';

  return (
    <div
      className="auth-page-wrapper min-vh-100 d-flex flex-column justify-content-center py-4"
      style={{ background: 'linear-gradient(135deg, #405189 0%, #0ab39c 100%)' }}
    >
      <div className="container" style={{ maxWidth: 460 }}>
        <div className="text-center text-white mb-4">
          <img src="/brand/logo/zelko-logo-blanc.svg" alt="ZELKO" height={48} />
          <p className="mt-2 mb-0 text-white-50">{SLOGAN}</p>
        </div>
        <div className="card shadow">
          <div className="card-body p-4">
            {!showActivation && localState?.activated && localState.tenantName && (
              <div className="text-center mb-3" data-testid="login-tenant">
                <div className="fw-semibold">{localState.tenantName}</div>
                {localState.terminalCode && <div className="small text-muted">Poste {localState.terminalCode}</div>}
              </div>
            )}
            <div className="text-center mb-4">
              <h5 className="text-primary">{showActivation ? 'Bienvenue !' : 'Bon retour !'}</h5>
              <p className="text-muted mb-0">{subtitle}</p>
            </div>

            {!ready && (
              <div className="text-center py-4" data-testid="login-waiting">
                <div className="spinner-border text-primary mb-3" role="status" />
                <div>Démarrage du serveur local…</div>
              </div>
            )}

            {showActivation && activation && (
              <>
                {activation.notice && (
                  <div className="alert alert-info alert-dismissible" role="status">
                    {activation.notice}
                    <button
                      type="button"
                      className="btn-close"
                      aria-label="Fermer"
                      onClick={() => setActivation({ ...activation, notice: '' })}
                    />
                  </div>
                )}
                <Suspense fallback={null}>
                  <TerminalActivation initial={activation.initial} onDone={onActivated} />
                </Suspense>
              </>
            )}

            {showNewPassword && (
              <form onSubmit={onNewPassword} data-testid="new-password-form">
                {error && (
                  <div className="alert alert-danger" role="alert">
                    {error}
                  </div>
                )}
                {askTemporary && (
                  <TextField
                    label="Mot de passe temporaire"
                    id="login-temporary-password"
                    type="password"
                    autoComplete="current-password"
                    value={password}
                    onChange={setPassword}
                  />
                )}
                <TextField
                  label="Nouveau mot de passe"
                  id="login-new-password"
                  type="password"
                  autoComplete="new-password"
                  value={newPassword}
                  onChange={setNewPassword}
                />
                <TextField
                  label="Confirmer"
                  id="login-confirm-password"
                  type="password"
                  autoComplete="new-password"
                  value={confirm}
                  onChange={setConfirm}
                />
                <button type="submit" className="btn btn-success w-100" disabled={busy}>
                  {busy ? 'Enregistrement...' : 'Enregistrer le mot de passe'}
                </button>
              </form>
            )}

            {showSignIn && (
              <form onSubmit={onSignIn} data-testid="login-form">
                {error && (
                  <div className="alert alert-danger" role="alert">
                    {error}
                  </div>
                )}
                <TextField
                  label="Telephone"
                  id="login-phone"
                  type="tel"
                  placeholder="+224..."
                  autoComplete="username"
                  value={phone}
                  onChange={setPhone}
                />
                <Field label="Mot de passe" htmlFor="login-password">
                  <div className="input-group">
                    <input
                      id="login-password"
                      type={showPassword ? 'text' : 'password'}
                      className="form-control"
                      autoComplete="current-password"
                      value={password}
                      onChange={(e) => setPassword(e.target.value)}
                    />
                    <button
                      type="button"
                      className="btn btn-light"
                      tabIndex={-1}
                      aria-label={showPassword ? 'Masquer le mot de passe' : 'Afficher le mot de passe'}
                      onClick={() => setShowPassword((v) => !v)}
                    >
                      <i className={showPassword ? 'ri-eye-off-fill' : 'ri-eye-fill'} aria-hidden="true" />
                    </button>
                  </div>
                </Field>
                <button type="submit" className="btn btn-success w-100" disabled={busy}>
                  {busy ? 'Connexion...' : 'Se connecter'}
                </button>
              </form>
            )}

            {shell && showSignIn && (
              <>
                <Suspense fallback={null}>
                  <QuickPinLogin />
                </Suspense>
                {silent && (
                  <div className="alert alert-warning mt-4 mb-0" data-testid="local-server-silent">
                    <p className="mb-2">
                      Le serveur local de ce poste ne répond pas. Vos données sont conservées sur ce poste.
                    </p>
                    <button
                      type="button"
                      className="btn btn-warning btn-sm"
                      disabled={restarting}
                      onClick={() => void onRestart()}
                    >
                      {restarting ? 'Relance…' : 'Relancer le serveur local'}
                    </button>
                    <p className="small mt-2 mb-0">
                      Si cela persiste, contactez {COMPANY.name} ({COMPANY.email}).
                    </p>
                  </div>
                )}
                {!localState?.activated && (
                  <button
                    type="button"
                    className="btn btn-link w-100 mt-3"
                    onClick={() => {
                      setError('');
                      setActivation({ notice: '' });
                    }}
                  >
                    Premier lancement ? Activer ce poste avec votre serveur ZELKO
                  </button>
                )}
              </>
            )}

            {!shell && !pendingPasswordChange && installer && (
              <a className="btn btn-outline-primary w-100 mt-4" href={INSTALLER_PATH} download>
                <i className="ri-download-2-line me-1" aria-hidden="true" />
                Télécharger l'appli de bureau (Windows)
              </a>
            )}
          </div>
        </div>
        <footer className="text-center text-white-50 small mt-4">
          <p className="mb-1">
            {new Date().getFullYear()} © {PRODUCT.name} — {PRODUCT.tagline}{' '}
            <AppVersion className="badge bg-light text-dark" />
          </p>
          <p className="mb-0">
            {COMPANY.site} · {COMPANY.email}
          </p>
        </footer>
      </div>
    </div>
  );
}
