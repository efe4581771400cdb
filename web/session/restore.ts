// The signed-in user, asked for as the client starts, before its first render: the provider's first
// attempt takes that call instead of making its own, and the screen of the path can start loading as
// soon as the user is known.
import { getAccessToken } from '../core/api';
import { fetchMe } from './api';
import type { SessionUser } from './records';

let early: Promise<SessionUser> | null = null;

// Nothing is asked without a stored session.
export function startRestore(): Promise<SessionUser> | null {
  if (!early && getAccessToken()) {
    early = fetchMe();
    early.catch(() => undefined);
  }
  return early;
}

// The call started ahead, once; without one, a call of its own.
export function takeRestore(): Promise<SessionUser> {
  const call = early;
  early = null;
  return call ?? fetchMe();
}
