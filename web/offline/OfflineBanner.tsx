// In a plain browser, the warning that the local server no longer answers; it comes back at every
// new loss. The browser's own network flag is not enough: a till with loopback only says offline.
import { useEffect, useState } from 'react';
import { isDesktopShell } from '../core/desktop';
import { useServerReachable } from '../core/reachability';

export const OFFLINE_BANNER_TEXT =
  'Connexion perdue. La caisse continue : les ventes sont gardées sur cet appareil et envoyées dès le retour du réseau. Les autres écrans ont besoin de la connexion.';

export function OfflineBanner() {
  const online = useServerReachable();
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    if (!online) setDismissed(false);
  }, [online]);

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
