// The floating quick-action panel (Ctrl+Space): a two-letter code box, the fixed actions and the
// ones the device's users picked.
import { useEffect, useMemo, useRef, useState, type ChangeEvent, type CSSProperties } from 'react';
import { useNavigate } from 'react-router-dom';
import { Modal } from './components';
import { shortcutCodeOf, userShortcuts } from './menus';
import type { User } from './records';

export interface QuickAction {
  id: string;
  label: string;
  icon: string;
  to: string;
  roles?: string[];
}

export const MANAGER_ROLES = ['manager', 'admin'];

export const FIXED_QUICK_ACTIONS: QuickAction[] = [
  { id: 'sale', label: 'Nouvelle vente', icon: 'ri-cash-line', to: '/pos' },
  { id: 'product', label: 'Nouveau produit', icon: 'ri-add-box-line', to: '/products/new', roles: MANAGER_ROLES },
];

export const OPTIONAL_QUICK_ACTIONS: QuickAction[] = [
  { id: 'dashboard', label: 'Tableau de bord', icon: 'ri-dashboard-2-line', to: '/', roles: MANAGER_ROLES },
  { id: 'customers', label: 'Clients', icon: 'ri-user-3-line', to: '/customers' },
  { id: 'expenses', label: 'Dépenses', icon: 'ri-bank-card-line', to: '/expenses', roles: MANAGER_ROLES },
  { id: 'online-orders', label: 'Commandes en ligne', icon: 'ri-shopping-cart-2-line', to: '/online/orders', roles: MANAGER_ROLES },
  { id: 'delivery', label: 'Livraisons B2C', icon: 'ri-truck-line', to: '/delivery', roles: MANAGER_ROLES },
  { id: 'stock-movements', label: 'Mouvements de stock', icon: 'ri-stack-line', to: '/stock/movements', roles: MANAGER_ROLES },
  { id: 'purchase-orders', label: 'Bons de commande', icon: 'ri-shopping-bag-3-line', to: '/suppliers/orders', roles: MANAGER_ROLES },
];

export const DEFAULT_QUICK_ACTIONS = ['dashboard', 'customers'];
export const QUICK_ACTIONS_STORAGE_KEY = 'durnam_quick_actions';

export function isQuickActionAllowed(user: User | null, action: QuickAction): boolean {
  return !action.roles || (!!user && action.roles.includes(user.role));
}

export function readQuickActionChoice(): string[] {
  try {
    const raw = localStorage.getItem(QUICK_ACTIONS_STORAGE_KEY);
    if (raw === null) return [...DEFAULT_QUICK_ACTIONS];
    const stored: unknown = JSON.parse(raw);
    if (!Array.isArray(stored)) return [...DEFAULT_QUICK_ACTIONS];
    const known = new Set(OPTIONAL_QUICK_ACTIONS.map((a) => a.id));
    return stored.filter((id): id is string => typeof id === 'string' && known.has(id));
  } catch {
    return [...DEFAULT_QUICK_ACTIONS];
  }
}

export function saveQuickActionChoice(ids: string[]): void {
  try {
    localStorage.setItem(QUICK_ACTIONS_STORAGE_KEY, JSON.stringify(ids));
  } catch {
    // The choice then lasts until the page is left.
  }
}

export function visibleQuickActions(user: User | null, chosen: string[]): QuickAction[] {
  return [
    ...FIXED_QUICK_ACTIONS.filter((a) => isQuickActionAllowed(user, a)),
    ...OPTIONAL_QUICK_ACTIONS.filter((a) => chosen.includes(a.id) && isQuickActionAllowed(user, a)),
  ];
}

export function customisableQuickActions(user: User | null): QuickAction[] {
  return OPTIONAL_QUICK_ACTIONS.filter((a) => isQuickActionAllowed(user, a));
}

type PanelState = 'closed' | 'open' | 'closing';

// Longer than the closing animation; removes the panel should the animation never report its end.
const CLOSE_FALLBACK_MS = 400;

export function QuickActions({ user }: { user: User }) {
  const navigate = useNavigate();
  const [state, setState] = useState<PanelState>('closed');
  const [chosen, setChosen] = useState<string[]>(readQuickActionChoice);
  const [code, setCode] = useState('');
  const [unknownCode, setUnknownCode] = useState(false);
  const [customising, setCustomising] = useState(false);
  const panelRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const stateRef = useRef(state);
  stateRef.current = state;

  const shortcuts = useMemo(() => userShortcuts(user), [user]);
  const actions = visibleQuickActions(user, chosen);
  const customisable = customisableQuickActions(user);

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
