// The terminal's link to the central server: its state as the sign-in page reads it, and the
// texts of a refused activation.
import { COMPANY } from '../core/brand';
import { fetchLocalSyncState } from './api';
import type { ActivationReply, StoreQuestion } from './records';

export interface LocalState {
  activated: boolean;
  tenantName: string | null;
  terminalCode: string | null;
}

export const DEFAULT_CENTRAL_URL: string = (import.meta.env.VITE_ZELKO_CENTRAL_URL as string | undefined) ?? '';
export const DEFAULT_TERMINAL_NAME = 'Poste de caisse';

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

export async function readLocalSyncState(): Promise<LocalState | null> {
  const body = await fetchLocalSyncState();
  if (!body) return null;
  return {
    activated: !!body.activated,
    tenantName: textOrNull(body.tenant_name),
    terminalCode: textOrNull(body.terminal_code),
  };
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
