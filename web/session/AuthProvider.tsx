// Holds who is signed in for the whole client: restores the session at start, signs in and out.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { clearTokens, getAccessToken, setTokens } from '../core/api';
import { SessionContext, isStaffRole, resetAutoLockStamps, STAFF_ONLY_MESSAGE, type Session } from '../core/auth';
import type { User } from '../core/records';
import { fetchMe, postChangePassword, postLogin, postPinLogin } from './api';
import { takeRestore } from './restore';
import type { LoginResult } from './records';

export const RESTORE_TRIES = 45;

// Pause after the n-th failed restore: 1 s, 2 s, then 3 s.
export function restorePause(n: number): number {
  return Math.min(1000 * n, 3000);
}

function sleep(ms: number): Promise<void> {
  return new Promise((done) => setTimeout(done, ms));
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<User | null>(null);
  // With no token stored there is nothing to restore: the first render is the sign-in page itself,
  // not "Chargement..." followed by it one render and one layout later.
  const [loading, setLoading] = useState(() => getAccessToken() !== null);
  const [pendingPasswordChange, setPendingPasswordChange] = useState(false);

  // Start-up restore: a server that is still starting is waited for, never taken as a sign-out.
  useEffect(() => {
    let gone = false;
    (async () => {
      if (!getAccessToken()) {
        setLoading(false);
        return;
      }
      for (let n = 1; n <= RESTORE_TRIES && !gone; n++) {
        try {
          const me = await (n === 1 ? takeRestore() : fetchMe());
          if (gone) return;
          if (me?.password_change_required) {
            // A reload during the change of a temporary password goes back to the change form.
            setPendingPasswordChange(true);
          } else if (isStaffRole(me?.role)) {
            setUser(me);
          } else {
            clearTokens();
          }
          break;
        } catch {
          if (gone) return;
          if (!getAccessToken()) break;
          if (n < RESTORE_TRIES) await sleep(restorePause(n));
        }
      }
      if (!gone) setLoading(false);
    })();
    return () => {
      gone = true;
    };
  }, []);

  const signIn = useCallback((result: LoginResult) => {
    setTokens(result.access_token, result.refresh_token);
    resetAutoLockStamps();
    setUser(result.user);
  }, []);

  const login = useCallback(
    async (phone: string, password: string): Promise<boolean> => {
      const data = await postLogin(phone, password);
      if (data.password_change_required) {
        // The earlier user's refresh token must not outlive this sign-in: a refresh during the
        // change would otherwise mint a token for that other person.
        clearTokens();
        setTokens(data.access_token);
        setPendingPasswordChange(true);
        return true;
      }
      if (!isStaffRole(data.user?.role)) throw new Error(STAFF_ONLY_MESSAGE);
      signIn(data);
      return false;
    },
    [signIn],
  );

  const completePasswordChange = useCallback(
    async (currentPassword: string, newPassword: string) => {
      const data = await postChangePassword(currentPassword, newPassword);
      setPendingPasswordChange(false);
      if (!isStaffRole(data.user?.role)) {
        clearTokens();
        throw new Error(STAFF_ONLY_MESSAGE);
      }
      signIn(data);
    },
    [signIn],
  );

  const changePassword = useCallback(async (currentPassword: string, newPassword: string) => {
    const data = await postChangePassword(currentPassword, newPassword);
    setTokens(data.access_token, data.refresh_token);
    setUser(data.user);
  }, []);

  const loginWithPin = useCallback(
    async (userId: string, pin: string) => {
      const data = await postPinLogin(userId, pin);
      if (!isStaffRole(data.user?.role)) throw new Error(STAFF_ONLY_MESSAGE);
      signIn(data);
    },
    [signIn],
  );

  const logout = useCallback(() => {
    clearTokens();
    setPendingPasswordChange(false);
    setUser(null);
  }, []);

  const refreshUser = useCallback(async () => {
    if (!getAccessToken()) return;
    const data = await fetchMe();
    if (isStaffRole(data?.role)) {
      setUser(data);
    } else {
      clearTokens();
      setUser(null);
    }
  }, []);

  const value = useMemo<Session>(
    () => ({
      user,
      loading,
      pendingPasswordChange,
      login,
      logout,
      refreshUser,
      completePasswordChange,
      changePassword,
      loginWithPin,
    }),
    [user, loading, pendingPasswordChange, login, logout, refreshUser, completePasswordChange, changePassword, loginWithPin],
  );

  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}
