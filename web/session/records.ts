// Wire records of the session area: what the sign-in, PIN, terminal and verification calls return.
import type { User } from '../core/records';

export interface LoginResult {
  user: User;
  access_token: string;
  refresh_token: string;
  password_change_required?: boolean;
}

// The signed-in user as /auth/me gives it: with the flag of a session still waiting for its new password.
export interface SessionUser extends User {
  password_change_required?: boolean;
}

export interface PinUser {
  id: string;
  full_name: string;
  role: string;
}

export interface LocalPinState {
  has_pin: boolean;
  blocked: boolean;
}

// The terminal's link to the central server, as the local server reports it.
export interface LocalSyncState {
  activated: boolean;
  tenant_name: string | null;
  terminal_code: string | null;
  central_url: string;
}

export interface ActivationByPassword {
  central_url: string;
  phone: string;
  password: string;
  name: string;
}

export interface ActivationWithStore {
  central_url: string;
  name: string;
  activation: string;
  store_id: string;
}

// The central server asks which store this terminal serves before it finishes.
export interface StoreQuestion {
  needs_store: unknown;
  stores: { id: string; name: string }[];
  activation: string;
}

export type ActivationReply = StoreQuestion | Record<string, unknown>;

export type VerifyTone = 'success' | 'warning' | 'danger' | 'neutral';

export interface VerifiedLine {
  label: string;
  quantity: number | string;
  amount: number | string | null;
}

export interface VerifiedDocument {
  issuer?: string;
  kind_label: string;
  number?: string;
  date?: string;
  party?: string;
  amount: number | string | null;
  currency?: string;
  status: string;
  tone: VerifyTone;
  lines: VerifiedLine[];
}
