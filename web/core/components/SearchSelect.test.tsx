import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { SEARCH_SELECT_DRAWN, fold, moreMatchesText, optionMatcher, optionsOf, searchedText } from './SearchSelect';
import { SearchSelect, type SearchSelectOption, type SearchSelectSource } from './index';

afterEach(cleanup);

const OPTIONS: SearchSelectOption[] = [
  { value: '1', label: 'Élevé', hint: 'CL-001' },
  { value: '2', label: 'Boulangerie Kaloum', hint: 'Conakry' },
  { value: '3', label: 'Ciment', hint: 'sac 50 kg' },
];

describe('SearchSelect filter', () => {
  it('ignores case and accents on label and hint', () => {
    expect(fold('Élevé')).toBe('eleve');
    const found = (query: string) => optionMatcher(OPTIONS)(query).drawn;
    expect(found('eleve').map((o) => o.value)).toEqual(['1']);
    expect(found('CONAKRY').map((o) => o.value)).toEqual(['2']);
    expect(found('kg').map((o) => o.value)).toEqual(['3']);
    expect(found('')).toHaveLength(3);
  });

  it.each([
    ['SKU-12 · Riz PARFUMÉ — 25 kg', 'sku-12 · riz parfume — 25 kg'],
    ['SKU-12 · Riz 25 KG', 'sku-12 · riz 25 kg'],
    ['SKU-4-2 · Produit 4 RIZ — V2', 'sku-4-2 · produit 4 riz — v2'],
    ['Prix\u00a0: 5\u202f000 « net »', 'prix\u00a0: 5\u202f000 « net »'],
    // A quad decomposes to its space: not a plain character.
    ['A\u2001B', 'a\u2003b'],
    ['Cafe\u0301 déjà décomposé', 'cafe deja decompose'],
    ['ÇA Œuvre', 'ca œuvre'],
    ['', ''],
  ])('folds %j to %j', (text, folded) => {
    expect(fold(text)).toBe(folded);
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

describe('SearchSelect on a long list', () => {
  const many: SearchSelectOption[] = Array.from({ length: 250 }, (_, i) => ({
    value: String(i),
    label: `Article ${i}`,
    hint: i % 2 === 0 ? 'pair' : 'impair',
  }));

  it('draws at most its cap, says how many more match, and still finds any option', () => {
    const match = optionMatcher(many);
    expect(match('')).toMatchObject({ more: 250 - SEARCH_SELECT_DRAWN });
    expect(match('').drawn).toHaveLength(SEARCH_SELECT_DRAWN);
    expect(match('IMPAIR').drawn.length + match('IMPAIR').more).toBe(125);
    expect(match('article 249')).toEqual({ drawn: [many[249]], more: 0 });
    expect(match('zzz')).toEqual({ drawn: [], more: 0 });
    expect(moreMatchesText(1)).toBe('1 autre résultat : précisez la recherche.');
  });

  // The same list as a source that makes its options on demand, counting what it made.
  function countingSource() {
    const made: number[] = [];
    const source: SearchSelectSource = {
      length: many.length,
      at: (i) => {
        made.push(i);
        return { ...many[i] };
      },
      searched: (i) => searchedText(many[i].label, many[i].hint),
      find: (value) => many.find((o) => o.value === value),
    };
    return { source, made };
  }

  it('takes a source the same way, making only the options it draws', () => {
    const { source, made } = countingSource();
    const match = optionMatcher(source);
    expect(match('')).toEqual(optionMatcher(many)(''));
    expect(made).toHaveLength(SEARCH_SELECT_DRAWN);
    made.length = 0;
    expect(match('IMPAIR').more).toBe(125 - SEARCH_SELECT_DRAWN);
    expect(match('article 249')).toEqual({ drawn: [many[249]], more: 0 });
    expect(made).toHaveLength(SEARCH_SELECT_DRAWN + 1);
  });

  it('over records, finds what the same options as a list find', () => {
    const records = many.map((o) => ({ id: o.value, name: o.label, parity: o.hint! }));
    const source = optionsOf(
      records,
      (r) => r.id,
      (r) => r.name,
      (r) => r.parity,
    );
    for (const query of ['', 'impair', 'article 24', 'zzz']) expect(optionMatcher(source)(query)).toEqual(optionMatcher(many)(query));
    expect(source.find('12')).toEqual(many[12]);
    expect(source.find('x')).toBeUndefined();
  });

  it('shows the chosen option of a source when closed, and chooses from it', () => {
    const { source } = countingSource();
    function SourceOwner() {
      const [value, setValue] = useState('7');
      return (
        <>
          <SearchSelect id="s" value={value} onChange={setValue} options={source} />
          <output data-testid="value">{value}</output>
        </>
      );
    }
    render(<SourceOwner />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    expect(input.value).toBe('Article 7');
    act(() => input.focus());
    fireEvent.change(input, { target: { value: 'article 42' } });
    fireEvent.click(screen.getByRole('option', { name: /Article 42/ }));
    expect(screen.getByTestId('value').textContent).toBe('42');
    expect(input.value).toBe('Article 42');
  });

  it('folds a long list while the browser is idle, so that the first keystroke folds nothing', async () => {
    const long = Array.from({ length: 2_500 }, (_, i) => ({ id: String(i), name: `Réf ${i}` }));
    const listed = optionsOf(
      long,
      (r) => r.id,
      (r) => r.name,
    );
    // Counts the texts read for a search, not the options drawn.
    let read = 0;
    const source = { ...listed, searched: (i: number) => (read++, listed.searched(i)) };
    render(<SearchSelect id="f" value="" onChange={() => {}} options={source} />);
    await waitFor(() => expect(read).toBe(long.length));
    const input = screen.getByRole('combobox') as HTMLInputElement;
    act(() => input.focus());
    fireEvent.change(input, { target: { value: 'ref 2499' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Réf 2499']);
    expect(read).toBe(long.length);
  });

  it('shows the line under the drawn options, which cannot be chosen', () => {
    function LongOwner() {
      const [value, setValue] = useState('');
      return (
        <>
          <SearchSelect id="l" value={value} onChange={setValue} options={many} />
          <output data-testid="value">{value}</output>
        </>
      );
    }
    render(<LongOwner />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    act(() => input.focus());
    const options = screen.getAllByRole('option');
    expect(options).toHaveLength(SEARCH_SELECT_DRAWN + 1);
    expect(options.at(-1)!.textContent).toBe(`${250 - SEARCH_SELECT_DRAWN} autres résultats : précisez la recherche.`);
    fireEvent.click(options.at(-1)!);
    expect(screen.getByTestId('value').textContent).toBe('');
    fireEvent.change(input, { target: { value: '24' } });
    // 24, 124, 224 and 240–249
    expect(screen.getAllByRole('option')).toHaveLength(13);
  });
});
