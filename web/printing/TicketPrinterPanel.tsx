// "Imprimante de tickets" in « Réglages du poste »: each change is saved at once and serves the
// next print. In the desktop shell it lists the printers and shows the page their driver gives.
import { useEffect, useState } from 'react';
import { isDesktopShell } from '../core/desktop';
import { printTextTicket, printTicket } from './print';
import { SAMPLE_RECEIPT } from './receipt';
import {
  MAX_MARGIN_MM,
  TICKET_PAPER_WIDTHS,
  TICKET_SCALES,
  getPrinterGeometry,
  listPrinters,
  pageFromGeometry,
  readTicketSettings,
  saveTicketSettings,
  type PrinterGeometry,
  type PrinterList,
  type TicketSettings,
} from './settings';

export const TICKET_SCALE_LABELS: Readonly<Record<number, string>> = { 1: 'Normale', 1.25: 'Grande', 1.5: 'Très grande' };

const RULE = '-'.repeat(32);
export const SAMPLE_TEXT_TICKET = [
  "     TICKET D'ESSAI".padEnd(32, ' '),
  RULE,
  'Si ce ticket est lisible et',
  'coupé à la bonne longueur,',
  "l'imprimante est bien réglée.",
  RULE,
].join('\n');

export const DEFAULT_PRINTER_LABEL = 'Imprimante par défaut du système';
const NO_GEOMETRY =
  "La zone imprimable de cette imprimante n'a pas pu être lue : les réglages manuels ci-dessous servent.";

export function parseMarginInput(text: string, current: number): number {
  const trimmed = text.trim();
  const value = trimmed === '' ? NaN : Number(trimmed);
  if (!Number.isFinite(value)) return current;
  return Math.min(MAX_MARGIN_MM, Math.max(0, Math.round(value * 2) / 2));
}

function MarginField({ id, label, value, onSave }: { id: string; label: string; value: number; onSave: (v: number) => void }) {
  const [draft, setDraft] = useState(String(value));
  useEffect(() => setDraft(String(value)), [value]);
  const commit = () => {
    const next = parseMarginInput(draft, value);
    setDraft(String(next));
    if (next !== value) onSave(next);
  };
  return (
    <div className="col-6">
      <label htmlFor={id} className="form-label fs-13 mb-1">
        {label}
      </label>
      <input
        id={id}
        type="number"
        className="form-control form-control-sm"
        min={0}
        max={MAX_MARGIN_MM}
        step={0.5}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
        }}
      />
    </div>
  );
}

export function TicketPrinterPanel() {
  const desktop = isDesktopShell();
  const [settings, setSettings] = useState<TicketSettings>(readTicketSettings);
  const [list, setList] = useState<PrinterList | null>(null);
  const [listFailed, setListFailed] = useState(false);
  const [geometry, setGeometry] = useState<PrinterGeometry | null>(null);

  useEffect(() => {
    if (!desktop) return;
    let live = true;
    listPrinters().then(
      (answer) => live && setList(answer),
      () => live && setListFailed(true),
    );
    return () => {
      live = false;
    };
  }, [desktop]);

  // Read afresh for each printer; a read that settles after another choice or the closing counts for nothing.
  useEffect(() => {
    if (!desktop) return;
    let live = true;
    getPrinterGeometry(settings.printer).then(
      (answer) => live && setGeometry(answer),
      () => live && setGeometry(null),
    );
    return () => {
      live = false;
    };
  }, [desktop, settings.printer]);

  const change = (changes: Partial<TicketSettings>) => {
    saveTicketSettings(changes);
    setSettings((s) => ({ ...s, ...changes }));
  };

  let derived = null;
  if (desktop && settings.auto && geometry) {
    try {
      derived = pageFromGeometry(geometry);
    } catch {
      derived = null;
    }
  }
  const automatic = derived !== null;
  const graphic = settings.style === 'graphic';
  const names = list?.printers ?? [];
  const choices = settings.printer !== '' && !names.includes(settings.printer) ? [settings.printer, ...names] : names;
  const defaultName = list?.default ? ` (${list.default})` : '';

  return (
    <div className="border rounded p-3 mb-3" data-testid="ticket-printer">
      <h6 className="fw-semibold mb-3">
        <i className="ri-printer-line me-1" />
        Imprimante de tickets
      </h6>
      {desktop && listFailed && (
        <p className="text-muted fs-12">
          La liste des imprimantes n'a pas pu être lue : l'imprimante par défaut du système est utilisée.
        </p>
      )}
      {desktop && !listFailed && (
        <div className="mb-2">
          <label htmlFor="ticket-printer-name" className="form-label fs-13 mb-1">
            Imprimante
          </label>
          <select
            id="ticket-printer-name"
            className="form-select form-select-sm"
            value={settings.printer}
            onChange={(e) => change({ printer: e.target.value })}
          >
            <option value="">{DEFAULT_PRINTER_LABEL + defaultName}</option>
            {choices.map((name, i) => (
              <option key={`${i}:${name}`} value={name}>
                {name}
              </option>
            ))}
          </select>
        </div>
      )}
      {!desktop && (
        <p className="text-muted fs-12" data-testid="browser-print-note">
          Le ticket s'imprime avec la fenêtre d'impression de votre navigateur : choisissez-y l'imprimante de tickets (le
          navigateur retient la dernière utilisée), laissez les marges sur « Aucune » et n'activez pas « En-têtes et pieds
          de page ». La page a déjà la taille du ticket.
        </p>
      )}
      {desktop && (
        <div className="form-check mb-2">
          <input
            id="ticket-auto"
            type="checkbox"
            className="form-check-input"
            checked={settings.auto}
            onChange={(e) => change({ auto: e.target.checked })}
          />
          <label htmlFor="ticket-auto" className="form-check-label fs-13">
            Régler la largeur et les marges d'après l'imprimante (recommandé)
          </label>
        </div>
      )}
      {desktop && settings.auto && (
        <p className="small text-muted fs-12" data-testid="ticket-detected">
          {derived && geometry
            ? `Le pilote annonce un rouleau de ${Math.round(geometry.paper_mm)} mm avec ${geometry.printable_mm.toFixed(1)} mm imprimables : le ticket est mis sur ${derived.paperMm} mm, marge de gauche ${derived.leftMm} mm, marge de droite ${derived.rightMm} mm.`
            : NO_GEOMETRY}
        </p>
      )}
      {!automatic && (
        <div className="mb-2">
          <label htmlFor="ticket-paper" className="form-label fs-13 mb-1">
            Largeur du rouleau
          </label>
          <select
            id="ticket-paper"
            className="form-select form-select-sm"
            value={settings.paperMm}
            onChange={(e) => change({ paperMm: Number(e.target.value) })}
          >
            {TICKET_PAPER_WIDTHS.map((w) => (
              <option key={w} value={w}>
                {w} mm
              </option>
            ))}
          </select>
        </div>
      )}
      <div className="mb-2">
        <label htmlFor="ticket-style" className="form-label fs-13 mb-1">
          Mise en page
        </label>
        <select
          id="ticket-style"
          className="form-select form-select-sm"
          value={settings.style}
          onChange={(e) => change({ style: e.target.value === 'text' ? 'text' : 'graphic' })}
        >
          <option value="graphic">Graphique (recommandé : caractères nets et lisibles)</option>
          <option value="text">Texte (imprimantes qui n'impriment pas le graphique)</option>
        </select>
      </div>
      {graphic && (
        <div className="mb-2">
          <label htmlFor="ticket-scale" className="form-label fs-13 mb-1">
            Taille des caractères
          </label>
          <select
            id="ticket-scale"
            className="form-select form-select-sm"
            value={settings.scale}
            onChange={(e) => change({ scale: Number(e.target.value) })}
          >
            {TICKET_SCALES.map((s) => (
              <option key={s} value={s}>
                {TICKET_SCALE_LABELS[s]}
              </option>
            ))}
          </select>
        </div>
      )}
      {graphic && !automatic && (
        <div className="mb-2">
          <div className="row g-2">
            <MarginField id="ticket-left" label="Marge de gauche (mm)" value={settings.leftMm} onSave={(v) => change({ leftMm: v })} />
            <MarginField id="ticket-right" label="Marge de droite (mm)" value={settings.rightMm} onSave={(v) => change({ rightMm: v })} />
          </div>
          <p className="text-muted fs-12 mt-1 mb-0">
            0 : sans marge. Le ticket est imprimé sur la largeur du rouleau moins ces marges. Si le bord droit est coupé,
            augmentez la marge de droite : la zone imprimable d'un rouleau de 58 mm est souvent de 48 mm seulement.
          </p>
        </div>
      )}
      <button
        type="button"
        className="btn btn-sm btn-soft-primary"
        onClick={() => {
          const job = graphic ? printTicket(SAMPLE_RECEIPT, SAMPLE_TEXT_TICKET) : printTextTicket(SAMPLE_TEXT_TICKET);
          job.catch((error: unknown) => console.warn(error));
        }}
      >
        Imprimer un ticket d'essai
      </button>
    </div>
  );
}
