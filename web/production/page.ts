// What the production screens share: the page's last error and success, and its action rule.
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../core/api';

export interface PageState {
  error: string;
  success: string;
  busy: boolean;
  setError: (text: string) => void;
  setSuccess: (text: string) => void;
  // Clears both messages, runs the call with the page busy; on success shows `success` (a text, or
  // one made from the call's result) and resolves true; on failure shows the error.
  act: <T>(call: () => Promise<T>, success?: string | ((result: T) => string)) => Promise<boolean>;
}

export function usePageState(): PageState {
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const act = useCallback(async <T,>(call: () => Promise<T>, done?: string | ((result: T) => string)) => {
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      const result = await call();
      if (done !== undefined) setSuccess(typeof done === 'string' ? done : done(result));
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      setBusy(false);
    }
  }, []);
  return { error, success, busy, setError, setSuccess, act };
}

// The lists a screen reads at mount, through `load` (a function that stays the same), until its first
// reply `loaded` is false; a failure goes to `onError` and leaves the lists as they were.
export function useLoaded<T>(load: () => Promise<T>, initial: T, onError: (text: string) => void) {
  const [value, setValue] = useState<T>(initial);
  const [loaded, setLoaded] = useState(false);
  const reload = useCallback(async () => {
    try {
      setValue(await load());
    } catch (e) {
      onError(errorMessage(e));
    } finally {
      setLoaded(true);
    }
  }, [load, onError]);
  useEffect(() => {
    void reload();
  }, [reload]);
  return { value, loaded, reload };
}
