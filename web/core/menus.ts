// The two side menus and the two-letter codes that every entry carries. The side menu, the
// quick-action code box and the page titles all read their entries from here.
import { hasPermission } from './auth';
import { isDesktopShell } from './desktop';
import type { User } from './records';

export interface MenuTitle {
  kind: 'title';
  label: string;
}

export interface MenuLink {
  kind: 'link';
  code: string;
  to: string;
  label: string;
  icon: string;
  end?: boolean;
  permission?: string;
  desktopHidden?: boolean;
}

export interface MenuChild {
  code: string;
  to: string;
  label: string;
  end?: boolean;
  hint?: string;
  permission?: string;
  desktopHidden?: boolean;
}

export interface MenuGroup {
  kind: 'group';
  key: string;
  code: string;
  label: string;
  icon: string;
  children: MenuChild[];
  desktopHidden?: boolean;
}

export type MenuItem = MenuTitle | MenuLink | MenuGroup;

export interface ShortcutEntry {
  code: string;
  label: string;
  to: string;
  group: boolean;
}

export const cashierMenu: MenuItem[] = [
  { kind: 'title', label: 'Ventes' },
  { kind: 'link', code: 'ca', to: '/pos', label: 'Caisse', icon: 'ri-cash-line', end: true },
  { kind: 'link', code: 'hi', to: '/pos/history', label: 'Historique des ventes', icon: 'ri-history-line' },
  { kind: 'link', code: 'cl', to: '/customers', label: 'Clients', icon: 'ri-user-3-line' },
];

export const backOfficeMenu: MenuItem[] = [
  { kind: 'link', code: 'td', to: '/', label: 'Tableau de bord', icon: 'ri-dashboard-2-line', end: true },
  { kind: 'link', code: 'rp', to: '/reports', label: 'Rapports', icon: 'ri-bar-chart-box-line' },
  { kind: 'title', label: 'Commerce' },
  {
    kind: 'group',
    key: 'products',
    code: 'pr',
    label: 'Produits',
    icon: 'ri-box-3-line',
    children: [
      { code: 'pl', to: '/products', label: 'Liste des produits', end: true },
      { code: 'pc', to: '/products/settings', label: 'Catégories & Marques' },
      { code: 'vh', to: '/vehicles', label: 'Véhicules & compatibilité' },
    ],
  },
  {
    kind: 'group',
    key: 'sales',
    code: 've',
    label: 'Ventes',
    icon: 'ri-cash-line',
    children: [
      {
        code: 'nv',
        to: '/sales/new',
        label: 'Nouvelle vente',
        end: true,
        desktopHidden: true,
        hint: 'Choisir le client, puis vente comptoir, devis/facture ou commande à livrer.',
      },
      { code: 'ca', to: '/pos', label: 'Caisse (comptoir)', end: true },
      { code: 'fa', to: '/invoicing', label: 'Devis & factures' },
      { code: 'cg', to: '/distribution/orders', label: 'Commandes clients', end: true },
      {
        code: 'li',
        to: '/delivery',
        label: 'Bons de livraison',
        end: true,
        hint: 'Toutes les livraisons (commandes et à domicile), suivi des livreurs.',
      },
      { code: 'en', to: '/distribution/credit', label: 'Encours & créances' },
      { code: 'hi', to: '/pos/history', label: 'Historique des ventes' },
      { code: 'co', to: '/online/orders', label: 'Commandes en ligne' },
      {
        code: 'tn',
        to: '/distribution/tournees',
        label: 'Tournées',
        hint: 'Vente itinérante (porte-à-porte) : sortie de stock, livraisons en route, clôture au retour.',
      },
    ],
  },
  { kind: 'link', code: 'cl', to: '/customers', label: 'Clients', icon: 'ri-user-3-line' },
  { kind: 'link', code: 'pm', to: '/promotions', label: 'Promotions', icon: 'ri-price-tag-3-line' },
  { kind: 'link', code: 'fi', to: '/loyalty', label: 'Fidélité', icon: 'ri-medal-line' },
  { kind: 'title', label: 'Operations' },
  {
    kind: 'group',
    key: 'production',
    code: 'pd',
    label: 'Production',
    icon: 'ri-settings-4-line',
    children: [
      { code: 'of', to: '/production/orders', label: 'Ordres de fabrication', end: true },
      { code: 'lo', to: '/production/batches', label: 'Lots de production' },
      {
        code: 'nm',
        to: '/production/boms',
        label: 'Nomenclatures',
        end: true,
        hint: 'Recette de fabrication : matières et quantités nécessaires pour produire un article.',
      },
      { code: 'pa', to: '/production/plan', label: 'Plan de production' },
      { code: 'vc', to: '/production/consolidated', label: 'Vue consolidée' },
    ],
  },
  {
    kind: 'group',
    key: 'stock',
    code: 'st',
    label: 'Stock',
    icon: 'ri-stack-line',
    children: [
      { code: 'sn', to: '/stock', label: 'Niveaux de stock', end: true },
      { code: 'sm', to: '/stock/movements', label: 'Mouvements' },
    ],
  },
  {
    kind: 'group',
    key: 'suppliers',
    code: 'fo',
    label: 'Fournisseurs',
    icon: 'ri-shopping-bag-3-line',
    children: [
      { code: 'fl', to: '/suppliers', label: 'Liste fournisseurs', end: true },
      { code: 'bc', to: '/suppliers/orders', label: 'Bons de commande' },
      { code: 'rg', to: '/suppliers/accounts', label: 'Règlements & comptes' },
      { code: 'pv', to: '/suppliers/forecast', label: 'Prévision réappro' },
    ],
  },
  { kind: 'title', label: 'Finances' },
  {
    kind: 'group',
    key: 'treasury',
    code: 'tr',
    label: 'Trésorerie',
    icon: 'ri-wallet-3-line',
    children: [
      { code: 'tc', to: '/treasury/accounts', label: 'Comptes', end: true },
      { code: 'gl', to: '/treasury/ledger', label: 'Grand livre' },
      { code: 'ti', to: '/treasury/third-parties', label: 'Tiers (agents, cambistes)' },
    ],
  },
  {
    kind: 'group',
    key: 'fx',
    code: 'bd',
    label: 'Bureau de change',
    icon: 'ri-exchange-dollar-line',
    children: [
      { code: 'oc', to: '/fx', label: 'Opérations de change', end: true },
      { code: 'dt', to: '/fx/tiers', label: 'Tiers en devise' },
      { code: 'tx', to: '/currency', label: 'Taux & convertisseur' },
    ],
  },
  { kind: 'link', code: 'dp', to: '/expenses', label: 'Dépenses', icon: 'ri-bank-card-line' },
  { kind: 'link', code: 'cm', to: '/commissions', label: 'Commissions', icon: 'ri-hand-coin-line' },
  { kind: 'link', code: 'pi', to: '/payroll', label: 'Paie & primes', icon: 'ri-user-settings-line' },
  { kind: 'link', code: 'rh', to: '/reprise', label: "Reprise d'historique", icon: 'ri-history-line' },
  { kind: 'title', label: 'Paramètres' },
  {
    kind: 'group',
    key: 'settings',
    code: 'pt',
    label: 'Paramètres',
    icon: 'ri-settings-3-line',
    children: [
      { code: 'ep', to: '/company', label: 'Profil entreprise', end: true, permission: 'settings.manage' },
      { code: 'im', to: '/settings/import', label: 'Import de données' },
      { code: 'us', to: '/users', label: 'Utilisateurs', permission: 'users.manage' },
      { code: 'wa', to: '/whatsapp', label: 'WhatsApp' },
      { code: 'ma', to: '/stores', label: 'Magasins' },
    ],
  },
];

type Visibility = Pick<MenuLink, 'permission' | 'desktopHidden'>;

export function isMenuEntryVisible(user: User | null, entry: Visibility): boolean {
  if (entry.desktopHidden && isDesktopShell()) return false;
  if (entry.permission && !hasPermission(user, entry.permission)) return false;
  return true;
}

export function filterMenu(menu: MenuItem[], user: User | null): MenuItem[] {
  const kept: MenuItem[] = [];
  for (const item of menu) {
    if (item.kind === 'title') {
      kept.push(item);
    } else if (item.kind === 'link') {
      if (isMenuEntryVisible(user, item)) kept.push(item);
    } else {
      if (item.desktopHidden && isDesktopShell()) continue;
      const children = item.children.filter((child) => isMenuEntryVisible(user, child));
      if (children.length > 0) kept.push({ ...item, children });
    }
  }
  // A heading with nothing under it is dropped.
  return kept.filter((item, i) => item.kind !== 'title' || (i + 1 < kept.length && kept[i + 1].kind !== 'title'));
}

export function flattenMenu(menu: MenuItem[]): ShortcutEntry[] {
  const entries: ShortcutEntry[] = [];
  for (const item of menu) {
    if (item.kind === 'link') {
      entries.push({ code: item.code, label: item.label, to: item.to, group: false });
    } else if (item.kind === 'group') {
      if (item.children.length === 0) continue;
      entries.push({ code: item.code, label: item.label, to: item.children[0].to, group: true });
      for (const child of item.children) entries.push({ code: child.code, label: child.label, to: child.to, group: false });
    }
  }
  return entries;
}

export function shortcutCodeOf(entries: ShortcutEntry[], path: string): string | undefined {
  return entries.find((entry) => !entry.group && entry.to === path)?.code;
}

export function menuOf(user: User | null): MenuItem[] {
  return user?.role === 'cashier' ? cashierMenu : backOfficeMenu;
}

export function userShortcuts(user: User | null): ShortcutEntry[] {
  return flattenMenu(filterMenu(menuOf(user), user));
}

// A child with `end` holds only its own path; another holds its path and everything below it.
export function isPathInGroup(group: MenuGroup, path: string): boolean {
  return group.children.some((child) =>
    child.end ? path === child.to : path === child.to || path.startsWith(child.to + '/'),
  );
}
