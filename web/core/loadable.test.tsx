import { act, cleanup, render, screen } from '@testing-library/react';
import { Suspense, type ComponentType } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadable } from './loadable';

function Page({ title }: { title: string }) {
  return <h1>{title}</h1>;
}

function shown(Screen: ComponentType<{ title: string }>) {
  return render(
    <Suspense fallback={<p>Chargement</p>}>
      <Screen title="Caisse" />
    </Suspense>,
  );
}

describe('loadable', () => {
  afterEach(cleanup);

  it('renders code loaded ahead at its first render, without a fallback', async () => {
    const load = vi.fn(() => Promise.resolve(Page));
    const Screen = loadable(load);
    await Screen.preload();
    shown(Screen);
    expect(screen.queryByText('Chargement')).toBeNull();
    expect(screen.getByRole('heading').textContent).toBe('Caisse');
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('loads once on demand, and once when asked ahead while loading', async () => {
    let finish!: () => void;
    const load = vi.fn(() => new Promise<typeof Page>((done) => (finish = () => done(Page))));
    const Screen = loadable(load);
    void Screen.preload();
    shown(Screen);
    expect(screen.getByText('Chargement')).toBeTruthy();
    await act(async () => finish());
    expect((await screen.findByRole('heading')).textContent).toBe('Caisse');
    void Screen.preload();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
