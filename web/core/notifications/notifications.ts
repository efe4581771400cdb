// What the alerts of the top bar mean: urgency, type label and the screen that follows them up.

export interface Notification {
  type: string;
  severity: string;
  title: string;
  message: string;
  customer_id?: string;
}

export type NotificationLevel = 'danger' | 'warning' | 'info';

export const NOTIFICATION_LEVELS: Record<NotificationLevel, { label: string; dot: string; icon: string }> = {
  danger: { label: 'Urgent', dot: 'bg-danger', icon: 'ri-error-warning-line text-danger' },
  warning: { label: 'À surveiller', dot: 'bg-warning', icon: 'ri-alert-line text-warning' },
  info: { label: 'Information', dot: 'bg-info', icon: 'ri-information-line text-info' },
};

const TYPE_LABELS: Record<string, string> = {
  low_stock: 'Stock',
  high_credit: 'Créances',
  credit_summary: 'Créances',
};

export const NOTIFICATIONS_POLL_MS = 60_000;

export function notificationLevel(n: Notification): NotificationLevel {
  if (n.severity === 'danger' || n.severity === 'critical') return 'danger';
  if (n.severity === 'warning') return 'warning';
  return 'info';
}

export function notificationTypeLabel(n: Notification): string {
  return TYPE_LABELS[n.type] ?? n.type;
}

export function notificationLink(n: Notification): { to: string; label: string } | null {
  if (n.type === 'low_stock') return { to: '/stock', label: 'Voir le stock' };
  if (n.type === 'high_credit' && n.customer_id) return { to: `/customers/${n.customer_id}`, label: 'Voir la fiche client' };
  if (n.type === 'credit_summary') return { to: '/distribution/credit', label: 'Voir les créances' };
  return null;
}

export function badgeText(count: number): string {
  return count > 9 ? '9+' : String(count);
}

export interface NotificationFilters {
  level: 'all' | NotificationLevel;
  type: string; // 'all' or a type label
  search: string;
}

export function filterNotifications(items: Notification[], filters: NotificationFilters): Notification[] {
  const search = filters.search.trim().toLowerCase();
  return items.filter(
    (n) =>
      (filters.level === 'all' || notificationLevel(n) === filters.level) &&
      (filters.type === 'all' || notificationTypeLabel(n) === filters.type) &&
      (search === '' || `${n.title} ${n.message}`.toLowerCase().includes(search)),
  );
}

export function distinctTypeLabels(items: Notification[]): string[] {
  return [...new Set(items.map(notificationTypeLabel))];
}
