// In a plain browser, the warning that the network is gone; it comes back at every new loss.
import { useEffect, useState } from 'react';
import { isDesktopShell } from '../core/desktop';

export const OFFLINE_BANNER_TEXT =
  'Connexion perdue. La caisse continue : les ventes sont gardées sur cet appareil et envoyées dès le retour du réseau. Les autres écrans ont besoin de la connexion.';

export function OfflineBanner() {
  const [online, setOnline] = useState(() => typeof navigator === 'undefined' || navigator.onLine !== false);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    const onOnline = () => setOnline(true);
    const onOffline = () => {
      setOnline(false);
      setDismissed(false);
    };
    window.addEventListener('online', onOnline);
    window.addEventListener('offline', onOffline);
    return () => {
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
    };
  }, []);

  if (isDesktopShell() || online || dismissed) return null;
  return (
    // A standing banner is a status, not an alert: the screen's own alerts stay the only ones.
    <div className="alert alert-warning alert-dismissible" role="status" data-testid="offline-banner">
      <i className="ri-wifi-off-line me-1" />
      {OFFLINE_BANNER_TEXT}
      <button type="button" className="btn-close" aria-label="Fermer le message" onClick={() => setDismissed(true)} />
    </div>
  );
}
