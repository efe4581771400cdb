import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useNavigate } from 'react-router-dom';
import {
  AUTO_LOCK_CHANGED_EVENT,
  clearLockedUser,
  getAutoLockMinutes,
  LOCK_NOW_EVENT,
  shouldLockAtStart,
  useAuth,
  writeLastActivity,
  writeLockedUser,
} from '../core/auth';
import { isDesktopShell } from '../core/desktop';
import { LockScreen } from './LockScreen';

export const AUTO_LOCK_CHECK_MS = 5000;
const ACTIVITY_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart'] as const;

// Locks the shell's session after a while without use, or on request.
export function AutoLock() {
  const { user, logout } = useAuth();
  const navigate = useNavigate();
  const userId = user?.id ?? null;
  const active = !!userId && isDesktopShell();
  const [locked, setLocked] = useState(false);
  const lastActivity = useRef(Date.now());
  const minutes = useRef(getAutoLockMinutes());

  const lock = useCallback(() => {
    if (!userId) return;
    writeLockedUser(userId);
    setLocked(true);
  }, [userId]);

  useEffect(() => {
    if (!active || !userId) {
      setLocked(false);
      return;
    }
    const now = Date.now();
    minutes.current = getAutoLockMinutes();
    if (shouldLockAtStart(userId, now, minutes.current)) {
      writeLockedUser(userId);
      setLocked(true);
    } else {
      setLocked(false);
    }
    lastActivity.current = now;
  }, [active, userId]);

  useEffect(() => {
    if (!active) return;
    const onChanged = () => {
      minutes.current = getAutoLockMinutes();
    };
    window.addEventListener(AUTO_LOCK_CHANGED_EVENT, onChanged);
    window.addEventListener(LOCK_NOW_EVENT, lock);
    return () => {
      window.removeEventListener(AUTO_LOCK_CHANGED_EVENT, onChanged);
      window.removeEventListener(LOCK_NOW_EVENT, lock);
    };
  }, [active, lock]);

  useEffect(() => {
    if (!active || locked) return;
    const seen = () => {
      lastActivity.current = Date.now();
    };
    const options = { capture: true, passive: true } as const;
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, seen, options);
    const timer = window.setInterval(() => {
      writeLastActivity(lastActivity.current);
      if (Date.now() - lastActivity.current >= minutes.current * 60_000) lock();
    }, AUTO_LOCK_CHECK_MS);
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, seen, options);
      window.clearInterval(timer);
    };
  }, [active, locked, lock]);

  // Nothing under the lock screen can be reached while it shows: the root, and also whatever else
  // sits in the body (dialogs and the document viewer are placed there, outside the root). A layout
  // effect, so the page is never reachable for a frame after the lock screen appears.
  useLayoutEffect(() => {
    if (!active || !locked) return;
    const marked = new Set<Element>();
    const mark = (node: Node) => {
      if (!(node instanceof HTMLElement) || node.dataset.testid === 'lock-screen') return;
      if (node.tagName === 'SCRIPT' || node.hasAttribute('inert')) return;
      node.setAttribute('inert', '');
      marked.add(node);
    };
    const root = document.getElementById('root');
    if (root) mark(root);
    Array.from(document.body.children).forEach(mark);
    const observer = new MutationObserver((changes) => changes.forEach((c) => c.addedNodes.forEach(mark)));
    observer.observe(document.body, { childList: true });
    return () => {
      observer.disconnect();
      marked.forEach((el) => el.removeAttribute('inert'));
    };
  }, [active, locked]);

  if (!active || !locked || !user) return null;

  const unlock = () => {
    const now = Date.now();
    clearLockedUser();
    lastActivity.current = now;
    writeLastActivity(now);
    setLocked(false);
  };

  const switchUser = () => {
    clearLockedUser();
    setLocked(false);
    logout();
    navigate('/login', { replace: true });
  };

  return createPortal(
    <LockScreen name={user.full_name} phone={user.phone} onUnlock={unlock} onSwitch={switchUser} />,
    document.body,
  );
}
