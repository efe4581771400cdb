import { useRef, useState, type ChangeEvent } from 'react';
import { flushSync } from 'react-dom';
import { errorMessage, useAuthedBlobUrl } from '../api';

export interface PhotoUploadProps {
  imageUrl?: string | null;
  onUpload: (file: File) => Promise<unknown>;
  size?: number;
  label?: string;
  rounded?: boolean;
  fit?: 'cover' | 'contain' | 'fill' | 'none' | 'scale-down';
}

// The counter makes each successful upload fetch the image afresh.
export function withCacheBreaker(imageUrl: string, version: number): string {
  return imageUrl + (imageUrl.includes('?') ? '&' : '?') + 'v=' + version;
}

export function PhotoUpload({ imageUrl, onUpload, size = 80, label, rounded = true, fit = 'cover' }: PhotoUploadProps) {
  const [version, setVersion] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // A file field costs the browser a whole widget to make, and a sheet of a hundred variants drew a
  // hundred of them with its rows: it is made once the pointer comes over the photo.
  const [armed, setArmed] = useState(false);
  const preview = useAuthedBlobUrl(imageUrl ? withCacheBreaker(imageUrl, version) : null);

  async function onChoose(event: ChangeEvent<HTMLInputElement>) {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    setError(null);
    setBusy(true);
    try {
      await onUpload(file);
      setVersion((v) => v + 1);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
      input.value = '';
    }
  }

  const height = rounded ? size : size / 2;
  return (
    <div>
      <div
        className={
          'position-relative overflow-hidden d-flex align-items-center justify-content-center' +
          (rounded ? ' rounded' : '') +
          (preview ? '' : ' bg-light')
        }
        style={{ width: size, height, border: '1px dashed var(--bs-secondary)', cursor: 'pointer' }}
        title="Cliquer pour changer la photo"
        data-testid="photo-upload"
        onPointerEnter={() => setArmed(true)}
        onClick={() => {
          if (!armed) flushSync(() => setArmed(true));
          inputRef.current?.click();
        }}
      >
        {preview ? (
          <img src={preview} alt={label || 'photo'} style={{ width: '100%', height: '100%', objectFit: fit }} />
        ) : (
          <i className="ri-image-add-line fs-3 text-muted" />
        )}
        {busy && (
          <div
            className="position-absolute top-0 start-0 w-100 h-100 d-flex align-items-center justify-content-center"
            style={{ background: 'rgba(255, 255, 255, 0.7)' }}
          >
            <span className="spinner-border spinner-border-sm" role="status" aria-label="Envoi" />
          </div>
        )}
      </div>
      {error && <div className="small text-danger mt-1">{error}</div>}
      {armed && <input ref={inputRef} type="file" accept=".jpg,.jpeg,.png,.webp" hidden onChange={onChoose} />}
    </div>
  );
}
