// The cash session open on this device, kept so that a sale queued while the server is out of reach
// is booked into the session it was sold in, even once that session is closed.
import { deviceKey, readDevice, removeDevice, writeDevice } from '../core/storage';

const KEY = deviceKey('offline', 'cashSession');

export function rememberCashSession(sessionId: string | null): void {
  if (sessionId) writeDevice(KEY, sessionId);
  else removeDevice(KEY);
}

export function rememberedCashSession(): string | null {
  return readDevice(KEY);
}
