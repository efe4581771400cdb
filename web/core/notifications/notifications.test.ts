import { describe, expect, it } from 'vitest';
import {
  badgeText,
  distinctTypeLabels,
  filterNotifications,
  notificationLevel,
  notificationLink,
  type Notification,
} from './notifications';

const n = (type: string, severity: string, title: string, message = '', customer_id?: string): Notification => ({
  type,
  severity,
  title,
  message,
  customer_id,
});

describe('notifications', () => {
  it.each([
    ['danger', 'danger'],
    ['critical', 'danger'],
    ['warning', 'warning'],
    ['info', 'info'],
    ['low', 'info'],
    ['', 'info'],
  ])('severity %s counts as %s', (severity, level) => {
    expect(notificationLevel(n('low_stock', severity, 't'))).toBe(level);
  });

  it.each([
    [0, '0'],
    [9, '9'],
    [10, '9+'],
    [42, '9+'],
  ])('%i alerts give the badge %s', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });

  it('follow each kind to its screen', () => {
    expect(notificationLink(n('low_stock', 'warning', 't'))).toEqual({ to: '/stock', label: 'Voir le stock' });
    expect(notificationLink(n('high_credit', 'danger', 't', '', '17'))).toEqual({ to: '/customers/17', label: 'Voir la fiche client' });
    expect(notificationLink(n('high_credit', 'danger', 't'))).toBeNull();
    expect(notificationLink(n('credit_summary', 'info', 't'))).toEqual({ to: '/distribution/credit', label: 'Voir les créances' });
    expect(notificationLink(n('other', 'info', 't'))).toBeNull();
  });

  it('give one type label for both credit kinds', () => {
    expect(distinctTypeLabels([n('high_credit', 'danger', 'a'), n('credit_summary', 'info', 'b')])).toEqual(['Créances']);
    expect(distinctTypeLabels([n('custom', 'x', 'a'), n('low_stock', 'x', 'b'), n('custom', 'y', 'c')])).toEqual(['custom', 'Stock']);
  });

  it('filter by urgency, type and text whatever the case', () => {
    const items = [
      n('low_stock', 'warning', 'Stock bas', 'Riz parfumé : 3 sacs'),
      n('high_credit', 'critical', 'Crédit élevé', 'BOUTIQUE DIALLO doit 2 000 000 GNF', '4'),
      n('credit_summary', 'info', 'Créances', '12 clients'),
    ];
    const titles = (level: 'all' | 'danger' | 'warning' | 'info', type: string, search: string) =>
      filterNotifications(items, { level, type, search }).map((x) => x.title);
    expect(titles('all', 'all', '')).toEqual(['Stock bas', 'Crédit élevé', 'Créances']);
    expect(titles('danger', 'all', '')).toEqual(['Crédit élevé']);
    expect(titles('all', 'Créances', '')).toEqual(['Crédit élevé', 'Créances']);
    expect(titles('all', 'all', '  RIZ ')).toEqual(['Stock bas']);
    expect(titles('all', 'all', 'diallo')).toEqual(['Crédit élevé']);
    expect(titles('warning', 'Créances', '')).toEqual([]);
  });
});
