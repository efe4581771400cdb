export { SessionContext, hasCapability, hasPermission, useAuth, type Session } from './session';
export {
  BACK_OFFICE_ROLES,
  COUNTER_ROLES,
  MANAGER_ROLES,
  PIN_ROLE_LABELS,
  ROLE_LABELS,
  STAFF_ONLY_MESSAGE,
  STAFF_ROLES,
  isStaffRole,
  labelOf,
  type StaffRole,
} from './roles';
export {
  AUTO_LOCK_CHANGED_EVENT,
  AUTO_LOCK_CHOICES,
  DEFAULT_AUTO_LOCK_MINUTES,
  LOCK_NOW_EVENT,
  autoLockLabel,
  clearLockedUser,
  getAutoLockMinutes,
  lockNow,
  resetAutoLockStamps,
  setAutoLockMinutes,
  shouldLockAtStart,
  writeLastActivity,
  writeLockedUser,
} from './autoLock';
