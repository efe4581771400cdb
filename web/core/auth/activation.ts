// The terminal's link to the central server, as the local server reports it. Nobody is signed in
// yet, so these calls use the plain fetch without a token.
import { API_BASE } from '../api';
import { COMPANY } from '../brand';

export interface LocalSyncState {
  activated: boolean;
  tenant_name: string | null;
  terminal_code: string | null;
  central_url: string;
}

export interface LocalState {
  activated: boolean;
  tenantName: string | null;
  terminalCode: string | null;
}

export interface StoreQuestion {
  needs_store: unknown;
  stores: { id: string; name: string }[];
  activation: string;
}

export type ActivationReply = StoreQuestion | Record<string, unknown>;

export const DEFAULT_CENTRAL_URL: string = (import.meta.env.VITE_ZELKO_CENTRAL_URL as string | undefined) ?? '';
export const DEFAULT_TERMINAL_NAME = 'Poste de caisse';

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

export async function readLocalSyncState(): Promise<LocalState | null> {
  try {
    const reply = await fetch(API_BASE + '/local/sync/state');
    if (!reply.ok) return null;
    const body = (await reply.json()) as Partial<LocalSyncState> | null;
    if (!body || typeof body !== 'object') return null;
    return {
      activated: !!body.activated,
      tenantName: textOrNull(body.tenant_name),
      terminalCode: textOrNull(body.terminal_code),
    };
  } catch {
    return null;
  }
}

export async function postLocalSync(action: string, body: unknown): Promise<Record<string, unknown>> {
  let reply: Response;
  try {
    reply = await fetch(`${API_BASE}/local/sync/${action}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  } catch {
    throw new Error('Le serveur local de ce poste ne répond pas.');
  }
  let data: Record<string, unknown> = {};
  try {
    const parsed: unknown = await reply.json();
    if (parsed && typeof parsed === 'object') data = parsed as Record<string, unknown>;
  } catch {
    // An unreadable body counts as empty.
  }
  if (!reply.ok) {
    const message = typeof data.message === 'string' && data.message ? data.message : "L'opération a échoué.";
    throw new Error(message);
  }
  return data;
}

export function isStoreQuestion(reply: ActivationReply): reply is StoreQuestion {
  return 'needs_store' in reply;
}

export function hostOf(address: string): string {
  try {
    return new URL(address).host || address;
  } catch {
    return address;
  }
}

export function explainActivationError(message: string, centralUrl: string): string {
  if (!message.toLowerCase().includes('identifiants invalides')) return message;
  return (
    `${message} Le serveur ${hostOf(centralUrl)} a refusé ce téléphone et ce mot de passe : vérifiez-les ` +
    '(téléphone avec l\'indicatif, ex. +224…). Si c\'est bien le bon compte, ce numéro est peut-être utilisé ' +
    `par deux comptes avec le même mot de passe : contactez ${COMPANY.name} (${COMPANY.email}).`
  );
}

export async function isTerminalActivated(): Promise<boolean | null> {
  const state = await readLocalSyncState();
  return state ? state.activated : null;
}
