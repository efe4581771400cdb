export { AuthProvider, hasPermission, useAuth, type LoginResult, type PinUser, type Session } from './AuthProvider';
export { STAFF_ROLES, ROLE_LABELS, PIN_ROLE_LABELS } from './roles';
export { LoginPage } from './LoginPage';
export { TerminalActivation } from './TerminalActivation';
export {
  readLocalSyncState,
  postLocalSync,
  explainActivationError,
  isTerminalActivated,
  DEFAULT_CENTRAL_URL,
  type LocalSyncState,
  type LocalState,
} from './activation';
export { ProfileDialog, type LocalPinState } from './ProfileDialog';
export { AutoLock } from './AutoLock';
export { LockScreen } from './LockScreen';
export {
  AUTO_LOCK_CHOICES,
  DEFAULT_AUTO_LOCK_MINUTES,
  autoLockLabel,
  getAutoLockMinutes,
  lockNow,
  resetAutoLockStamps,
  setAutoLockMinutes,
} from './autoLock';
