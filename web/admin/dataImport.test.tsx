import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { errorRowText, IMPORT_DOMAINS, importLabel, resultText } from './dataImport';
import { ImportCard } from './ImportCard';

afterEach(cleanup);

describe('data import', () => {
  it('reads a result with or without updated rows', () => {
    expect(resultText({ created: 3, total_rows: 5, errors: [] })).toBe('3 sur 5 lignes importées avec succès.');
    expect(resultText({ created: 0, updated: 7, total_rows: 7, errors: [] })).toBe(
      '0 créée(s), 7 mise(s) à jour sur 7 lignes.',
    );
  });

  it('names an error row by its sheet when it has one', () => {
    expect(errorRowText({ sheet: 'Produits', row: 12, message: 'x' })).toBe('Produits L.12');
    expect(errorRowText({ row: 4, message: 'x' })).toBe('4');
  });

  it('shows the upload progress, then that the server reads the file', () => {
    expect(importLabel(null, false)).toBe('Importer');
    expect(importLabel(42, true)).toBe('Importation… 42 %');
    expect(importLabel(100, true)).toBe('Importation…');
  });

  it('lays out the four cards in order, the catalogue taking .xlsx only', () => {
    expect(IMPORT_DOMAINS.map((d) => d.key)).toEqual(['clients', 'products', 'suppliers', 'catalogue']);
    render(<ImportCard domain={IMPORT_DOMAINS[3]} />);
    expect(screen.getByLabelText('Fichier à importer').getAttribute('accept')).toBe('.xlsx');
    expect(screen.getByLabelText('Fichier à importer').id).toBe('import-file-catalogue');
    expect(screen.getByRole('button', { name: 'Importer' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('button', { name: /Exporter mon catalogue/ })).toBeTruthy();
  });
});
