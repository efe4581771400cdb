import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { filterOptions, fold } from './SearchSelect';
import { SearchSelect, type SearchSelectOption } from './index';

afterEach(cleanup);

const OPTIONS: SearchSelectOption[] = [
  { value: '1', label: 'Élevé', hint: 'CL-001' },
  { value: '2', label: 'Boulangerie Kaloum', hint: 'Conakry' },
  { value: '3', label: 'Ciment', hint: 'sac 50 kg' },
];

describe('SearchSelect filter', () => {
  it('ignores case and accents on label and hint', () => {
    expect(fold('Élevé')).toBe('eleve');
    expect(filterOptions(OPTIONS, 'eleve').map((o) => o.value)).toEqual(['1']);
    expect(filterOptions(OPTIONS, 'CONAKRY').map((o) => o.value)).toEqual(['2']);
    expect(filterOptions(OPTIONS, 'kg').map((o) => o.value)).toEqual(['3']);
    expect(filterOptions(OPTIONS, '')).toHaveLength(3);
  });
});

function Owner({ initial = '', clearable = false }: { initial?: string; clearable?: boolean }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <SearchSelect id="s" value={value} onChange={setValue} options={OPTIONS} clearable={clearable} />
      <output data-testid="value">{value}</output>
      <button>ailleurs</button>
    </>
  );
}

const key = (el: Element, k: string) => act(() => void fireEvent.keyDown(el, { key: k }));

describe('SearchSelect', () => {
  it('chooses with the keyboard and shows the chosen label when closed', () => {
    render(<Owner />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    expect(input.placeholder).toBe('— choisir —');
    expect(input.getAttribute('aria-controls')).toBe('s-list');
    act(() => input.focus());
    expect(screen.getByRole('listbox').id).toBe('s-list');
    key(input, 'ArrowDown');
    key(input, 'ArrowDown');
    key(input, 'ArrowDown'); // stops at the last
    key(input, 'Enter');
    expect(screen.getByTestId('value').textContent).toBe('3');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(input.value).toBe('Ciment');
    expect(input.title).toBe('Ciment');
  });

  it('filters while typing, says when nothing matches, Escape keeps the value', () => {
    render(<Owner initial="2" />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    act(() => input.focus());
    const highlighted = screen.getByRole('option', { selected: true });
    expect(highlighted.className).toContain('active');
    fireEvent.change(input, { target: { value: 'ELEV' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['ÉlevéCL-001']);
    expect(screen.getByRole('option').title).toBe('Élevé · CL-001');
    fireEvent.change(input, { target: { value: 'zzz' } });
    expect(screen.getByRole('listbox').textContent).toBe('Aucun résultat');
    key(input, 'Escape');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(input.value).toBe('Boulangerie Kaloum');
    expect(screen.getByTestId('value').textContent).toBe('2');
  });

  it('a press outside closes without change; the clear button empties the value', () => {
    render(<Owner initial="9" clearable />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    expect(input.value).toBe('');
    const clear = screen.getByRole('button', { name: 'Effacer' });
    expect(clear.tabIndex).toBe(-1);
    act(() => input.focus());
    fireEvent.mouseDown(screen.getByText('ailleurs'));
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByTestId('value').textContent).toBe('9');
    fireEvent.click(clear);
    expect(screen.getByTestId('value').textContent).toBe('');
    expect(screen.queryByRole('button', { name: 'Effacer' })).toBeNull();
  });
});
