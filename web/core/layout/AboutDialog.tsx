// "À propos": the build, the edition and, inside the desktop shell, this terminal's link to the server.
import { useEffect, useRef, useState } from 'react';
import { COMPANY, PRODUCT } from '../brand';
import { Modal } from '../components';
import { fetchAboutSyncStatus } from '../coreApi';
import { isDesktopShell } from '../desktop';
import { formatDateTime } from '../format';
import { longVersionText, shortVersionText } from './AppVersion';

// The fields of the local server's synchronisation status read here.
export interface AboutSyncStatus {
  activated: boolean;
  terminal_code: string;
  central_url: string;
  last_push_at: string | null;
  last_pull_at: string | null;
  waiting_sales: number;
  waiting_other: number;
}

export function hostOf(url: string | null | undefined): string {
  if (!url) return '—';
  try {
    return new URL(url).host || '—';
  } catch {
    return '—';
  }
}

export function formatExchangeTime(value: string | null | undefined): string {
  if (!value) return 'jamais';
  return formatDateTime(value);
}

const COPIED_MS = 2500;

export function AboutDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const desktop = isDesktopShell();
  const [status, setStatus] = useState<AboutSyncStatus | null>(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    if (!open || !isDesktopShell()) return;
    let alive = true;
    setStatus(null);
    fetchAboutSyncStatus()
      .then((reply) => alive && setStatus(reply))
      .catch(() => alive && setStatus(null));
    return () => {
      alive = false;
    };
  }, [open]);

  useEffect(() => () => window.clearTimeout(copiedTimer.current), []);

  const name = desktop ? PRODUCT.desktopName : PRODUCT.name;
  const longText = longVersionText();
  const marker = 'construite le ';
  const built = longText.includes(marker) ? longText.slice(longText.indexOf(marker) + marker.length) : '—';
  const activated = desktop && !!status?.activated;
  const exchange = activated ? formatExchangeTime(status?.last_push_at || status?.last_pull_at) : '—';

  const copy = async () => {
    const lines = [longText];
    if (activated && status) {
      lines.push(`Poste ${status.terminal_code} — serveur ${hostOf(status.central_url)}`);
      lines.push(`Dernier échange : ${exchange}`);
    }
    lines.push(`Support : ${COMPANY.name} — ${COMPANY.email}`);
    try {
      await navigator.clipboard.writeText(lines.join('\n'));
    } catch {
      return;
    }
    setCopied(true);
    window.clearTimeout(copiedTimer.current);
    copiedTimer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
  };

  const rows: [string, string][] = [
    ['Édition', desktop ? 'Appli de bureau (Windows)' : 'Navigateur'],
    ['Construction', built],
  ];
  if (desktop) {
    rows.push(
      ['Poste', activated && status ? status.terminal_code : 'non activé'],
      ['Serveur ZELKO', activated && status ? hostOf(status.central_url) : '—'],
      ['Dernier échange', exchange],
      [
        "En attente d'envoi",
        activated && status ? `${status.waiting_sales} vente(s), ${status.waiting_other} autre(s) modification(s)` : '—',
      ],
      ['Données locales', 'Chiffrées sur ce poste'],
    );
  }

  return (
    <Modal
      open={open}
      onClose={onClose}
      title={`À propos de ${name}`}
      footer={
        <button type="button" className="btn btn-light" onClick={onClose}>
          Fermer
        </button>
      }
    >
      <div className="modal-body" data-testid="about-dialog">
        <div className="text-center mb-3">
          <h4 className="mb-1">{name}</h4>
          <span className="badge bg-primary-subtle text-primary">{shortVersionText()}</span>
          <p className="text-muted mt-2 mb-0">{PRODUCT.tagline}</p>
        </div>
        <table className="table table-sm mb-3" data-testid="about-rows">
          <tbody>
            {rows.map(([label, value]) => (
              <tr key={label}>
                <th scope="row" className="text-muted fw-medium">
                  {label}
                </th>
                <td>{value}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="border rounded p-3 mb-3">
          <div className="fw-semibold">{COMPANY.name}</div>
          <div className="text-muted small">Support et assistance</div>
          <div className="small">
            {COMPANY.site} · {COMPANY.email}
          </div>
        </div>
        <button type="button" className="btn btn-soft-primary w-100" onClick={() => void copy()}>
          {copied ? 'Informations copiées' : 'Copier les informations pour le support'}
        </button>
      </div>
    </Modal>
  );
}
