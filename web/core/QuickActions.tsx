// The floating quick-action panel (Ctrl+Space): a two-letter code box, the fixed actions and the
// ones the device's users picked.
import { useEffect, useRef, useState, type ChangeEvent, type CSSProperties } from 'react';
import { useNavigate } from 'react-router-dom';
import { Modal } from './components';
import { shortcutCodeOf, type ShortcutEntry } from './menus';
import type { User } from './records';
import { DEVICE_KEYS, readDevice, writeDeviceJson } from './storage';

export interface QuickAction {
  id: string;
  label: string;
  icon: string;
  to: string;
  roles?: readonly string[];
}

// The actions a panel offers: built by web/app from the areas' manifests.
export interface QuickActionTable {
  fixed: readonly QuickAction[];
  optional: readonly QuickAction[];
  defaults: readonly string[];
}

export const QUICK_ACTIONS_STORAGE_KEY = DEVICE_KEYS.quickActions;

export function isQuickActionAllowed(user: User | null, action: QuickAction): boolean {
  return !action.roles || (!!user && action.roles.includes(user.role));
}

// The ids picked on this device, unknown ones dropped; the defaults when nothing readable is kept.
export function readQuickActionChoice(table: QuickActionTable): string[] {
  const raw = readDevice(QUICK_ACTIONS_STORAGE_KEY);
  if (raw === null) return [...table.defaults];
  let stored: unknown;
  try {
    stored = JSON.parse(raw);
  } catch {
    return [...table.defaults];
  }
  if (!Array.isArray(stored)) return [...table.defaults];
  const known = new Set(table.optional.map((a) => a.id));
  return stored.filter((id): id is string => typeof id === 'string' && known.has(id));
}

// A refused storage keeps the choice until the page is left.
export function saveQuickActionChoice(ids: string[]): void {
  writeDeviceJson(QUICK_ACTIONS_STORAGE_KEY, ids);
}

export function visibleQuickActions(table: QuickActionTable, user: User | null, chosen: string[]): QuickAction[] {
  return [
    ...table.fixed.filter((a) => isQuickActionAllowed(user, a)),
    ...table.optional.filter((a) => chosen.includes(a.id) && isQuickActionAllowed(user, a)),
  ];
}

export function customisableQuickActions(table: QuickActionTable, user: User | null): QuickAction[] {
  return table.optional.filter((a) => isQuickActionAllowed(user, a));
}

type PanelState = 'closed' | 'open' | 'closing';

// Longer than the closing animation; removes the panel should the animation never report its end.
const CLOSE_FALLBACK_MS = 400;

interface Props {
  user: User;
  table: QuickActionTable;
  shortcuts: ShortcutEntry[];
}

export function QuickActions({ user, table, shortcuts }: Props) {
  const navigate = useNavigate();
  const [state, setState] = useState<PanelState>('closed');
  const [chosen, setChosen] = useState<string[]>(() => readQuickActionChoice(table));
  const [code, setCode] = useState('');
  const [unknownCode, setUnknownCode] = useState(false);
  const [customising, setCustomising] = useState(false);
  const panelRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const stateRef = useRef(state);
  stateRef.current = state;

  const actions = visibleQuickActions(table, user, chosen);
  const customisable = customisableQuickActions(table, user);

  const open = () => {
    setCode('');
    setUnknownCode(false);
    setState('open');
  };
  const close = () => {
    if (stateRef.current === 'open') setState('closing');
  };
  const toggle = () => {
    if (stateRef.current === 'closed') open();
    else close();
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.code !== 'Space' || !e.ctrlKey || e.altKey || e.metaKey || e.shiftKey || e.repeat) return;
      e.preventDefault();
      toggle();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
    // Installed once: toggle reads the state through its ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (state !== 'open') return;
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node;
      if (panelRef.current?.contains(target) || buttonRef.current?.contains(target)) return;
      close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [state]);

  useEffect(() => {
    if (state !== 'closing') return;
    const timer = window.setTimeout(() => setState('closed'), CLOSE_FALLBACK_MS);
    return () => window.clearTimeout(timer);
  }, [state]);

  const go = (to: string) => {
    close();
    navigate(to);
  };

  const onCodeChange = (e: ChangeEvent<HTMLInputElement>) => {
    const typed = e.target.value.toLowerCase().replace(/\s+/g, '');
    setCode(typed);
    setUnknownCode(false);
    if (typed.length < 2) return;
    const entry = shortcuts.find((s) => s.code === typed);
    if (!entry) {
      setUnknownCode(true);
      return;
    }
    setCode('');
    go(entry.to);
  };

  const toggleChoice = (id: string, checked: boolean) => {
    const next = checked ? [...chosen.filter((c) => c !== id), id] : chosen.filter((c) => c !== id);
    setChosen(next);
    saveQuickActionChoice(next);
  };

  const shown = state !== 'closed';
  let step = 0;
  const delay = () => ({ '--qa-index': step++ }) as CSSProperties;

  return (
    <>
      {shown && (
        <div
          ref={panelRef}
          className={`quick-actions-panel shadow${state === 'closing' ? ' closing' : ''}`}
          data-testid="quick-actions-panel"
          onAnimationEnd={(e) => {
            if (e.target === e.currentTarget && stateRef.current === 'closing') setState('closed');
          }}
        >
          <div className="quick-actions-code">
            <input
              type="text"
              className="form-control form-control-sm"
              aria-label="Code raccourci"
              placeholder="Code (ex. ca pour Caisse)"
              maxLength={2}
              autoComplete="off"
              autoFocus
              value={code}
              onChange={onCodeChange}
            />
            {unknownCode && <div className="text-danger small mt-1">Code inconnu pour votre profil</div>}
          </div>
          <h6 className="quick-actions-heading">Actions rapides</h6>
          {actions.map((action) => {
            const actionCode = shortcutCodeOf(shortcuts, action.to);
            return (
              <button
                key={action.id}
                type="button"
                className="quick-action-item"
                style={delay()}
                onClick={() => go(action.to)}
              >
                <i className={action.icon} />
                <span className="flex-grow-1">{action.label}</span>
                {actionCode && <span className="shortcut-code">{actionCode}</span>}
              </button>
            );
          })}
          {customisable.length > 0 && (
            <button
              type="button"
              className="quick-action-item text-muted"
              style={delay()}
              onClick={() => {
                close();
                setCustomising(true);
              }}
            >
              <i className="ri-equalizer-line" />
              <span className="flex-grow-1">Personnaliser</span>
            </button>
          )}
        </div>
      )}
      <button
        ref={buttonRef}
        type="button"
        className={`quick-actions-button btn btn-primary${state === 'open' ? ' open' : ''}`}
        aria-label="Actions rapides"
        title="Actions rapides (Ctrl+Espace)"
        onClick={toggle}
      >
        <i className={state === 'open' ? 'ri-close-line' : 'ri-flashlight-line'} />
      </button>
      <Modal
        open={customising}
        onClose={() => setCustomising(false)}
        size="sm"
        title="Personnaliser les actions rapides"
        footer={
          <button type="button" className="btn btn-primary" onClick={() => setCustomising(false)}>
            Terminer
          </button>
        }
      >
        <div className="modal-body">
          <p className="text-muted small">Nouvelle vente et Nouveau produit restent toujours disponibles.</p>
          {customisable.map((action) => (
            <div className="form-check mb-2" key={action.id}>
              <input
                className="form-check-input"
                type="checkbox"
                id={`quick-action-${action.id}`}
                checked={chosen.includes(action.id)}
                onChange={(e) => toggleChoice(action.id, e.target.checked)}
              />
              <label className="form-check-label" htmlFor={`quick-action-${action.id}`}>
                <i className={`${action.icon} me-1`} />
                {action.label}
              </label>
            </div>
          ))}
        </div>
      </Modal>
    </>
  );
}
