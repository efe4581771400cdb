import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { placeMenu } from './RowActions';
import { withCacheBreaker } from './PhotoUpload';
import { PhotoUpload, RowActionItem, RowActions } from './index';

afterEach(cleanup);
const FUTURE = { v7_startTransition: true, v7_relativeSplatPath: true };
const VIEW = { width: 1000, height: 800 };

describe('row menu placement', () => {
  it.each([
    ['under the button, right edges aligned', { top: 100, right: 600, bottom: 130 }, { left: 380, top: 134 }],
    ['shifted left at the right edge', { top: 100, right: 995, bottom: 130 }, { left: 772, top: 134 }],
    ['kept 8 px from the left', { top: 100, right: 100, bottom: 130 }, { left: 8, top: 134 }],
    ['upwards near the bottom', { top: 700, right: 600, bottom: 730 }, { left: 380, top: 496 }],
    ['never above the top', { top: 150, right: 600, bottom: 180 }, { left: 380, top: 184 }],
  ])('%s', (_name, anchor, place) => {
    expect(placeMenu(anchor, { width: 220, height: 200 }, VIEW)).toEqual(place);
  });

  it('a tall menu that fits neither way stays 8 px from the top', () => {
    expect(placeMenu({ top: 300, right: 600, bottom: 330 }, { width: 220, height: 700 }, VIEW).top).toBe(8);
  });
});

describe('RowActions', () => {
  it('renders nothing when every entry is conditional and false', () => {
    const done = true;
    const { container } = render(
      <RowActions>
        {!done && <RowActionItem icon="ri-check-line" label="Confirmer" />}
        {!done && <RowActionItem icon="ri-close-line" label="Annuler" tone="danger" />}
      </RowActions>,
    );
    expect(container.innerHTML).toBe('');
  });

  it('opens without reaching the row, runs the entry, then closes', () => {
    const clicks: string[] = [];
    render(
      <MemoryRouter future={FUTURE}>
        <table>
          <tbody>
            <tr onClick={() => clicks.push('row')}>
              <td>
                <RowActions>
                  <RowActionItem icon="ri-eye-line" label="Voir" to="/orders/3" testId="voir" />
                  <RowActionItem icon="ri-delete-bin-line" label="Supprimer" tone="danger" onClick={() => clicks.push('delete')} />
                  <RowActionItem icon="ri-lock-line" label="Bloqué" disabled />
                </RowActions>
              </td>
            </tr>
          </tbody>
        </table>
      </MemoryRouter>,
    );
    const button = screen.getByTestId('row-actions');
    fireEvent.click(button);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    const menu = screen.getByTestId('row-actions-menu');
    expect(menu.parentElement).toBe(document.body);
    expect(screen.getByTestId('voir').getAttribute('href')).toBe('/orders/3');
    const remove = screen.getByRole('menuitem', { name: 'Supprimer' });
    expect(remove.className).toContain('text-danger');
    expect(screen.getByRole('menuitem', { name: 'Bloqué' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('menuitem', { name: 'Voir' }).querySelector('i')!.className).toBe('ri-eye-line text-secondary');
    fireEvent.click(remove);
    expect(clicks).toEqual(['delete']);
    expect(screen.queryByTestId('row-actions-menu')).toBeNull();
  });

  it('closes on Escape (focus back to the button), on a press outside and once a scroll takes its button out of view', () => {
    render(
      <RowActions>
        <RowActionItem icon="ri-eye-line" label="Voir" />
      </RowActions>,
    );
    const button = screen.getByTestId('row-actions');
    let buttonTop = 300;
    button.getBoundingClientRect = () => ({ top: buttonTop, bottom: buttonTop + 30, right: 600 }) as DOMRect;
    fireEvent.click(button);
    act(() => void fireEvent.keyDown(document, { key: 'Escape' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(button);
    fireEvent.click(button);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();

    // A scroll that leaves the button in view (one still under way as the menu opens) moves the
    // menu with it; one that takes the button out of view closes it.
    fireEvent.click(button);
    expect(screen.getByRole('menu').style.top).toBe('334px');
    buttonTop = 120;
    act(() => void fireEvent.scroll(document.body));
    expect(screen.getByRole('menu').style.top).toBe('154px');
    buttonTop = -40;
    act(() => void fireEvent.scroll(document.body));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('PhotoUpload', () => {
  it('adds its cache-breaker with & when the address has a query', () => {
    expect(withCacheBreaker('/api/v1/media/p.png', 0)).toBe('/api/v1/media/p.png?v=0');
    expect(withCacheBreaker('/api/v1/media/p.png?w=80', 2)).toBe('/api/v1/media/p.png?w=80&v=2');
  });

  it('a wide box is half as high; a failed upload shows the error and lets the same file again', async () => {
    render(<PhotoUpload onUpload={() => Promise.reject(new Error('Fichier trop lourd.'))} rounded={false} size={120} />);
    const box = screen.getByTestId('photo-upload');
    expect([box.style.width, box.style.height]).toEqual(['120px', '60px']);
    expect(box.title).toBe('Cliquer pour changer la photo');
    // The file field is made once the pointer comes over the photo.
    expect(document.querySelector('input[type=file]')).toBeNull();
    fireEvent.pointerEnter(box);
    const input = document.querySelector('input[type=file]') as HTMLInputElement;
    expect(input.accept).toBe('.jpg,.jpeg,.png,.webp');
    const file = new File(['x'], 'p.png', { type: 'image/png' });
    await act(async () => {
      fireEvent.change(input, { target: { files: [file] } });
    });
    expect(await screen.findByText('Fichier trop lourd.')).toBeTruthy();
    expect(input.value).toBe('');
  });
});
