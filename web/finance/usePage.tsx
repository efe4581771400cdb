// What every finance page shares: its red and green messages, one busy flag for its writes, and
// how a write runs (the red message cleared first, the buttons disabled while it runs, the success
// shown and the lists reloaded after it).
import { useCallback, useState } from 'react';
import { errorMessage } from '../core/api';
import { Notices } from '../core/components';

export interface PageState {
  error: string;
  success: string;
  busy: boolean;
  fail: (message: string) => void;
  succeed: (message: string) => void;
  clear: () => void;
  // Resolves true as soon as the server took the write (the lists then reload). `success` may be made
  // from the reply.
  // `failed` also hears the failure's text (a dialog that repeats it at its top).
  write: <T>(
    call: () => Promise<T>,
    success: string | null | ((reply: T) => string),
    reload?: () => Promise<unknown>,
    failed?: (message: string) => void,
  ) => Promise<boolean>;
  notices: React.ReactNode;
}

export function usePage(): PageState {
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);

  const write = useCallback(
    async <T,>(
      call: () => Promise<T>,
      done: string | null | ((reply: T) => string),
      reload?: () => Promise<unknown>,
      failed?: (message: string) => void,
    ) => {
      setBusy(true);
      setError('');
      try {
        const reply = await call();
        if (done !== null) {
          setSuccess(typeof done === 'function' ? done(reply) : done);
        }
      } catch (e) {
        const message = errorMessage(e);
        setError(message);
        failed?.(message);
        return false;
      } finally {
        setBusy(false);
      }
      // The lists reload behind: the caller's form is reset at once, never after what is typed next.
      if (reload) void reload();
      return true;
    },
    [],
  );

  const clear = useCallback(() => {
    setError('');
    setSuccess('');
  }, []);

  return {
    error,
    success,
    busy,
    fail: setError,
    succeed: setSuccess,
    clear,
    write,
    notices: <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />,
  };
}
