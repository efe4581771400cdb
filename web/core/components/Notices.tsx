import { Alert } from './Alert';

export interface NoticesProps {
  error: string;
  success: string;
  onCloseError: () => void;
  onCloseSuccess: () => void;
}

// A screen's last failure and last success, each shown until closed or replaced; the failure first.
export function Notices({ error, success, onCloseError, onCloseSuccess }: NoticesProps) {
  return (
    <>
      {error && (
        <Alert tone="danger" onClose={onCloseError}>
          {error}
        </Alert>
      )}
      {success && (
        <Alert tone="success" onClose={onCloseSuccess}>
          {success}
        </Alert>
      )}
    </>
  );
}
