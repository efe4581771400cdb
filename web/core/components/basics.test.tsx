import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef, useState } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import {
  Alert,
  Card,
  CheckField,
  Field,
  Modal,
  OutAmount,
  PageTitle,
  SelectField,
  ShortcutCodeContext,
  TextInput,
  labelOptions,
} from './index';

afterEach(cleanup);

const FUTURE = { v7_startTransition: true, v7_relativeSplatPath: true };

function escape() {
  act(() => {
    fireEvent.keyDown(document, { key: 'Escape' });
  });
}

function TwoModals() {
  const [a, setA] = useState(true);
  const [b, setB] = useState(true);
  return (
    <>
      <Modal open={a} onClose={() => setA(false)} title="Premier">
        <div className="modal-body">un</div>
      </Modal>
      <Modal open={b} onClose={() => setB(false)} title="Second" size="lg" footer={<button>OK</button>}>
        <div className="modal-body">deux</div>
      </Modal>
    </>
  );
}

describe('Modal', () => {
  it('renders nothing while closed', () => {
    render(<Modal open={false} onClose={() => {}} title="T" />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('stacked dialogs closed by one Escape give back the body as it was', () => {
    document.body.className = '';
    render(<TwoModals />);
    expect(screen.getAllByRole('dialog')).toHaveLength(2);
    expect(document.body.classList.contains('modal-open')).toBe(true);
    expect(document.querySelector('.modal-lg')).not.toBeNull();
    expect(document.querySelectorAll('.modal-footer')).toHaveLength(1);
    escape();
    expect(screen.queryAllByRole('dialog')).toHaveLength(0);
    expect(document.body.classList.contains('modal-open')).toBe(false);
  });

  it('keeps a modal-open class the page had before, and only the owner closes it', () => {
    document.body.className = 'modal-open';
    let closes = 0;
    const { unmount } = render(
      <Modal open onClose={() => closes++} title="T">
        <div className="modal-body">corps</div>
      </Modal>,
    );
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    fireEvent.click(document.querySelector('.modal')!);
    expect(closes).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Fermer la fenêtre' }));
    expect(closes).toBe(1);
    unmount();
    expect(document.body.classList.contains('modal-open')).toBe(true);
    escape();
    expect(closes).toBe(1); // listener gone with the dialog
    document.body.className = '';
  });
});

describe('Alert', () => {
  it('hides itself without onClose and uses the role of its tone', () => {
    render(
      <>
        <Alert tone="danger" testId="err">Échec</Alert>
        <Alert tone="success">Enregistré</Alert>
      </>,
    );
    expect(screen.getByRole('alert').className).toBe('alert alert-danger alert-dismissible');
    expect(screen.getByTestId('err')).toBe(screen.getByRole('alert'));
    fireEvent.click(screen.getAllByRole('button', { name: 'Fermer le message' })[0]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Enregistré');
  });

  it('calls onClose when given and stays shown', () => {
    let closed = 0;
    render(<Alert tone="warning" onClose={() => closed++}>Attention</Alert>);
    fireEvent.click(screen.getByRole('button', { name: 'Fermer le message' }));
    expect(closed).toBe(1);
    expect(screen.getByRole('status')).toBeTruthy();
  });
});

describe('Card and Field', () => {
  it('shows a header only with a title or actions', () => {
    const { container, rerender } = render(<Card className="mt-2">x</Card>);
    expect(container.querySelector('.card-header')).toBeNull();
    expect(container.firstElementChild!.className).toBe('card mt-2');
    rerender(<Card actions={<button>Ajouter</button>}>x</Card>);
    expect(container.querySelector('.card-header button')!.textContent).toBe('Ajouter');
  });

  it('wraps a column only when asked', () => {
    const { container, rerender } = render(
      <Field label="Nom" htmlFor="n" hint="Obligatoire">
        <input id="n" />
      </Field>,
    );
    expect(screen.getByLabelText('Nom').id).toBe('n');
    expect(container.querySelector('.form-text')!.textContent).toBe('Obligatoire');
    expect(container.querySelector('[class^="col-md"]')).toBeNull();
    rerender(<Field label="Nom" col={6}><input /></Field>);
    expect(container.firstElementChild!.className).toBe('col-md-6');
  });
});

describe('bound fields', () => {
  it('a select hands back the option itself: a number stays a number, a label record keeps its order', () => {
    const picked: unknown[] = [];
    const widths = [58, 80].map((v) => ({ value: v, label: v + ' mm' }));
    const { rerender } = render(<SelectField label="Largeur" id="w" value={80} options={widths} onChange={(v) => picked.push(v)} />);
    fireEvent.change(screen.getByLabelText('Largeur'), { target: { value: '58' } });
    expect(picked).toEqual([58]);
    const labels = { later: 'Plus tard', now: 'Tout de suite', never: 'Jamais' };
    rerender(<SelectField label="Quand" id="q" value="now" options={labelOptions(labels)} onChange={(v) => picked.push(v)} />);
    const select = screen.getByLabelText('Quand') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Plus tard', 'Tout de suite', 'Jamais']);
    expect(select.value).toBe('now');
    fireEvent.change(select, { target: { value: 'never' } });
    expect(picked).toEqual([58, 'never']);
  });

  it('a check field reports the new state, as a switch when asked', () => {
    const seen: boolean[] = [];
    const { rerender } = render(<CheckField id="c" label="Actif" checked={false} onChange={(on) => seen.push(on)} />);
    fireEvent.click(screen.getByLabelText('Actif'));
    expect(seen).toEqual([true]);
    expect(screen.queryByRole('switch')).toBeNull();
    rerender(<CheckField toggle id="c" label="Actif" checked onChange={(on) => seen.push(on)} />);
    fireEvent.click(screen.getByRole('switch', { name: 'Actif' }));
    expect(seen).toEqual([true, false]);
  });

  it('a bare text input passes its ref through, for the fields focused on opening', () => {
    const ref = createRef<HTMLInputElement>();
    const typed: string[] = [];
    render(<TextInput ref={ref} aria-label="PIN" value="" onChange={(v) => typed.push(v)} />);
    expect(ref.current).toBe(screen.getByLabelText('PIN'));
    fireEvent.change(ref.current!, { target: { value: '1234' } });
    expect(typed).toEqual(['1234']);
  });
});

describe('PageTitle', () => {
  it('shows the code of an exact menu path and the breadcrumb', () => {
    const codes: Record<string, string> = { '/pos': 'ca' };
    const view = (path: string) => (
      <ShortcutCodeContext.Provider value={(p) => codes[p]}>
        <MemoryRouter initialEntries={[path]} future={FUTURE}>
          <PageTitle title="Caisse" pageTitle="Ventes" parentTo="/sales" />
        </MemoryRouter>
      </ShortcutCodeContext.Provider>
    );
    const { container, unmount } = render(view('/pos'));
    expect(container.querySelector('h4 .shortcut-code.shortcut-code-title')!.textContent).toBe('ca');
    expect(screen.getByRole('link', { name: 'Ventes' }).getAttribute('href')).toBe('/sales');
    expect(container.querySelector('.breadcrumb-item.active')!.textContent).toBe('Caisse');
    unmount();
    render(view('/products/new'));
    expect(document.querySelector('.shortcut-code')).toBeNull();
  });

  it('links "ZELKO" to / by default', () => {
    render(
      <MemoryRouter future={FUTURE}>
        <PageTitle title="Produits" />
      </MemoryRouter>,
    );
    expect(screen.getByRole('link', { name: 'ZELKO' }).getAttribute('href')).toBe('/');
  });
});

describe('OutAmount', () => {
  it('shows a true minus sign before the GNF amount, in red', () => {
    const { container } = render(<OutAmount value={1500} className="fw-bold" />);
    const span = container.querySelector('span')!;
    expect(span.className).toBe('text-danger fw-bold');
    expect(span.textContent!.replace(/[\u00a0\u202f]/g, ' ')).toBe('\u22121 500 GNF');
  });
});
