// The quick actions of the panel, from the areas' routes: the route gives the path and who may
// use the action; this file fixes only the order.
import type { AreaRoute } from '../core/area';
import {
  QUICK_ACTIONS_STORAGE_KEY,
  customisableQuickActions as customisableIn,
  isQuickActionAllowed,
  readQuickActionChoice as readChoiceOf,
  saveQuickActionChoice,
  visibleQuickActions as visibleIn,
  type QuickAction,
  type QuickActionTable,
} from '../core/QuickActions';
import type { User } from '../core/records';
import { ALL_ROUTES } from './areas';

export { MANAGER_ROLES } from '../core/auth';
export { QUICK_ACTIONS_STORAGE_KEY, isQuickActionAllowed, saveQuickActionChoice, type QuickAction };

const FIXED_ORDER = ['sale', 'product'];
const OPTIONAL_ORDER = ['dashboard', 'customers', 'expenses', 'online-orders', 'delivery', 'stock-movements', 'purchase-orders'];
export const DEFAULT_QUICK_ACTIONS = ['dashboard', 'customers'];

export function quickActionTable(routes: readonly AreaRoute[]): QuickActionTable {
  const declared = new Map<string, { action: QuickAction; fixed: boolean }>();
  for (const route of routes) {
    const entry = route.quickAction;
    if (!entry) continue;
    if (declared.has(entry.id)) throw new Error(`Action rapide ${entry.id} déclarée deux fois`);
    const roles = typeof route.open === 'string' ? undefined : route.open;
    const action: QuickAction = { id: entry.id, label: entry.label, icon: entry.icon, to: route.path, ...(roles ? { roles } : {}) };
    declared.set(entry.id, { action, fixed: !!entry.fixed });
  }
  const pick = (ids: string[], fixed: boolean) =>
    ids.map((id) => {
      const found = declared.get(id);
      if (!found || found.fixed !== fixed) throw new Error(`Action rapide ${id} introuvable`);
      declared.delete(id);
      return found.action;
    });
  const table = { fixed: pick(FIXED_ORDER, true), optional: pick(OPTIONAL_ORDER, false), defaults: DEFAULT_QUICK_ACTIONS };
  if (declared.size > 0) throw new Error(`Actions rapides non placées : ${[...declared.keys()].join(', ')}`);
  return table;
}

export const QUICK_ACTIONS: QuickActionTable = quickActionTable(ALL_ROUTES);
export const FIXED_QUICK_ACTIONS = QUICK_ACTIONS.fixed;
export const OPTIONAL_QUICK_ACTIONS = QUICK_ACTIONS.optional;

export function readQuickActionChoice(): string[] {
  return readChoiceOf(QUICK_ACTIONS);
}

export function visibleQuickActions(user: User | null, chosen: string[]): QuickAction[] {
  return visibleIn(QUICK_ACTIONS, user, chosen);
}

export function customisableQuickActions(user: User | null): QuickAction[] {
  return customisableIn(QUICK_ACTIONS, user);
}
