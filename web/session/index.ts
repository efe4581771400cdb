// What the session area offers the rest of the client (web/app wires it in).
export { AuthProvider, RESTORE_TRIES, restorePause } from './AuthProvider';
export { AutoLock } from './AutoLock';
export { ProfileDialog } from './ProfileDialog';
export { startRestore } from './restore';
export { sessionManifest } from './manifest';
export type { LoginResult, LocalPinState, LocalSyncState, PinUser } from './records';
