import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { BellMenu } from './NotificationsBell';
import type { Notification } from './notifications';

afterEach(cleanup);

const alerts = (count: number): Notification[] =>
  Array.from({ length: count }, (_, i) => ({
    type: 'high_credit',
    severity: i === 0 ? 'critical' : 'warning',
    title: `Créance élevée ${i + 1}`,
    message: `Client ${i + 1} doit 1 500 000 GNF.`,
    customer_id: String(i + 1),
  }));

function renderBell(items: Notification[]) {
  render(
    <MemoryRouter>
      <BellMenu items={items} onRefresh={() => Promise.resolve()} />
    </MemoryRouter>,
  );
  return screen.getByRole('button', { name: /Alertes/ });
}

describe('BellMenu', () => {
  it.each([
    [0, null],
    [1, '1alertes'],
    [9, '9alertes'],
    [10, '9+alertes'],
  ])('with %i alerts shows the badge %s', (count, badge) => {
    renderBell(alerts(count));
    expect(screen.queryByTestId('notifications-badge')?.textContent ?? null).toBe(badge);
  });

  it('lists the alerts with their urgency and opens the dialog from the drop-down', () => {
    fireEvent.click(renderBell(alerts(10)));
    const dropdown = screen.getByTestId('notifications-dropdown');
    expect(dropdown.querySelector('h6')?.textContent).toBe('Alertes (10)');
    expect(dropdown.querySelectorAll('.notification-dot.bg-danger')).toHaveLength(1);
    expect(dropdown.querySelectorAll('.notification-dot.bg-warning')).toHaveLength(9);
    fireEvent.click(screen.getByTestId('notifications-see-all'));
    expect(screen.queryByTestId('notifications-dropdown')).toBeNull();
    expect(screen.getByTestId('notifications-dialog')).toBeTruthy();
    expect(screen.getByRole('heading', { level: 5 }).textContent).toBe('Notifications (10)');
  });

  it('closes the drop-down on a press outside', () => {
    fireEvent.click(renderBell(alerts(2)));
    expect(screen.getByTestId('notifications-dropdown')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId('notifications-dropdown')).toBeNull();
  });
});
