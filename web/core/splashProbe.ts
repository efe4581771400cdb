// The splash window's start-up steps, worked out from the local server's state.
import { API_BASE } from './address';

// The plain fetch, without token: nobody is signed in yet, and the page loads no HTTP client.
export const SPLASH_PROBE_URL = API_BASE + '/local/sync/state';
export const SPLASH_PROBE_TIMEOUT_MS = 1500;
export const SPLASH_PROBE_PAUSE_MS = 600;
export const SPLASH_PROBE_LIMIT_MS = 30_000;

export interface SplashState {
  activated?: unknown;
  terminal_code?: unknown;
  central_url?: unknown;
}

export type StepStatus = 'pending' | 'done' | 'warning';

export interface SplashStep {
  status: StepStatus;
  label: string;
  detail?: string;
}

export const PENDING_STEPS: SplashStep[] = [
  { status: 'pending', label: 'Démarrage du serveur local' },
  { status: 'pending', label: 'Base de données locale' },
  { status: 'pending', label: 'Poste de caisse' },
];

// A failure, a time-out or a status other than success is no answer.
export async function probeLocalState(
  fetcher: typeof fetch = fetch,
  timeoutMs = SPLASH_PROBE_TIMEOUT_MS,
): Promise<SplashState | null> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  try {
    const reply = await fetcher(SPLASH_PROBE_URL, { signal: abort.signal, cache: 'no-store' });
    if (!reply.ok) return null;
    const body: unknown = await reply.json();
    return body && typeof body === 'object' ? (body as SplashState) : {};
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

export interface ProbeLoop {
  probe: () => Promise<SplashState | null>;
  sleep: (ms: number) => Promise<void>;
  now: () => number;
}

export async function waitForLocalState({ probe, sleep, now }: ProbeLoop): Promise<SplashState | null> {
  const start = now();
  let state = await probe();
  while (!state && now() - start < SPLASH_PROBE_LIMIT_MS) {
    await sleep(SPLASH_PROBE_PAUSE_MS);
    state = await probe();
  }
  return state;
}

function hostOf(address: unknown): string {
  if (typeof address !== 'string' || !address) return '';
  try {
    return new URL(address).host;
  } catch {
    return '';
  }
}

export function splashSteps(state: SplashState | null): SplashStep[] {
  if (!state) {
    return [
      { status: 'warning', label: 'Serveur local', detail: "ne répond pas encore, l'application continue d'essayer" },
      { status: 'warning', label: 'Base de données locale', detail: 'non vérifiée' },
      { status: 'warning', label: 'Poste de caisse', detail: 'état inconnu' },
    ];
  }
  const server: SplashStep = { status: 'done', label: 'Serveur local', detail: 'prêt' };
  const database: SplashStep = { status: 'done', label: 'Base de données locale', detail: 'chiffrée sur ce poste' };
  let terminal: SplashStep;
  if (state.activated) {
    const code = typeof state.terminal_code === 'string' ? state.terminal_code.trim() : '';
    const host = hostOf(state.central_url);
    terminal = { status: 'done', label: `Poste ${code}`, detail: host ? `relié à ${host}` : 'activé' };
  } else {
    terminal = { status: 'warning', label: 'Poste non activé', detail: "l'activation vous sera proposée" };
  }
  return [server, database, terminal];
}

export function buildDateText(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleDateString('fr-FR', { day: '2-digit', month: 'long', year: 'numeric' });
}
