// "Imprimante de tickets" in « Réglages du poste »: each change is saved at once and serves the
// next print. In the desktop shell it lists the printers and shows the page their driver gives.
import { useEffect, useState } from 'react';
import { CheckField, SelectField, TextInput, type SelectOption } from '../core/components';
import { isDesktopShell } from '../core/desktop';
import { formatMm } from '../core/format';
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

const PAPER_OPTIONS = TICKET_PAPER_WIDTHS.map((w) => ({ value: w, label: formatMm(w) }));
const SCALE_OPTIONS = TICKET_SCALES.map((s) => ({ value: s, label: TICKET_SCALE_LABELS[s] }));
const STYLE_OPTIONS: SelectOption<TicketSettings['style']>[] = [
  { value: 'graphic', label: 'Graphique (recommandé : caractères nets et lisibles)' },
  { value: 'text', label: "Texte (imprimantes qui n'impriment pas le graphique)" },
];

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
      <TextInput
        id={id}
        type="number"
        className="form-control-sm"
        min={0}
        max={MAX_MARGIN_MM}
        step={0.5}
        value={draft}
        onChange={setDraft}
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
        <SelectField
          small
          label="Imprimante"
          id="ticket-printer-name"
          value={settings.printer}
          options={[{ value: '', label: DEFAULT_PRINTER_LABEL + defaultName }, ...choices.map((n) => ({ value: n, label: n }))]}
          onChange={(printer) => change({ printer })}
        />
      )}
      {!desktop && (
        <p className="text-muted fs-12" data-testid="browser-print-note">
          Le ticket s'imprime avec la fenêtre d'impression de votre navigateur : choisissez-y l'imprimante de tickets (le
          navigateur retient la dernière utilisée), laissez les marges sur « Aucune » et n'activez pas « En-têtes et pieds
          de page ». La page a déjà la taille du ticket.
        </p>
      )}
      {desktop && (
        <CheckField
          small
          id="ticket-auto"
          label="Régler la largeur et les marges d'après l'imprimante (recommandé)"
          checked={settings.auto}
          onChange={(auto) => change({ auto })}
        />
      )}
      {desktop && settings.auto && (
        <p className="small text-muted fs-12" data-testid="ticket-detected">
          {derived && geometry
            ? `Le pilote annonce un rouleau de ${formatMm(Math.round(geometry.paper_mm))} avec ${formatMm(geometry.printable_mm)} imprimables : le ticket est mis sur ${formatMm(derived.paperMm)}, marge de gauche ${formatMm(derived.leftMm)}, marge de droite ${formatMm(derived.rightMm)}.`
            : NO_GEOMETRY}
        </p>
      )}
      {!automatic && (
        <SelectField
          small
          label="Largeur du rouleau"
          id="ticket-paper"
          value={settings.paperMm}
          options={PAPER_OPTIONS}
          onChange={(paperMm) => change({ paperMm })}
        />
      )}
      <SelectField
        small
        label="Mise en page"
        id="ticket-style"
        value={settings.style}
        options={STYLE_OPTIONS}
        onChange={(style) => change({ style })}
      />
      {graphic && (
        <SelectField
          small
          label="Taille des caractères"
          id="ticket-scale"
          value={settings.scale}
          options={SCALE_OPTIONS}
          onChange={(scale) => change({ scale })}
        />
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
