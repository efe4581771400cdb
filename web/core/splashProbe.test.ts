import { describe, expect, it, vi } from 'vitest';
import { probeLocalState, splashSteps, waitForLocalState, SPLASH_PROBE_URL } from './splashProbe';

function clock() {
  let t = 0;
  return {
    now: () => t,
    sleep: vi.fn(async (ms: number) => {
      t += ms;
    }),
    advance: (ms: number) => (t += ms),
  };
}

describe('splash probe loop', () => {
  it('probes three times with two pauses of 600 ms when the state answers at the third', async () => {
    const c = clock();
    const answers = [null, null, { activated: false }];
    const probe = vi.fn(async () => answers.shift() ?? null);
    const state = await waitForLocalState({ probe, sleep: c.sleep, now: c.now });
    expect(state).toEqual({ activated: false });
    expect(probe).toHaveBeenCalledTimes(3);
    expect(c.sleep.mock.calls).toEqual([[600], [600]]);
  });

  it('gives up after 30 s without an answer', async () => {
    const c = clock();
    const probe = vi.fn(async () => {
      c.advance(1500);
      return null;
    });
    const state = await waitForLocalState({ probe, sleep: c.sleep, now: c.now });
    expect(state).toBeNull();
    expect(c.now()).toBeGreaterThanOrEqual(30_000);
    expect(c.now()).toBeLessThan(30_000 + 2100 + 1);
  });

  it('counts a refused status, a failure and a time-out as no answer', async () => {
    const refused = vi.fn(async () => new Response('{}', { status: 503 })) as unknown as typeof fetch;
    expect(await probeLocalState(refused)).toBeNull();
    const broken = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    }) as unknown as typeof fetch;
    expect(await probeLocalState(broken)).toBeNull();
    const silent = vi.fn(
      (_url: string, init?: RequestInit) =>
        new Promise<Response>((_, fail) => init?.signal?.addEventListener('abort', () => fail(new Error('abort')))),
    ) as unknown as typeof fetch;
    expect(await probeLocalState(silent, 20)).toBeNull();
    const ok = vi.fn(async () => new Response('{"activated":true}', { status: 200 })) as unknown as typeof fetch;
    expect(await probeLocalState(ok)).toEqual({ activated: true });
    expect((ok as unknown as ReturnType<typeof vi.fn>).mock.calls[0][0]).toBe(SPLASH_PROBE_URL);
    expect(SPLASH_PROBE_URL).toBe('http://127.0.0.1:8765/api/v1/local/sync/state');
  });
});

describe('splash steps', () => {
  it.each([
    [
      null,
      [
        ['warning', 'Serveur local', "ne répond pas encore, l'application continue d'essayer"],
        ['warning', 'Base de données locale', 'non vérifiée'],
        ['warning', 'Poste de caisse', 'état inconnu'],
      ],
    ],
    [
      { activated: true, terminal_code: ' P-004 ', central_url: 'https://central.zelko.gn/api/' },
      [
        ['done', 'Serveur local', 'prêt'],
        ['done', 'Base de données locale', 'chiffrée sur ce poste'],
        ['done', 'Poste P-004', 'relié à central.zelko.gn'],
      ],
    ],
    [
      { activated: true, terminal_code: 'P-004', central_url: '' },
      [
        ['done', 'Serveur local', 'prêt'],
        ['done', 'Base de données locale', 'chiffrée sur ce poste'],
        ['done', 'Poste P-004', 'activé'],
      ],
    ],
    [
      { activated: false, central_url: 'https://central.zelko.gn' },
      [
        ['done', 'Serveur local', 'prêt'],
        ['done', 'Base de données locale', 'chiffrée sur ce poste'],
        ['warning', 'Poste non activé', "l'activation vous sera proposée"],
      ],
    ],
  ])('state %j', (state, expected) => {
    expect(splashSteps(state).map((s) => [s.status, s.label, s.detail])).toEqual(expected);
  });
});
